// Reading queued packets' headers: what the netfilter source hands the
// filter engine, and what it refuses to guess at.
#include "packet_parser.h"

#include <gtest/gtest.h>

#include <vector>

#include "driver_text.h"
#include "real_interface_names.h"

namespace brs::driver {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes ipv4(uint8_t proto, Bytes transport, uint16_t fragment = 0) {
    Bytes b = {0x45,
               0,
               0,
               0,
               0,
               0,
               static_cast<uint8_t>(fragment >> 8),
               static_cast<uint8_t>(fragment),
               64,
               proto,
               0,
               0,
               10,
               77,
               0,
               2,
               10,
               77,
               0,
               1};
    b.insert(b.end(), transport.begin(), transport.end());
    return b;
}

// Builds the 40-byte fixed IPv6 header: 0x60 is version 6, byte 6 is the next header, the source
// address is bytes 8 to 23 and the destination is bytes 24 to 39. The payload length stays zero.
Bytes ipv6(uint8_t next, Bytes rest) {
    Bytes b(40, 0);
    b[0] = 0x60;
    b[6] = next;
    b[8 + 15] = 2;   // source fd77::2 (only the last byte matters here)
    b[24 + 15] = 1;  // destination
    b.insert(b.end(), rest.begin(), rest.end());
    return b;
}

// A 20-byte TCP header with both ports big-endian. 0x50 in byte 12 is a data offset of 5 words,
// and byte 13 holds the flags (0x02 SYN, 0x12 SYN and ACK).
Bytes tcp(uint16_t sport, uint16_t dport, uint8_t flags) {
    Bytes b(20, 0);
    b[0] = static_cast<uint8_t>(sport >> 8), b[1] = static_cast<uint8_t>(sport);
    b[2] = static_cast<uint8_t>(dport >> 8), b[3] = static_cast<uint8_t>(dport);
    b[12] = 0x50;
    b[13] = flags;
    return b;
}

// Reuses tcp's port bytes and cuts them to the 8-byte UDP header, whose length and checksum stay
// zero.
Bytes udp(uint16_t sport, uint16_t dport) {
    Bytes b = tcp(sport, dport, 0);
    b.resize(8);
    return b;
}

// The expected outcome of one parse. The fields after parsed are checked only when a packet comes
// back.
struct ParseCase {
    const char* name;
    Bytes data;
    bool parsed;
    bool ipv6;
    Protocol protocol;
    uint16_t src_port, dst_port;
    int32_t tcp_flags;
};

// The later fragment sets an offset of 0x0010 with 0xFF bytes behind it, yet expects ports 0. The
// IPv6 extension case names destination options (60) with a length byte of 200, which is (200+1)*8
// bytes, far past the data. The last case's first nibble is 2, neither version.
const ParseCase kCases[] = {
    {"IPv4 TCP SYN", ipv4(6, tcp(51000, 22, 0x02)), true, false, Protocol::tcp, 51000, 22, 0x02},
    {"IPv4 UDP", ipv4(17, udp(5353, 53)), true, false, Protocol::udp, 5353, 53, 0},
    {"IPv4 ICMP echo: the type is the source port", ipv4(1, {8, 0, 0, 0, 0, 1, 0, 1}), true, false,
     Protocol::icmp, 8, 0, 0},
    {"IPv4 TCP cut short", ipv4(6, Bytes(12, 0)), false, false, Protocol::tcp, 0, 0, 0},
    {"IPv4 later fragment: no ports", ipv4(6, Bytes(8, 0xFF), 0x0010), true, false, Protocol::tcp,
     0, 0, 0},
    {"IPv4 header length below 20",
     [] {
         // A header length of 4 words is 16 bytes, below the 20-byte minimum.
         auto b = ipv4(6, tcp(1, 2, 0));
         b[0] = 0x44;
         return b;
     }(),
     false, false, Protocol::tcp, 0, 0, 0},
    {"IPv4 other protocol (GRE)", ipv4(47, Bytes(8, 0)), false, false, Protocol::tcp, 0, 0, 0},
    {"IPv6 TCP", ipv6(6, tcp(40000, 443, 0x12)), true, true, Protocol::tcp, 40000, 443, 0x12},
    {"IPv6 UDP behind hop-by-hop and fragment headers",
     ipv6(0,
          [] {
              // A hop-by-hop header (length 0, so 8 bytes) pointing to a fragment header (44).
              // That header points to UDP (17) with offset 0, so the UDP ports still follow.
              Bytes b = {44, 0, 0, 0, 0, 0, 0, 0, 17, 0, 0, 0, 0, 0, 0, 7};
              auto u = udp(1000, 2000);
              b.insert(b.end(), u.begin(), u.end());
              return b;
          }()),
     true, true, Protocol::udp, 1000, 2000, 0},
    {"IPv6 ICMPv6 echo", ipv6(58, {128, 0, 0, 0}), true, true, Protocol::icmp, 128, 0, 0},
    {"IPv6 extension header running off the end", ipv6(60, {6, 200, 0, 0, 0, 0, 0, 0}), false, true,
     Protocol::tcp, 0, 0, 0},
    {"neither IPv4 nor IPv6", Bytes(40, 0x20), false, false, Protocol::tcp, 0, 0, 0},
};

class ParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTest, readsTheHeaders) {
    const ParseCase& c = GetParam();
    // Each case is parsed in both directions. Only the inbound flag may differ between the two
    // results.
    for (bool inbound : {true, false}) {
        auto p = parseNetworkPacket(c.data, inbound);
        ASSERT_EQ(p.has_value(), c.parsed);
        if (!p) continue;
        EXPECT_EQ(p->ipv6, c.ipv6);
        EXPECT_EQ(p->packet.inbound, inbound);
        EXPECT_EQ(p->packet.protocol, c.protocol);
        EXPECT_EQ(p->packet.src_port, c.src_port);
        EXPECT_EQ(p->packet.dst_port, c.dst_port);
        EXPECT_EQ(p->packet.tcp_flags, c.tcp_flags);
        // Record addresses: first octet most significant; IPv6 leaves them 0.
        EXPECT_EQ(p->packet.src_addr, c.ipv6 ? 0u : 0x0A4D0002u);
        EXPECT_EQ(p->packet.dst_addr, c.ipv6 ? 0u : 0x0A4D0001u);
    }
}

// Test names may hold only letters, digits and underscores, so "IPv4 TCP SYN" becomes
// IPv4_TCP_SYN.
INSTANTIATE_TEST_SUITE_P(Driver, ParseTest, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string name;
    for (char ch : std::string(info.param.name)) {
        name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    }
    return name;
});

// A ping socket is found by the echo identifier its port puts into its
// requests and their replies; other ICMP messages carry none.
TEST(PacketEcho, readsTheIdentifierOfEchoMessagesOnly) {
    struct Case {
        const char* name;
        Bytes data;
        bool echo;
        uint16_t ident;
    };
    // The identifier is bytes 4 and 5 of the ICMP message, big-endian: 0x12, 0x34 gives 0x1234.
    // Echo is types 8 and 0 in IPv4 and 128 and 129 in IPv6, so each family's echo type counts as
    // no echo in the other.
    const Case cases[] = {
        {"IPv4 echo request", ipv4(1, {8, 0, 0, 0, 0x12, 0x34, 0, 1}), true, 0x1234},
        {"IPv4 echo reply", ipv4(1, {0, 0, 0, 0, 0xAB, 0xCD, 0, 1}), true, 0xABCD},
        {"IPv4 port unreachable", ipv4(1, {3, 3, 0, 0, 0x12, 0x34, 0, 0}), false, 0},
        {"IPv4 type 128 is no echo", ipv4(1, {128, 0, 0, 0, 0x12, 0x34, 0, 0}), false, 0},
        {"IPv4 echo cut short of its identifier", ipv4(1, {8, 0, 0, 0}), false, 0},
        {"IPv6 echo request", ipv6(58, {128, 0, 0, 0, 0x00, 0x07, 0, 1}), true, 7},
        {"IPv6 echo reply", ipv6(58, {129, 0, 0, 0, 0xFF, 0xFE, 0, 1}), true, 0xFFFE},
        {"IPv6 type 8 is no echo", ipv6(58, {8, 0, 0, 0, 0x12, 0x34, 0, 0}), false, 0},
        {"IPv6 destination unreachable", ipv6(58, {1, 4, 0, 0, 0x12, 0x34, 0, 0}), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = parseNetworkPacket(c.data, false);
        ASSERT_TRUE(p.has_value());
        EXPECT_EQ(p->packet.icmpEcho, c.echo);
        EXPECT_EQ(p->packet.icmp_ident, c.ident);
    }
}

// The packet's interface is stored as the pane and the alert application
// store a rule's: a rule made for a device matches that device's packets.
TEST(PacketInterface, splitsAsRulesDo) {
    // unit starts at 99, not 0, so the unit compared is the one the parser wrote.
    for (const brs::test::RealInterfaceName& c : brs::test::kRealInterfaceNames) {
        SCOPED_TRACE(c.name);
        TextField<16> name;
        uint16_t unit = 99;
        ASSERT_TRUE(parseInterface(c.name, name, unit));
        EXPECT_EQ(name.str(), c.family);
        EXPECT_EQ(unit, c.unit);
    }
    // An empty name is refused.
    TextField<16> name;
    uint16_t unit = 0;
    EXPECT_FALSE(parseInterface("", name, unit));
}

}  // namespace
}  // namespace brs::driver
