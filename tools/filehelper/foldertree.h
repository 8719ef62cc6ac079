// Walking and removing folder trees from an open folder descriptor, never
// following a symbolic link: a link found on the way is removed or skipped
// as the link it is, its target is never touched.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "users/userfiles.h"

namespace brs::filehelper {

using users::UniqueFd;

// The folder name inside dirfd, opened only when it is a real folder (not a
// link); an invalid descriptor otherwise (errno ELOOP for a link).
UniqueFd openFolderAt(int dirfd, const std::string& name);

// The status of the entry name inside dirfd, not following a link.
std::optional<struct stat> statAt(int dirfd, const std::string& name);

// The names in an open folder, without "." and "..", sorted.
std::vector<std::string> entryNames(int dirfd);

// Removes the entry name inside dirfd with everything it holds. True when
// it is gone (also when it was never there); false with errno set.
bool removeTreeAt(int dirfd, const std::string& name);

// The real path split into its folder and its last component.
struct PathParts {
    std::string folder;
    std::string name;
};
PathParts splitPath(const std::string& realPath);

}  // namespace brs::filehelper
