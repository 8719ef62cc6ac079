// Reads a queued packet's network and transport headers into the packet the
// filter engine matches.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "packet.h"

namespace brs::driver {

struct ParsedPacket {
    Packet packet;      // the interface is the caller's to fill in
    bool ipv6 = false;  // as packet.ipv6
};

// data starts at the IPv4 or IPv6 header. nullopt for anything but a whole
// TCP, UDP, ICMP or ICMPv6 header (a later fragment has no ports and is
// read with ports 0). ICMP types go into src_port.
std::optional<ParsedPacket> parseNetworkPacket(std::span<const uint8_t> data, bool inbound);

}  // namespace brs::driver
