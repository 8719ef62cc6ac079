// Property lists inside a user's folder: read and written through a
// UserFolder, so a link planted in the folder is never followed, and through
// libplist's C interface, whose nodes keep every item of an array.
#pragma once

#include <sys/stat.h>

#include <string_view>

#include "plistfile.h"
#include "userfiles.h"

namespace brs::users {

// The dictionary held in the folder's file name (XML or binary), or null
// when the file cannot be read (errno set) or holds no dictionary (errno
// EINVAL). status, when given, receives the status of the file read.
plistfile::NodePtr readUserDictionary(const UserFolder& folder, std::string_view name,
                                      struct stat* status = nullptr);

// Replaces the folder's file name with plist written as XML.
WriteResult writeUserPlist(const UserFolder& folder, std::string_view name, plist_t plist,
                           const FileAttributes& attrs);

}  // namespace brs::users
