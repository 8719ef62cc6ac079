// Who owns the local socket of a packet: the user id (from the kernel's
// socket diagnostics) and the executable of a process holding the socket
// (found through the socket's inode in /proc/<pid>/fd). IPv4 TCP and UDP.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>

#include "packet.h"

namespace brs::driver {

struct SocketOwner {
    uint32_t uid = 0;
    std::string app_path;
};

class SocketOwners {
public:
    SocketOwners();
    ~SocketOwners();
    SocketOwners(const SocketOwners&) = delete;
    SocketOwners& operator=(const SocketOwners&) = delete;

    // The owner of the packet's local socket; nullopt when there is none
    // (no such socket, or the packet is ICMP).
    std::optional<SocketOwner> ownerOf(const Packet& p);

    // Flows are remembered this long, so the packets of one connection
    // cost one look-up.
    static constexpr std::chrono::seconds kRemember{2};

private:
    struct Diag {
        uint32_t uid;
        uint32_t inode;
    };
    std::optional<Diag> diagnose(const Packet& p, bool swapped);
    std::optional<std::string> executableOf(uint32_t inode, uint32_t uid);

    using FlowKey = std::tuple<int, uint32_t, uint16_t, uint32_t, uint16_t>;
    struct Remembered {
        std::optional<SocketOwner> owner;
        std::chrono::steady_clock::time_point until;
    };
    std::mutex mutex_;
    int diagSocket_ = -1;
    std::map<FlowKey, Remembered> flows_;
    std::unordered_map<uint32_t, std::string> executables_;  // by socket inode
};

}  // namespace brs::driver
