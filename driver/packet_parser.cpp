/*
 * Turns a queued packet's bytes, starting at its IP header, into the Packet the filter engine
 * matches. parseNetworkPacket picks IPv4 or IPv6 by the version nibble. Each family reads its
 * addresses and finds the transport header, and readTransport fills in the protocol, ports, ICMP
 * type, echo identifier and TCP flags.
 */
#include "packet_parser.h"

#include <algorithm>

#include "records/byteorder.h"

namespace brs::driver {
namespace {

// These are IP protocol numbers; ICMPv6 maps to the same Protocol::icmp as ICMP.
constexpr uint8_t kTcp = 6, kUdp = 17, kIcmp = 1, kIcmpV6 = 58;

// Fills ports and flags from the transport header at data (which may be
// cut short only when there is no header to read: a later fragment).
bool readTransport(uint8_t proto, std::span<const uint8_t> data, bool laterFragment, Packet& p) {
    switch (proto) {
        case kTcp:
            p.protocol = Protocol::tcp;
            break;
        case kUdp:
            p.protocol = Protocol::udp;
            break;
        case kIcmp:
        case kIcmpV6:
            p.protocol = Protocol::icmp;
            break;
        default:
            return false;
    }
    // A later fragment holds no transport header, so only the protocol is known and the ports stay
    // 0.
    if (laterFragment) return true;
    if (p.protocol == Protocol::icmp) {
        // ICMP needs its type, code and checksum (4 bytes). Only echo requests and replies (ICMP 8
        // and 0, ICMPv6 128 and 129) carry an identifier, at bytes 4-5, so those need 8 bytes.
        if (data.size() < 4) return false;
        p.src_port = data[0];
        bool echo = proto == kIcmp ? (data[0] == 8 || data[0] == 0) : (data[0] == 128 || data[0] == 129);
        if (echo && data.size() >= 8) {
            p.icmpEcho = true;
            p.icmp_ident = be::get16(data.data() + 4);
        }
        return true;
    }
    std::size_t need = p.protocol == Protocol::tcp ? 20 : 8;
    if (data.size() < need) return false;
    p.src_port = be::get16(data.data());
    p.dst_port = be::get16(data.data() + 2);
    // Byte 13 of the TCP header holds the flag bits kTcpFin to kTcpAck.
    if (p.protocol == Protocol::tcp) p.tcp_flags = data[13];
    return true;
}

std::optional<ParsedPacket> parseIpv4(std::span<const uint8_t> data, bool inbound) {
    if (data.size() < 20) return std::nullopt;
    // The low nibble counts 32-bit words: 0x45 gives 20 bytes, 0x46 gives 24; fewer than 5 words
    // is malformed.
    std::size_t headerLength = std::size_t{data[0] & 0x0Fu} * 4;
    if (headerLength < 20 || data.size() < headerLength) return std::nullopt;
    ParsedPacket out;
    out.packet.inbound = inbound;
    out.packet.src_addr = be::get32(data.data() + 12);
    out.packet.dst_addr = be::get32(data.data() + 16);
    // A nonzero fragment offset marks a later fragment; the first fragment has offset 0 and
    // carries the transport header.
    bool laterFragment = (be::get16(data.data() + 6) & 0x1FFF) != 0;
    if (!readTransport(data[9], data.subspan(headerLength), laterFragment, out.packet))
        return std::nullopt;
    return out;
}

std::optional<ParsedPacket> parseIpv6(std::span<const uint8_t> data, bool inbound) {
    if (data.size() < 40) return std::nullopt;
    ParsedPacket out;
    out.ipv6 = true;
    out.packet.ipv6 = true;
    out.packet.inbound = inbound;
    std::copy_n(data.data() + 8, 16, out.packet.src_addr6.begin());
    std::copy_n(data.data() + 24, 16, out.packet.dst_addr6.begin());
    uint8_t next = data[6];
    std::size_t at = 40;
    bool laterFragment = false;
    // Walk the extension headers to the transport header.
    for (int hops = 0; hops < 16; ++hops) {
        // An extension header that ran past the end gives nullopt. When at equals the size, the
        // transport header is empty, which is readable only for a later fragment.
        if (at > data.size()) return std::nullopt;
        if (next == kTcp || next == kUdp || next == kIcmpV6) {
            if (!readTransport(next, data.subspan(at), laterFragment, out.packet))
                return std::nullopt;
            return out;
        }
        if (data.size() < at + 8) return std::nullopt;
        switch (next) {
            case 0:   // hop-by-hop options
            case 43:  // routing
            case 60:  // destination options
                next = data[at];
                // The length byte counts 8-byte units past the first: 0 moves 8 bytes, 2 moves 24.
                at += (std::size_t{data[at + 1]} + 1) * 8;
                break;
            case 44:  // fragment
                // The fragment offset is the upper 13 bits of bytes 2-3; a nonzero value means a
                // later fragment.
                laterFragment = (be::get16(data.data() + at + 2) & 0xFFF8) != 0;
                next = data[at];
                at += 8;
                break;
            case 51:  // authentication
                next = data[at];
                // The authentication header counts 4-byte units minus 2: a length byte of 4 moves
                // (4+2)*4 = 24 bytes.
                at += (std::size_t{data[at + 1]} + 2) * 4;
                break;
            default:
                return std::nullopt;
        }
    }
    // A chain of more than 16 extension headers gives nullopt.
    return std::nullopt;
}

}  // namespace

std::optional<ParsedPacket> parseNetworkPacket(std::span<const uint8_t> data, bool inbound) {
    if (data.empty()) return std::nullopt;
    switch (data[0] >> 4) {
        case 4:
            return parseIpv4(data, inbound);
        case 6:
            return parseIpv6(data, inbound);
        default:
            return std::nullopt;
    }
}

}  // namespace brs::driver
