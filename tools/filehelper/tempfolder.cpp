/*
 * Keeps a private folder that removed items are moved into. open makes it when missing and accepts
 * it only as a non-link folder owned by the effective user, with group and other access removed,
 * and holds a descriptor to it. moveItem renames items in through that descriptor, and copies then
 * removes when the rename crosses file systems.
 */
#include "tempfolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "brserrorhandler.h"
#include "hvutil.h"
#include "paths.h"
#include "syslogger.h"

namespace brs::filehelper {
namespace {

bool makeParents(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    return !ec;
}

// A folder item counts only when its path, with links followed, is a folder. Any other item counts
// when the entry itself exists, so a link whose target is gone is still moved.
bool present(const HelperItem& item, const std::string& real) {
    struct stat st {};
    if (item.mustBeFolder) return stat(real.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    return lstat(real.c_str(), &st) == 0;
}

}  // namespace

std::optional<TempFolder> TempFolder::open() {
    const std::string path = paths::real(paths::kFileHelperTempDir);
    auto refuse = [&](const char* why) -> std::optional<TempFolder> {
        logMessage("brsfilehelper: Refusing the temporary folder %s: %s\n", path.c_str(), why);
        return std::nullopt;
    };
    // An existing entry is accepted here; whether it is a folder, a link or someone else's is
    // checked on the opened descriptor below.
    if (!makeParents(path) || (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)) {
        return refuse(hv_strerror(errno).c_str());
    }
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return refuse(errno == ELOOP ? "it is a symbolic link" : hv_strerror(errno).c_str());
    struct stat st {};
    if (fstat(fd.get(), &st) != 0) return refuse(hv_strerror(errno).c_str());
    if (st.st_uid != geteuid()) return refuse("it belongs to another user");
    // Group and other bits are cleared through the descriptor, so the change reaches the folder
    // that was checked rather than whatever the path names at that moment.
    if ((st.st_mode & 077) != 0 && fchmod(fd.get(), 0700) != 0) {
        return refuse(hv_strerror(errno).c_str());
    }
    return TempFolder(std::move(fd), path);
}

void TempFolder::moveItem(const HelperItem& item, const BRSErrorHandler& handler) const {
    const std::string from = paths::real(item.path);
    if (!present(item, from)) return;
    const std::string name(item.tempName);
    const std::string to = path_ + "/" + name;
    // With a destination, the source is reported as the failing path. Without one, clearing the
    // temporary name failed, so that name is reported.
    auto fail = [&](const std::optional<std::string>& dest) {
        handler.shouldProceedAfterError(dest ? from : to, dest, errno);
        if (item.failure != nullptr) logMessage("%s", item.failure);
    };
    // What an earlier run left under the name is replaced.
    if (!removeTreeAt(fd(), name)) return fail(std::nullopt);
    if (renameat(AT_FDCWD, from.c_str(), fd(), name.c_str()) == 0) return;
    // EXDEV means the source lies on another file system, where rename cannot work.
    if (errno == EXDEV && moveAcrossFileSystems(from, name)) return;
    fail(to);
}

// /var and the system's folders may lie on different file systems: the item
// is copied (links as links) and then removed.
bool TempFolder::moveAcrossFileSystems(const std::string& from, const std::string& name,
                                       const TreeRemover& remove) const {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::copy(from, path_ + "/" + name,
             fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) {
        // Only the copy is incomplete: it goes, the source is whole.
        removeTreeAt(fd(), name);
        // Set after the clean-up so the caller sees the copy's error, not one from removing the
        // partial copy.
        errno = ec.value();
        return false;
    }
    if (remove) {
        remove(from, ec);
    } else {
        fs::remove_all(from, ec);
    }
    if (ec) {
        // Part of the source may be gone already: the copy holds it.
        logMessage("brsfilehelper: %s was copied to %s but not wholly removed\n", from.c_str(),
                   (path_ + "/" + name).c_str());
        errno = ec.value();
        return false;
    }
    return true;
}

}  // namespace brs::filehelper
