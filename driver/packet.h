// A packet as the driver's matcher sees it, and what it decided.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "records/records.h"

namespace brs::driver {

enum class Protocol : uint8_t { tcp, udp, icmp };

struct Packet {
    Protocol protocol = Protocol::tcp;
    bool inbound = true;
    uint32_t src_addr = 0;  // as in the records: the first octet is the most significant byte
    uint32_t dst_addr = 0;
    // IPv6: the addresses, which the records cannot hold (src_addr and
    // dst_addr are then 0).
    bool ipv6 = false;
    std::array<uint8_t, 16> src_addr6{};
    std::array<uint8_t, 16> dst_addr6{};
    uint16_t src_port = 0;  // ICMP: the ICMP type
    uint16_t dst_port = 0;
    // ICMP and ICMPv6 echo requests and replies: the echo identifier, which
    // a ping socket's port sets.
    bool icmpEcho = false;
    uint16_t icmp_ident = 0;
    int32_t tcp_flags = 0;
    TextField<16> interface_name;
    uint16_t unit = 0;
    // The packet's local socket is held by a process: app_path names its
    // executable, or is empty for a program that cannot be named.
    bool hasApp = false;
    uint32_t uid = 0;
    std::string app_path;
};

inline constexpr int32_t kTcpFin = 0x01;
inline constexpr int32_t kTcpSyn = 0x02;
inline constexpr int32_t kTcpRst = 0x04;
inline constexpr int32_t kTcpAck = 0x10;

// A connection attempt: SYN without ACK.
inline bool isConnectionAttempt(const Packet& p) {
    return p.protocol == Protocol::tcp && (p.tcp_flags & (kTcpSyn | kTcpAck)) == kTcpSyn;
}

struct Verdict {
    bool allowed = true;
    bool stealth = false;
    std::string reason;     // what decided: "rule 2 of table 4", "policy of table 6", ...
    int32_t eventFlags = 0;     // flags of the packet event queued, 0 for none
    int32_t appEventFlags = 0;  // flags of the application event queued, 0 for none
    // Allowed, and every later packet of the connection in the packet's
    // direction gets the same verdict and nothing else (no event, no kept
    // state to follow, an owner that is known) until the tables, policies
    // or switches change: the kernel may carry them without asking.
    bool cacheable = false;
};

}  // namespace brs::driver
