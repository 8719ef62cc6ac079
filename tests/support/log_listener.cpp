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

namespace brs::test {

LogListener::LogListener(const std::string& socketPath) : path_(socketPath) {
    std::filesystem::create_directories(std::filesystem::path(path_).parent_path());
    unlink(path_.c_str());
    fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (fd_ < 0 || path_.size() >= sizeof addr.sun_path) throw std::runtime_error("log socket");
    std::memcpy(addr.sun_path, path_.c_str(), path_.size() + 1);
    if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        throw std::runtime_error("cannot bind " + path_);
    }
    chmod(path_.c_str(), 0666);
    thread_ = std::thread([this] { run(); });
}

LogListener::~LogListener() {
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
        std::string line(buf, static_cast<std::size_t>(n));
        // "<PRI>Mmm dd hh:mm:ss ident[pid]: text"
        LogLine l;
        auto colon = line.find("]: ");
        auto space = line.rfind(' ', line.find('['));
        if (colon == std::string::npos || space == std::string::npos) {
            l.text = line;
        } else {
            l.ident = line.substr(space + 1, line.find('[', space) - space - 1);
            l.text = line.substr(colon + 3);
        }
        std::lock_guard lock(mutex_);
        lines_.push_back(std::move(l));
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
