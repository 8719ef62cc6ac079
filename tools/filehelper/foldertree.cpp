/*
 * Implements the descriptor-relative helpers: every lookup goes through openat or fstatat on a
 * folder that is already open, with link-following turned off, so a name is resolved inside that
 * folder and never through a link. removeTreeAt is built on the others: it takes the entry's
 * status, opens the entry as a folder, lists it and recurses depth-first, then removes the folder
 * itself.
 */
#include "foldertree.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace brs::filehelper {

UniqueFd openFolderAt(int dirfd, const std::string& name) {
    return UniqueFd(openat(dirfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

std::optional<struct stat> statAt(int dirfd, const std::string& name) {
    struct stat st {};
    if (fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    return st;
}

std::vector<std::string> entryNames(int dirfd) {
    std::vector<std::string> names;
    // fdopendir takes over the descriptor it is given, and closedir closes it, so the listing
    // works on a duplicate and dirfd stays open for the caller.
    int copy = dup(dirfd);
    if (copy < 0) return names;
    DIR* dir = fdopendir(copy);
    if (dir == nullptr) {
        close(copy);
        return names;
    }
    rewinddir(dir);  // the copy shares its position with dirfd
    while (dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        names.emplace_back(entry->d_name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

bool removeTreeAt(int dirfd, const std::string& name) {
    auto st = statAt(dirfd, name);
    // An entry that has already vanished counts as removed, so a concurrent deletion is not a
    // failure; any other stat error is.
    if (!st) return errno == ENOENT;
    if (!S_ISDIR(st->st_mode)) return unlinkat(dirfd, name.c_str(), 0) == 0 || errno == ENOENT;
    UniqueFd folder = openFolderAt(dirfd, name);
    if (!folder) return false;
    for (const std::string& entry : entryNames(folder.get())) {
        if (!removeTreeAt(folder.get(), entry)) return false;
    }
    return unlinkat(dirfd, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT;
}

PathParts splitPath(const std::string& realPath) {
    std::size_t slash = realPath.rfind('/');
    // A name with no slash lies in the current folder. "/etc" gives {"/", "etc"} because a slash
    // at index 0 is the root itself, and "a/b/c" gives {"a/b", "c"}.
    if (slash == std::string::npos) return {".", realPath};
    return {slash == 0 ? "/" : realPath.substr(0, slash), realPath.substr(slash + 1)};
}

}  // namespace brs::filehelper
