/*
 * Creates and removes a test's pair of network namespaces with the ip tool, and makes, connects
 * and listens on sockets inside one of them. The constructor names both namespaces after the
 * process id and a process-wide counter, creates them, links them with a veth pair and gives each
 * end its addresses; if any step fails, it removes what was made and rethrows. socketIn enters a
 * namespace on a throwaway thread, so the calling thread's own namespace never changes.
 * connectFrom and listenIn build on socketIn after makeAddress turns address text into a socket
 * address.
 */
#include "netns.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace brs::test {
namespace {

// Shared by every NetNamespaces of the process, so two objects in one process get distinct names;
// the pid keeps concurrent test processes apart.
std::atomic<int> counter{0};

bool makeAddress(const std::string& address, uint16_t port, sockaddr_storage& out,
                 socklen_t& length) {
    // Zeroing leaves the fields neither branch sets, such as sin6_flowinfo and sin6_scope_id, at
    // zero.
    std::memset(&out, 0, sizeof out);
    auto* v4 = reinterpret_cast<sockaddr_in*>(&out);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&out);
    if (inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        length = sizeof *v4;
        return true;
    }
    if (inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        length = sizeof *v6;
        return true;
    }
    return false;
}

}  // namespace

// Root alone does not prove the kernel allows namespaces, so this adds a real probe namespace
// named after the pid and deletes it again; ip's output becomes the reason.
std::optional<std::string> NetNamespaces::unavailable() {
    if (geteuid() != 0) return "network namespace tests need root";
    if (access(kIpTool, X_OK) != 0) return std::string(kIpTool) + " is missing";
    std::string probe = "brs-probe-" + std::to_string(getpid());
    auto made = runProgram(kIpTool, {"netns", "add", probe});
    if (made.status != 0) return "this machine does not allow network namespaces: " + made.output;
    runProgram(kIpTool, {"netns", "del", probe});
    return std::nullopt;
}

std::vector<std::string> NetNamespaces::inside(const std::string& ns,
                                               std::vector<std::string> command) {
    // The result is ip's argument list, not a full command, so a caller must run it with kIpTool
    // as the program, as run does.
    command.insert(command.begin(), {"netns", "exec", ns});
    return command;
}

RunResult NetNamespaces::run(const std::string& ns, std::vector<std::string> command) const {
    return runProgram(kIpTool, inside(ns, std::move(command)));
}

NetNamespaces::NetNamespaces() {
    // For example, the third object made by pid 4321 gets "brs-4321-2-h" and "brs-4321-2-p".
    std::string base = "brs-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    host_ = base + "-h";
    peer_ = base + "-p";
    // Runs ip and throws on a nonzero status, with the whole command line and ip's output in the
    // message.
    auto must = [&](const std::vector<std::string>& args) {
        auto r = runProgram(kIpTool, args);
        if (r.status != 0) {
            std::string line;
            for (const auto& a : args) line += " " + a;
            throw std::runtime_error("ip" + line + ": " + r.output);
        }
    };
    // Added outside the try: if this step fails, nothing exists yet that needs removing.
    must({"netns", "add", host_});
    try {
        must({"netns", "add", peer_});
        // The veth pair is made in host, and its brsp0 end is moved straight into peer.
        must({"-n", host_, "link", "add", "brsv0", "type", "veth", "peer", "name", "brsp0", "netns",
              peer_});
        for (const auto& [ns, dev] : {std::pair{host_, "brsv0"}, std::pair{peer_, "brsp0"}}) {
            must({"-n", ns, "link", "set", "lo", "up"});
            must({"-n", ns, "link", "set", dev, "up"});
        }
        must({"-n", host_, "addr", "add", "10.77.0.1/24", "dev", "brsv0"});
        must({"-n", peer_, "addr", "add", "10.77.0.2/24", "dev", "brsp0"});
        must({"-n", peer_, "addr", "add", "10.77.0.3/24", "dev", "brsp0"});
        // nodad skips duplicate address detection, so the IPv6 addresses can be used at once.
        must({"-n", host_, "addr", "add", "fd77::1/64", "dev", "brsv0", "nodad"});
        must({"-n", peer_, "addr", "add", "fd77::2/64", "dev", "brsp0", "nodad"});
    } catch (...) {
        runProgram(kIpTool, {"netns", "del", peer_});
        runProgram(kIpTool, {"netns", "del", host_});
        throw;
    }
}

NetNamespaces::~NetNamespaces() {
    runProgram(kIpTool, {"netns", "del", peer_});
    runProgram(kIpTool, {"netns", "del", host_});
}

int NetNamespaces::socketIn(const std::string& ns, int domain, int type, int protocol) {
    int fd = -1;
    // Namespaces belong to threads: a short-lived thread enters it and
    // makes the socket, which keeps that namespace for its whole life.
    std::thread maker([&] {
        // ip netns add keeps each named namespace as a file here; opening it gives setns its
        // handle. If the namespace is missing, fd stays -1.
        int nsfd = open(("/var/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
        if (nsfd < 0) return;
        // A socket keeps the namespace it was made in, so the socket still works in that namespace
        // after this thread has ended.
        if (setns(nsfd, CLONE_NEWNET) == 0) fd = socket(domain, type | SOCK_CLOEXEC, protocol);
        close(nsfd);
    });
    // fd is written by the thread, so it is read only after join.
    maker.join();
    return fd;
}

const char* connectResultName(ConnectResult r) {
    switch (r) {
        case ConnectResult::connected:
            return "connected";
        case ConnectResult::refused:
            return "refused";
        case ConnectResult::timedOut:
            return "timed out";
        case ConnectResult::failed:
            return "failed";
    }
    return "?";
}

sockaddr_in ipv4Address(const char* address, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, address, &a.sin_addr);
    return a;
}

ConnectResult connectFrom(const std::string& ns, const std::string& address, uint16_t port,
                          std::chrono::milliseconds timeout) {
    sockaddr_storage to{};
    socklen_t length = 0;
    if (!makeAddress(address, port, to, length)) return ConnectResult::failed;
    // Nonblocking, so connect returns at once and poll enforces the timeout.
    int fd = NetNamespaces::socketIn(ns, to.ss_family, SOCK_STREAM | SOCK_NONBLOCK);
    if (fd < 0) return ConnectResult::failed;
    ConnectResult result = ConnectResult::failed;
    int rc = connect(fd, reinterpret_cast<sockaddr*>(&to), length);
    if (rc == 0) {
        result = ConnectResult::connected;
    } else if (errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        int n = poll(&p, 1, static_cast<int>(timeout.count()));
        // Zero ready descriptors means the timeout passed; if poll itself fails, the result stays
        // failed.
        if (n == 0) {
            result = ConnectResult::timedOut;
        } else if (n > 0) {
            int error = 0;
            socklen_t len = sizeof error;
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len);
            result = error == 0              ? ConnectResult::connected
                     : error == ECONNREFUSED ? ConnectResult::refused
                                             : ConnectResult::failed;
        }
    } else if (errno == ECONNREFUSED) {
        result = ConnectResult::refused;
    }
    close(fd);
    return result;
}

int listenIn(const std::string& ns, const std::string& address, uint16_t port) {
    sockaddr_storage at{};
    socklen_t length = 0;
    if (!makeAddress(address, port, at, length)) return -1;
    int fd = NetNamespaces::socketIn(ns, at.ss_family, SOCK_STREAM);
    if (fd < 0) return -1;
    int on = 1;
    // Lets a listener bind again to a port that an earlier connection left in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (bind(fd, reinterpret_cast<sockaddr*>(&at), length) != 0 || listen(fd, 64) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace brs::test
