// Two network namespaces of a test's own, joined by a veth pair: "host",
// where the driver runs, and "peer", the machine on the other end. Only
// addresses inside them are used; both go when the object goes.
//
//   host  brsv0  10.77.0.1/24  fd77::1/64
//   peer  brsp0  10.77.0.2/24 and 10.77.0.3/24  fd77::2/64
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"

namespace brs::test {

inline constexpr const char* kHostAddress = "10.77.0.1";
inline constexpr const char* kPeerAddress = "10.77.0.2";
inline constexpr const char* kPeerAddress2 = "10.77.0.3";
inline constexpr const char* kHostAddress6 = "fd77::1";
inline constexpr const char* kPeerAddress6 = "fd77::2";
inline constexpr const char* kHostInterface = "brsv0";

class NetNamespaces {
public:
    // Why namespaces cannot be made here (not root, not allowed, no ip
    // tool); nullopt when they can.
    static std::optional<std::string> unavailable();

    NetNamespaces();  // throws std::runtime_error when setting up fails
    ~NetNamespaces();
    NetNamespaces(const NetNamespaces&) = delete;
    NetNamespaces& operator=(const NetNamespaces&) = delete;

    const std::string& host() const { return host_; }
    const std::string& peer() const { return peer_; }

    // Runs a program inside a namespace to its end.
    RunResult run(const std::string& ns, std::vector<std::string> command) const;
    // The command line that runs a program inside a namespace.
    static std::vector<std::string> inside(const std::string& ns, std::vector<std::string> command);

    // A socket made inside a namespace (it stays there); -1 on failure.
    static int socketIn(const std::string& ns, int domain, int type, int protocol = 0);

private:
    std::string host_;
    std::string peer_;
};

inline constexpr const char* kIpTool = "/usr/sbin/ip";

enum class ConnectResult { connected, refused, timedOut, failed };
const char* connectResultName(ConnectResult r);

// An IPv4 socket address (address in dotted form).
sockaddr_in ipv4Address(const char* address, uint16_t port);

// A TCP connection attempt from inside ns to address:port (IPv4 or IPv6).
ConnectResult connectFrom(const std::string& ns, const std::string& address, uint16_t port,
                          std::chrono::milliseconds timeout);
// A listening TCP socket inside ns on address:port; -1 on failure.
int listenIn(const std::string& ns, const std::string& address, uint16_t port);

}  // namespace brs::test
