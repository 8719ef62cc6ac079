// The driver's chains as text: the marks they tell apart and the queues
// they send packets to.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "netfilter_rules.h"

namespace brs::driver {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// A repeated allowed packet must never meet the REJECT rules, whatever
// generation it carries: generations whose bits look like the reject mark
// are among them.
TEST(NetfilterRulesText, noCacheMarkReadsAsTheRejectMark) {
    for (uint32_t generation : {1u, 2u, 0x02520000u, 0x0252FFFFu, 0x02520001u, 0x3FFFFFFFu, 0x1234567u}) {
        for (bool inbound : {false, true}) {
            const uint32_t mark = NetfilterRules::cacheMark(inbound, generation);
            EXPECT_NE(mark & NetfilterRules::kRejectMask, NetfilterRules::kRejectMark)
                << std::hex << "generation 0x" << generation << (inbound ? " in" : " out");
        }
    }
}

TEST(NetfilterRulesText, packetsGoToEveryQueueWithoutABypass) {
    struct Case {
        uint16_t first, count;
        const char* target;
    };
    for (const Case& c : {Case{16978, 1, "-j NFQUEUE --queue-num 16978"},
                          Case{16978, 2, "-j NFQUEUE --queue-balance 16978:16979"},
                          Case{100, 8, "-j NFQUEUE --queue-balance 100:107"}}) {
        for (bool ipv6 : {false, true}) {
            SCOPED_TRACE(std::to_string(c.count) + (ipv6 ? " queues, IPv6" : " queues, IPv4"));
            const std::string text = NetfilterRules(c.first, c.count).filterRules(ipv6, RuleSwitches{});
            EXPECT_THAT(text, Not(HasSubstr("bypass")));
            std::istringstream lines(text);
            int queued = 0;
            for (std::string line; std::getline(lines, line);) {
                if (line.find("NFQUEUE") == std::string::npos) continue;
                ++queued;
                EXPECT_THAT(line, testing::EndsWith(c.target));
            }
            EXPECT_EQ(queued, 6) << "TCP, UDP and ICMP of both chains";
        }
    }
}

}  // namespace
}  // namespace brs::driver
