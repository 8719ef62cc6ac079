/*
 * Collects log messages from a socket on a background thread, so tests can read them and wait for
 * them. The constructor binds the socket and then starts the thread; run parses each message and
 * appends it under the mutex, and the readers take copies under the same mutex.
 */
#include "log_listener.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "child_process.h"
#include "syslogger.h"

namespace brs::test {

LogListener::LogListener(const std::string& socketPath) : path_(socketPath) {
    fd_ = bindLogSocket(path_);
    if (fd_ < 0) throw std::runtime_error("cannot bind " + path_);
    // Started only after the socket is bound, so run always polls a valid descriptor.
    thread_ = std::thread([this] { run(); });
}

LogListener::~LogListener() {
    // The thread notices the flag within one 50 ms poll; it is joined before the descriptor is
    // closed and the socket file is removed.
    stop_ = true;
    thread_.join();
    close(fd_);
    unlink(path_.c_str());
}

void LogListener::run() {
    char buf[8192];
    while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        ssize_t n = recv(fd_, buf, sizeof buf, 0);
        if (n <= 0) continue;
        // Only the ident and the text are kept.
        LogDatagram d = parseLogDatagram(std::string_view(buf, static_cast<std::size_t>(n)));
        std::lock_guard lock(mutex_);
        lines_.push_back({std::move(d.ident), std::move(d.text)});
    }
}

std::vector<LogLine> LogListener::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

std::vector<std::string> LogListener::texts() const {
    std::vector<std::string> out;
    for (auto& l : lines()) out.push_back(l.text);
    return out;
}

bool LogListener::waitForText(const std::string& text, std::chrono::milliseconds timeout) const {
    return waitFor([&] {
        for (auto& l : lines()) if (l.text == text) return true;
        return false;
    }, timeout);
}

bool LogListener::waitForContaining(const std::string& part, std::chrono::milliseconds timeout) const {
    return waitFor([&] {
        for (auto& l : lines()) if (l.text.find(part) != std::string::npos) return true;
        return false;
    }, timeout);
}

void LogListener::clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

}  // namespace brs::test
