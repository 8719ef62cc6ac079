/*
 * Sends each log line to syslog(3) at the real root, or otherwise as one datagram to the root's
 * log socket, falling back to standard error. logMutex guards the identity, the cached sending
 * socket and its path. logMessage formats outside the lock and sends inside it. bindLogSocket and
 * parseLogDatagram serve the receiving side and share no state with the sender.
 */
#include "syslogger.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <string>

#include "paths.h"

namespace brs {
namespace {

std::mutex logMutex;
std::string identity;
// Opened on first use and kept across messages; -1 until then, or after socket() fails.
int logSocket = -1;
std::string logSocketPath;

std::string currentIdentity() {
    if (!identity.empty()) return identity;
    return program_invocation_short_name;
}

// Sends one datagram to <root>/dev/log; false when nobody listens there.
bool sendDatagram(const std::string& line) {
    std::string path = paths::real(paths::kLogSocket);
    // Reopened when the resolved path changes. A failed socket() leaves -1, so it is tried again
    // on the next message.
    if (logSocket < 0 || path != logSocketPath) {
        if (logSocket >= 0) close(logSocket);
        logSocket = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        logSocketPath = path;
    }
    if (logSocket < 0) return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // A path too long for sun_path with its terminator cannot be addressed, so the caller writes
    // the line to standard error.
    if (path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return sendto(logSocket, line.data(), line.size(), MSG_NOSIGNAL,
                  reinterpret_cast<sockaddr*>(&addr), sizeof addr) == static_cast<ssize_t>(line.size());
}

}  // namespace

void setLogIdentity(std::string_view ident) {
    std::lock_guard lock(logMutex);
    identity = ident;
}

void logMessage(const char* format, ...) {
    char text[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::size_t len = std::strlen(text);
    // Only one trailing line feed is removed, so text ending in two keeps one.
    if (len > 0 && text[len - 1] == '\n') text[--len] = '\0';

    std::lock_guard lock(logMutex);
    std::string ident = currentIdentity();
    if (paths::isRealRoot()) {
        openlog(ident.c_str(), LOG_PID, LOG_DAEMON);
        syslog(LOG_NOTICE, "%s", text);
        return;
    }
    char stamp[32];
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    std::strftime(stamp, sizeof stamp, "%b %e %H:%M:%S", &tm);
    // <29> is the daemon facility at notice level.
    std::string line = "<29>" + std::string(stamp) + " " + ident + "[" +
                       std::to_string(getpid()) + "]: " + text;
    // A short or failed send, for example with no listener bound at the path, prints the whole
    // formatted line to standard error.
    if (!sendDatagram(line)) std::fprintf(stderr, "%s\n", line.c_str());
}

int bindLogSocket(const std::string& realPath) {
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(realPath).parent_path(), ignored);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (realPath.size() >= sizeof addr.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(addr.sun_path, realPath.c_str(), realPath.size() + 1);
    // A leftover socket file at the path would make bind fail.
    unlink(realPath.c_str());
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        int saved = errno;
        close(fd);
        errno = saved;
        return -1;
    }
    chmod(realPath.c_str(), 0666);
    return fd;
}

LogDatagram parseLogDatagram(std::string_view datagram) {
    const auto open = datagram.find('[');
    const auto colon = datagram.find("]: ");
    // The tag starts after the last space before the first '['. Example: "<29>Jan  5 10:00:00
    // BRSDaemon[42]: hi" gives ident BRSDaemon and text hi.
    const auto space = open == std::string_view::npos ? open : datagram.rfind(' ', open);
    if (colon == std::string_view::npos || space == std::string_view::npos || open > colon)
        return {"", std::string(datagram)};
    return {std::string(datagram.substr(space + 1, open - space - 1)),
            std::string(datagram.substr(colon + 3))};
}

}  // namespace brs
