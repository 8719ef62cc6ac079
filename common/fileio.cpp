/*
 * Descriptor helpers: a write loop over partial writes, a change of owner to root that logs a
 * failure only when running as root, and a bounded wait for a shared flock.
 */
#include "fileio.h"

#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "hvutil.h"
#include "syslogger.h"

namespace brs {

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        // A zero-byte write counts as failure, so the loop cannot spin without making progress.
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

void giveToRoot(int fd, gid_t group, const std::string& realPath) {
    if (fchown(fd, 0, group) == 0 || geteuid() != 0) return;
    logMessage("Could not give %s to root: %s\n", realPath.c_str(), hv_strerror(errno).c_str());
}

bool lockSharedWithin(int fd, std::chrono::milliseconds limit) {
    constexpr std::chrono::milliseconds kPause(20);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Tries without blocking every 20 ms; any error other than contention or EINTR ends the
        // wait at once.
        if (flock(fd, LOCK_SH | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(kPause);
    }
}

}  // namespace brs
