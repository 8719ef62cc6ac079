// Small file-descriptor helpers the programs share.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>

namespace brs {

// Writes all of bytes, going on after partial writes and EINTR. False (errno
// set) on a failed write.
bool writeAll(int fd, std::string_view bytes);

// Gives the open file to root and group; only a process running as root can,
// so a failure is logged (naming the file) only there. Tests and the demo,
// which may run as another user, keep their own ownership.
void giveToRoot(int fd, gid_t group, const std::string& realPath);

// Takes a shared advisory lock on fd, waiting at most limit for a holder of
// an exclusive lock to let go (a lock any user can take must never hold a
// process up without bound). False when the lock was not had in time.
bool lockSharedWithin(int fd, std::chrono::milliseconds limit);

}  // namespace brs
