#include "device_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "hvutil.h"
#include "paths.h"
#include "syslogger.h"

namespace brs::driver {
namespace {

bool makeAddress(const std::string& path, sockaddr_un& addr) {
    if (path.size() >= sizeof addr.sun_path) return false;
    addr = {};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Whether a driver already answers on the socket.
bool alive(const sockaddr_un& addr) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

// Whether the caller closed its end (a reader waiting for an event that
// will never take it).
bool peerGone(int fd) {
    pollfd p{fd, POLLRDHUP, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

void logFailure(const char* what, const std::string& path) {
    char text[40];
    hv_strerror_r(errno, text, sizeof text);
    logMessage("BRSDriver: Could not %s %s: %s\n", what, path.c_str(), text);
}

}  // namespace

int DeviceServer::listenOn(const std::string& path, mode_t mode) {
    sockaddr_un addr{};
    if (!makeAddress(path, addr)) {
        errno = ENAMETOOLONG;
        logFailure("create", path);
        return -1;
    }
    if (alive(addr)) {
        logMessage("BRSDriver: Another driver already serves %s\n", path.c_str());
        return -1;
    }
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    ::unlink(path.c_str());  // a socket left behind by a driver that ended
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::chmod(path.c_str(), mode) != 0 || ::listen(fd, 64) != 0) {
        logFailure("create", path);
        if (fd >= 0) ::close(fd);
        return -1;
    }
    return fd;
}

bool DeviceServer::start() {
    socketPaths_[0] = paths::real(paths::kControlDevice);
    socketPaths_[1] = paths::real(paths::kKeyDevice);
    listeners_[0] = listenOn(socketPaths_[0], 0600);
    if (listeners_[0] < 0) return false;
    listeners_[1] = listenOn(socketPaths_[1], 0666);
    if (listeners_[1] < 0 || ::pipe2(wakePipe_, O_CLOEXEC) != 0) {
        stop();
        return false;
    }
    acceptor_ = std::thread([this] { acceptLoop(); });
    return true;
}

void DeviceServer::stop() {
    if (acceptor_.joinable()) {
        char c = 0;
        (void)!::write(wakePipe_[1], &c, 1);
        acceptor_.join();
    }
    reap(true);
    for (int i = 0; i < 2; ++i) {
        if (listeners_[i] >= 0) {
            ::close(listeners_[i]);
            ::unlink(socketPaths_[i].c_str());
            listeners_[i] = -1;
        }
        if (wakePipe_[i] >= 0) ::close(wakePipe_[i]);
        wakePipe_[i] = -1;
    }
}

void DeviceServer::acceptLoop() {
    pollfd fds[3] = {{listeners_[0], POLLIN, 0}, {listeners_[1], POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[2].revents) return;
        for (int i = 0; i < 2; ++i) {
            if (!(fds[i].revents & POLLIN)) continue;
            int fd = ::accept4(listeners_[i], nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            reap(false);
            auto c = std::make_unique<Connection>();
            c->fd = fd;
            c->device = i == 0 ? Device::control : Device::key;
            Connection& ref = *c;
            std::lock_guard lock(mutex_);
            connections_.push_back(std::move(c));
            ref.thread = std::thread([this, &ref] { serve(ref); });
        }
    }
}

void DeviceServer::reap(bool all) {
    std::list<std::unique_ptr<Connection>> finished;
    {
        std::lock_guard lock(mutex_);
        for (auto it = connections_.begin(); it != connections_.end();) {
            if (all || (*it)->done) {
                // Stop reading only, so a reply under way (the EINVAL that
                // ends a waiting brisel_get_packet) still reaches its caller.
                if (all) ::shutdown((*it)->fd, SHUT_RD);
                finished.splice(finished.end(), connections_, it++);
            } else {
                ++it;
            }
        }
    }
    if (all) {
        // A caller that does not read its reply cannot hold the driver up for long.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        for (auto& c : finished) {
            while (!c->done && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            if (!c->done) ::shutdown(c->fd, SHUT_RDWR);
        }
    }
    for (auto& c : finished) {
        if (c->thread.joinable()) c->thread.join();
        ::close(c->fd);
    }
}

void DeviceServer::serve(Connection& c) {
    std::vector<uint8_t> payload;
    for (;;) {
        uint8_t head[kFrameHeaderSize];
        if (!receiveAll(c.fd, head, sizeof head)) break;
        FrameHeader h = decodeHeader(head);
        if (h.magic != kFrameMagic) break;  // not our protocol: the connection ends
        if (h.length > kMaxRequestPayload) {
            // The frame cannot be skipped safely: refuse it and end the connection.
            Reply r = Reply::failure(EINVAL);
            sendFrame(c.fd, {kFrameMagic, static_cast<uint32_t>(r.result), static_cast<uint32_t>(r.error), 0},
                      r.payload);
            break;
        }
        payload.resize(h.length);
        if (!receiveAll(c.fd, payload.data(), payload.size())) break;
        Reply r = handler_.handle(c.device, h.word1, h.word2, payload, [fd = c.fd] { return peerGone(fd); },
                                  &c);
        if (!sendFrame(c.fd, {kFrameMagic, static_cast<uint32_t>(r.result), static_cast<uint32_t>(r.error), 0},
                       r.payload)) {
            handler_.undelivered(r);
            break;
        }
    }
    // The caller learns at once that the connection ended; the descriptor
    // itself is closed when the thread is reaped.
    ::shutdown(c.fd, SHUT_RDWR);
    handler_.connectionEnded(&c);
    c.done = true;
}

}  // namespace brs::driver
