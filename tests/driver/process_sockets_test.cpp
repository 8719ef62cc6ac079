// The namespace's tables of sockets without ports, as the kernel writes
// them: ping sockets by their echo identifier, raw sockets by protocol.
#include "process_sockets.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace brs::driver {
namespace {

// The IPv4 heading line as the kernel writes it; the parser must pass over it, so the case holding
// only this line finds no socket.
constexpr const char* kIcmpHeading =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode ref "
    "pointer drops\n";

// Each case's text is parsed, and the sockets found are compared in order with the expected ones,
// field by field.
TEST(PortlessTable, readsEachSocketsPortUidAndInode) {
    struct Case {
        const char* name;
        std::string text;
        bool ipv6;
        std::vector<std::tuple<uint16_t, uint32_t, uint32_t>> sockets;  // port, uid, inode
    };
    const Case cases[] = {
        {"heading only", kIcmpHeading, false, {}},
        {"two IPv4 ping sockets",
         std::string(kIcmpHeading) +
             "  12: 00000000:0C5C 00000000:0000 07 00000000:00000000 00:00000000 00000000 65534        0 "
             "418231 2 0000000000000000 0\n"
             " 130: 0100007F:FFFF 00000000:0000 07 00000000:00000000 00:00000000 00000000  1000        0 "
             "4294967295 2 0000000000000000 0\n",
         false,
         {{0x0C5C, 65534, 418231}, {0xFFFF, 1000, 4294967295u}}},
        {"an IPv6 raw socket",
         "  sl  local_address                         remote_address                        st tx_queue rx_queue "
         "tr tm->when retrnsmt   uid  timeout inode ref pointer drops\n"
         "   58: 00000000000000000000000000000000:003A 00000000000000000000000000000000:0000 07 "
         "00000000:00000000 00:00000000 00000000     0        0 99 2 0000000000000000 0\n",
         true,
         {{58, 0, 99}}},
        {"lines that are not sockets: cut short, inode 0 or beyond 32 bits, wrong address length",
         std::string(kIcmpHeading) + "  1: 00000000:0001\n" +
             "  2: 00000000:0002 00000000:0000 07 00000000:00000000 00:00000000 00000000 0 0 0 2 0 0\n" +
             "  3: 00000000:0003 00000000:0000 07 00000000:00000000 00:00000000 00000000 0 0 4294967296 2 0 0\n" +
             "  4: 0000000000000000:0004 00000000:0000 07 00000000:00000000 00:00000000 00000000 0 0 7 2 0 0\n" +
             "  5: 00000000:0005 00000000:0000 07 00000000:00000000 00:00000000 00000000 5 0 8 2 0 0",
         false,
         {{5, 5, 8}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The third argument is true here, and every socket found is expected to come back with
        // raw set.
        auto found = ProcessSockets::parsePortlessTable(c.text, c.ipv6, true);
        // Asserted, not expected, so the loop below never indexes past the expected sockets.
        ASSERT_EQ(found.size(), c.sockets.size());
        for (std::size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(found[i].ipv6, c.ipv6);
            EXPECT_TRUE(found[i].raw);
            EXPECT_EQ(found[i].number, std::get<0>(c.sockets[i]));
            EXPECT_EQ(found[i].uid, std::get<1>(c.sockets[i]));
            EXPECT_EQ(found[i].inode, std::get<2>(c.sockets[i]));
        }
    }
}

}  // namespace
}  // namespace brs::driver
