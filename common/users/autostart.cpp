/*
 * Builds an XDG desktop entry that starts a bundle's program, and writes it to or removes it from
 * a user's autostart folder. bundleName drops the folder and the last extension, and the entry's
 * file name and text are built from it. desktopExecLine quotes the program's real path and adds
 * the root option off the real root. The Exec value is escaped twice: first as a quoted argument,
 * then as an entry value.
 */
#include "autostart.h"

#include <cerrno>

#include "paths.h"
#include "syslogger.h"
#include "userfiles.h"

namespace brs::users {
namespace {

// One argument of an Exec line: quoted, with the characters the quoting
// reserves escaped and "%" doubled so it is not read as a field code.
std::string execArgument(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        // Inside the double quotes these four characters are preceded by a backslash; a$b becomes
        // "a\$b".
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
        // "50%" becomes "50%%".
        if (c == '%') out += '%';
        out += c;
    }
    return out + "\"";
}

// A value of a desktop entry: backslashes and line breaks escaped.
std::string entryValue(std::string_view text) {
    std::string out;
    for (char c : text) {
        // Runs after execArgument, so the backslashes that execArgument added are doubled again in
        // the file.
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

std::string bundleName(std::string_view bundlePath) {
    std::size_t slash = bundlePath.rfind('/');
    std::string_view name = slash == std::string_view::npos ? bundlePath : bundlePath.substr(slash + 1);
    std::size_t dot = name.rfind('.');
    // dot > 0 keeps a name such as ".app" whole; "A.b.app" gives "A.b".
    if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
    return std::string(name);
}

std::string autostartEntryName(std::string_view bundlePath) {
    return bundleName(bundlePath) + ".desktop";
}

std::string desktopExecLine(std::string_view programPath) {
    std::string exec = execArgument(paths::real(programPath));
    if (!paths::isRealRoot()) exec += " --root " + execArgument(paths::root());
    return exec;
}

std::string autostartEntryText(std::string_view bundlePath) {
    std::string name = bundleName(bundlePath);
    std::string program =
        std::string(bundlePath) + "/" + std::string(paths::kBundleProgramDir) + "/" + name;
    std::string exec = desktopExecLine(program);
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=" + entryValue(name) + "\n"
           "Exec=" + entryValue(exec) + "\n"
           // The desktop starts nothing once the program is gone.
           "TryExec=" + entryValue(paths::real(program)) + "\n"
           "Terminal=false\n"
           "NoDisplay=true\n"
           "X-GNOME-Autostart-enabled=true\n";
}

bool setAutostartEntry(const Account& account, std::string_view bundlePath, bool present) {
    const std::string entry = autostartEntryName(bundlePath);
    if (!present) {
        auto folder = UserFolder::open(account, paths::kUserAutostartDir);
        // Any other failure to open the folder returns false without a log.
        if (!folder) return errno == ENOENT;  // no folder: no entry
        if (folder->removeFile(entry)) return true;
        logMessage("Could not remove the autostart entry %s for user %s", entry.c_str(),
                   account.name.c_str());
        return false;
    }
    auto folder = UserFolder::openOrCreate(account, paths::kUserAutostartDir, account.gid, 0700);
    // The entry's group is staff, or 0 when that group does not exist.
    FileAttributes attrs{account.uid, groupIdNamed(kStaffGroup), 0644};
    // A write whose attributes could not be set is not Written, so it also counts as failure.
    if (!folder ||
        folder->writeFile(entry, autostartEntryText(bundlePath), attrs) != WriteResult::Written) {
        logMessage("Could not write the autostart entry %s for user %s", entry.c_str(),
                   account.name.c_str());
        return false;
    }
    return true;
}

}  // namespace brs::users
