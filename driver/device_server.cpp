#include "device_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <system_error>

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

// Connections a user other than root may hold at once, and all such users
// together; root (the daemon, the tools) has a pool of its own.
constexpr std::size_t kConnectionsPerUser = 16;
constexpr std::size_t kUserConnections = 128;
constexpr std::size_t kRootConnections = 256;
// How long the accept loop pauses when descriptors or memory ran out.
constexpr int kAcceptBackoffMs = 200;
// A request's payload is read this much at a time: memory follows the
// bytes that arrived, not the length the caller announced.
constexpr std::size_t kPayloadChunk = 64 * 1024;

uid_t peerUid(int fd) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return uid_t(-1);
    return credentials.uid;
}

bool outOfResources(int error) {
    return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

bool receivePayload(int fd, std::vector<uint8_t>& payload, std::size_t length) {
    payload.clear();
    while (payload.size() < length) {
        const std::size_t at = payload.size();
        payload.resize(at + std::min(kPayloadChunk, length - at));
        if (!receiveAll(fd, payload.data() + at, payload.size() - at)) return false;
    }
    return true;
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
    // The socket file is born with no more than its final mode: a file made
    // under the process umask and then changed would be open to others in
    // between. The mode is set once more, whatever the umask took away.
    const mode_t previousMask = ::umask(~mode & 0777);
    const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::umask(previousMask);
    if (!bound || ::chmod(path.c_str(), mode) != 0 || ::listen(fd, 64) != 0) {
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
    int timeout = -1;
    for (;;) {
        int ready = ::poll(fds, 3, timeout);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[2].revents) return;
        timeout = -1;
        for (int i = 0; i < 2; ++i) {
            if (!(fds[i].revents & POLLIN)) continue;
            if (!accept(listeners_[i], i == 0 ? Device::control : Device::key))
                timeout = kAcceptBackoffMs;
        }
        // Out of descriptors the pending connection stays in the backlog
        // and the socket stays readable: wait a little (or for the stop)
        // rather than spin.
        if (timeout >= 0) {
            ::poll(&fds[2], 1, timeout);
            if (fds[2].revents) return;
        }
    }
}

bool DeviceServer::accept(int listener, Device device) {
    int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
        if (!outOfResources(errno)) return true;  // the caller gave up: nothing to do
        logMessage("BRSDriver: Could not accept a connection: %s\n", hv_strerror(errno).c_str());
        reap(false);
        return false;
    }
    reap(false);
    auto c = std::make_unique<Connection>();
    c->fd = fd;
    c->uid = peerUid(fd);
    c->device = device;
    // The control node is root's alone; its mode says so, and so does the
    // peer's uid, whatever became of the mode.
    if (device == Device::control && c->uid != 0) {
        if (refusals_.shouldLog(static_cast<uint32_t>(c->uid), "control")) {
            logMessage("BRSDriver: Refused a control connection of user %u: only root controls "
                       "the driver\n",
                       static_cast<unsigned>(c->uid));
        }
        ::close(fd);
        return true;
    }
    std::lock_guard lock(mutex_);
    if (!admits(c->uid)) {
        const auto now = std::chrono::steady_clock::now();
        if (now - lastRefusalLogged_ >= std::chrono::seconds(1)) {
            lastRefusalLogged_ = now;
            logMessage("BRSDriver: Too many connections of user %u, connection refused\n",
                       static_cast<unsigned>(c->uid));
        }
        ::close(fd);
        return true;
    }
    Connection& ref = *c;
    try {
        ref.thread = std::thread([this, &ref] { serve(ref); });
    } catch (const std::system_error& error) {
        logMessage("BRSDriver: Could not serve a connection: %s\n", error.what());
        ::close(fd);
        return false;
    }
    connections_.push_back(std::move(c));
    return true;
}

bool DeviceServer::admits(uid_t uid) const {
    std::size_t ofUser = 0, ofUsers = 0;
    for (const auto& c : connections_) {
        if (c->done) continue;
        if (c->uid == uid) ++ofUser;
        if (c->uid != 0) ++ofUsers;
    }
    if (uid == 0) return ofUser < kRootConnections;
    return ofUser < kConnectionsPerUser && ofUsers < kUserConnections;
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
        if (!receivePayload(c.fd, payload, h.length)) break;
        Reply r = handler_.handle(c.device, h.word1, h.word2, payload, [fd = c.fd] { return peerGone(fd); },
                                  &c);
        if (!sendFrame(c.fd, {kFrameMagic, static_cast<uint32_t>(r.result), static_cast<uint32_t>(r.error), 0},
                       r.payload)) {
            handler_.undelivered(r);
            break;
        }
        // A large request's memory is not kept while the connection idles.
        if (payload.capacity() > kPayloadChunk) std::vector<uint8_t>().swap(payload);
    }
    // The caller learns at once that the connection ended; the descriptor
    // itself is closed when the thread is reaped.
    ::shutdown(c.fd, SHUT_RDWR);
    handler_.connectionEnded(&c);
    c.done = true;
}

}  // namespace brs::driver
