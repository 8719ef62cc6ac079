/*
 * Edits the system files the tool owns: the boot hook in the start-up script (or the boot units
 * when there is no script), the old syslog entry, the configuration window's menu entry, and
 * users' login items. Each edit reads through readSystemFile and writes through replaceSystemFile
 * or writeSystemFile, so an unchanged file is not rewritten. editRC and cleanRC mirror each other
 * through kBootHook. modifyLoginItems reads the alert users from the daemon's settings and, when
 * removing, also runs removeAutoLogin for every account.
 */
#include "systemfileedits.h"

#include <plist/plist.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <set>

#include "bootunits.h"
#include "brserrorhandler.h"
#include "hvutil.h"
#include "paths.h"
#include "plistfile.h"
#include "settingskeys.h"
#include "syslogger.h"
#include "systemfile.h"
#include "tempfolder.h"
#include "users/accounts.h"
#include "users/autostart.h"
#include "users/loginitems.h"
#include "users/userplist.h"

namespace brs::filehelper {
namespace {

bool exists(std::string_view systemPath) {
    struct stat st {};
    // lstat is used, so a dangling link at the place still counts as present.
    return lstat(paths::real(systemPath).c_str(), &st) == 0;
}

std::string paneMenuEntryPath() {
    return paths::real(kApplicationsMenuDir) + "/" + std::string(kPaneIdentifier) + ".desktop";
}

}  // namespace

bool editRC() {
    // Without a start-up script, the boot units are enabled instead. With one, a hook already
    // present makes the edit a no-op, so a second run inserts no second copy.
    if (!exists(kStartupScript)) return setBootUnitsEnabled(true);
    auto rc = readSystemFile(paths::real(kStartupScript));
    if (!rc) return false;
    if (rc->text.find(kBootHook) != std::string::npos) return true;
    std::size_t marker = rc->text.find(kBootHookMarker);
    if (marker == std::string::npos) {
        logMessage("brsfilehelper: No place for the boot hook in %s\n", rc->realPath.c_str());
        return false;
    }
    // The block goes after the line that holds the marker; a marker on the
    // last line without a line feed puts it at the end, never past it.
    std::size_t lineEnd = rc->text.find('\n', marker + kBootHookMarker.size());
    // With the marker found at index 2 and the next line feed after it at index 8, insertion is 9,
    // the start of the following line.
    std::size_t insertion = lineEnd == std::string::npos ? rc->text.size() : lineEnd + 1;
    std::string text = rc->text;
    text.insert(insertion, kBootHook);
    return replaceSystemFile(*rc, text);
}

void cleanRC() {
    if (!exists(kStartupScript)) {
        setBootUnitsEnabled(false);
        return;
    }
    auto rc = readSystemFile(paths::real(kStartupScript));
    if (!rc) return;
    std::size_t block = rc->text.find(kBootHook);
    if (block == std::string::npos) return;
    // Everything but the block's last line feed goes: undoing the edit
    // leaves one empty line after the marker's line.
    std::string text = rc->text;
    // Only the first copy of the block is removed, matching editRC, which inserts at most one; the
    // result of the write is ignored.
    text.erase(block, kBootHook.size() - 1);
    replaceSystemFile(*rc, text);
}

void oldRemoveLogFiles(const TempFolder* temp) {
    if (auto conf = readSystemFile(paths::real(kSyslogConfig))) {
        std::size_t old = conf->text.find(kOldSyslogText);
        if (old != std::string::npos) {
            std::string text = conf->text;
            // Only the first occurrence of the old text is erased; a configuration that cannot be
            // read is left untouched.
            text.erase(old, kOldSyslogText.size());
            replaceSystemFile(*conf, text);
        }
    }
    // The old log folder is moved only when a temporary folder exists, reporting through a
    // BRSErrorHandler of its own.
    if (temp != nullptr) temp->moveItem(kOldIpfwLogsItem, BRSErrorHandler());
}

std::string paneMenuEntryText() {
    std::string program =
        std::string(paths::kPrefPane) + "/" + std::string(paths::kBundleProgramDir) + "/BRSPrefs";
    // Exec is built by desktopExecLine from the system path, while TryExec takes the real path
    // under the current root.
    std::string exec = users::desktopExecLine(program);
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Brisel X\n"
           "Comment=Configure the Brisel X firewall\n"
           "Exec=" +
           exec +
           "\n"
           "TryExec=" +
           paths::real(program) +
           "\n"
           "Icon=security-high\n"
           "Terminal=false\n"
           "Categories=Settings;Security;Network;\n";
}

bool modifySystemPrefs() {
    struct stat st {};
    const std::string menu = paths::real(kApplicationsMenuDir);
    // stat follows links, so a link to a folder is accepted as the menu folder.
    if (stat(menu.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        logMessage("brsfilehelper: No applications menu folder %s\n", menu.c_str());
        return false;
    }
    if (!writeSystemFile(paneMenuEntryPath(), paneMenuEntryText(), 0644)) {
        logMessage("brsfilehelper: Could not write %s: %s\n", paneMenuEntryPath().c_str(),
                   hv_strerror(errno).c_str());
        return false;
    }
    return true;
}

// The result of the remove is ignored, so an entry that was never there is not an error.
void cleanSystemPrefs() { std::remove(paneMenuEntryPath().c_str()); }

void removeAutoLogin(const std::string& user) {
    auto account = users::findAccount(user);
    if (!account) return;
    // The file lies in the user's folder: it is reached and replaced without
    // following any link the user may have planted.
    if (auto folder = users::UserFolder::open(*account, paths::kUserPreferencesDir)) {
        const std::string name(paths::kLoginWindowPrefsName);
        struct stat kept {};
        if (auto prefs = users::readUserDictionary(*folder, name, &kept)) {
            plist_t items = plistfile::itemOfType(prefs.get(), users::kAutoLaunchedApplicationsKey,
                                                  PLIST_ARRAY);
            // The size is read again on each pass; the break after the first removal means later
            // duplicates of the status item stay.
            for (uint32_t i = 0; items != nullptr && i < plist_array_get_size(items); ++i) {
                auto path = plistfile::stringValue(plist_array_get_item(items, i), "Path");
                if (path != paths::kStatusItemBundle) continue;
                plist_array_remove_item(items, i);
                // The rewritten file keeps the uid, gid and mode recorded when it was read.
                users::writeUserPlist(*folder, name, prefs.get(),
                                      {kept.st_uid, kept.st_gid, kept.st_mode});
                break;
            }
        }
    }
    // The autostart entry is cleared even when the preferences folder or file could not be read,
    // as long as the account exists.
    users::setAutostartEntry(*account, paths::kStatusItemBundle, false);
}

void modifyLoginItems(bool add) {
    bool exists = false;
    plistfile::NodePtr settings = plistfile::readNode(paths::real(paths::kDaemonSettings), &exists);
    // A settings file that exists but cannot be parsed, or has no alert-users array, ends the
    // function before the per-account removal below; an absent file goes straight to it.
    if (exists) {
        if (!settings) return;
        plist_t alertUsers =
            plistfile::itemOfType(settings.get(), settings::kAlertUsers, PLIST_ARRAY);
        if (alertUsers == nullptr) return;
        for (const std::string& user :
             plistfile::stringArrayValue(settings.get(), settings::kAlertUsers)) {
            users::addAlerterToUsersLoginItems(user, add);
        }
    }
    if (!add) {
        for (const std::string& user : userNames()) removeAutoLogin(user);
    }
}

std::vector<std::string> userNames() {
    std::vector<std::string> names;
    std::set<std::string> seen;
    users::forEachAccount([&](const users::Account& account) {
        // Each account name appears once, in the order forEachAccount first reports it.
        if (seen.insert(account.name).second) names.push_back(account.name);
        return true;
    });
    return names;
}

void updateCaches() {
    // Nothing here caches the driver: the step is kept so the removal runs
    // in its usual order, and it says so.
    logMessage("brsfilehelper: No kernel extension caches to rebuild\n");
    // Printed as well as logged, and flushed so the line appears at once when standard output is
    // piped.
    std::printf("No kernel extension caches to rebuild\n");
    std::fflush(stdout);
}

}  // namespace brs::filehelper
