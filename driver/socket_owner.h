// Who owns the local socket of a packet: the user id (from the queue's
// socket attributes or the kernel's socket diagnostics) and the executable
// of the processes holding the socket (from ProcessSockets, through the
// socket's inode). TCP and UDP over IPv4 and IPv6 through the diagnostics;
// ICMP ping sockets by the echo identifier (their port), and raw sockets
// sending ICMP by the one such socket of the queue's uid, through the
// namespace's socket tables. A socket found no way whose uid the queue
// gives is a program that cannot be named.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>

#include "packet.h"
#include "process_sockets.h"

namespace brs::driver {

struct SocketOwner {
    uint32_t uid = 0;
    std::string app_path;  // empty: a program that cannot be named
};

struct OwnerAnswer {
    enum class Kind {
        none,     // no local socket: no program
        known,    // owner holds it
        pending,  // the socket's processes are being looked for: ask again
    } kind = Kind::none;
    SocketOwner owner;
};

class SocketOwners {
public:
    // processes (which may serve several SocketOwners) tells its listener
    // whenever pending answers may have changed.
    explicit SocketOwners(ProcessSockets& processes);
    ~SocketOwners();
    SocketOwners(const SocketOwners&) = delete;
    SocketOwners& operator=(const SocketOwners&) = delete;

    // Never waits for /proc. queuedUid is the uid the queue gave with the
    // packet. Pending until a walk that began after the first question has
    // named the socket's program or found that it cannot be named.
    OwnerAnswer ownerOf(const Packet& p, std::optional<uint32_t> queuedUid);

    // Flows are remembered this long, so the packets of one connection
    // cost one look-up.
    static constexpr std::chrono::seconds kRemember{2};

private:
    struct Diag {
        uint32_t uid;
        uint32_t inode;
    };
    std::optional<Diag> diagnose(const Packet& p, bool swapped);

    using Address = std::array<uint8_t, 16>;
    using FlowKey = std::tuple<int, bool, Address, uint16_t, Address, uint16_t>;
    // A ping or raw socket for an ICMP packet; pending while the walk
    // looks.
    std::optional<Diag> portless(const Packet& p, std::optional<uint32_t> queuedUid,
                                 std::optional<uint64_t>& askedAt, bool& pending);
    struct Remembered {
        std::optional<Diag> diag;
        std::optional<uint64_t> portlessAsked;
        std::optional<SocketOwner> owner;  // once known
        std::chrono::steady_clock::time_point until;
    };
    int diagSocket_ = -1;
    std::map<FlowKey, Remembered> flows_;  // the caller's thread only
    ProcessSockets& processes_;
};

}  // namespace brs::driver
