// The rule index against the plain walk: random tables and packets, with the
// table edited between packets, must meet the same first rule and count the
// same hits.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "records/codes.h"
#include "rule_table.h"

namespace brs::driver {
namespace {

// Values drawn from small pools, so that rules overlap and packets meet
// them: a few networks with random host bits, popular ports and the edges
// of the port space, three interfaces.
class Draw {
public:
    explicit Draw(uint32_t seed) : rng_(seed) {}

    uint32_t below(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng_); }

    uint32_t address() {
        static constexpr uint32_t kNets[] = {0x0A000000, 0x0A010000, 0xC0A80100, 0xC0A80000, 0x7F000000,
                                             0x00000000, 0xFFFFFF00};
        return kNets[below(std::size(kNets))] | (below(4) == 0 ? below(0x10000) : below(8));
    }
    uint16_t mask() {
        static constexpr uint16_t kMasks[] = {0, 1, 8, 16, 23, 24, 29, 31, 32};
        return below(3) == 0 ? static_cast<uint16_t>(below(33)) : kMasks[below(std::size(kMasks))];
    }
    uint16_t port() {
        static constexpr uint16_t kPorts[] = {0, 1, 22, 53, 80, 443, 1023, 1024, 6881, 65534, 65535};
        return below(4) == 0 ? static_cast<uint16_t>(below(0x10000)) : kPorts[below(std::size(kPorts))];
    }
    port_pair ports() {
        uint16_t low = port();
        switch (below(5)) {
            case 0: return {low, 0};
            case 1: return {low, low};
            case 2: return {low, static_cast<uint16_t>(std::min(65535u, low + below(20)))};
            case 3: return {low, 65535};
            default: return {0, 65535};
        }
    }
    uint32_t iface() { return below(3) == 0 ? 1 + below(3) : kAnyInterface; }

    rule_entry rule() {
        rule_entry r;
        r.flags = (below(6) == 0 ? RULE_ICMP : RULE_TCP) | RULE_IN | (below(2) ? RULE_ALLOW : RULE_DENY);
        r.src_addr = address();
        r.src_mask = mask();
        r.dst_addr = address();
        r.dst_mask = mask();
        r.src_port = ports();
        r.dst_port = ports();
        r.expires = below(10) == 0 ? 100 + below(100) : 0;
        return r;
    }

    MatchKey packet() {
        const uint32_t ifaces[] = {1, 2, 3, kUnknownInterface};
        return {address(), address(), port(), port(), ifaces[below(4)]};
    }

private:
    std::mt19937 rng_;
};

// The same edit on both tables.
struct Pair {
    RuleTable walk{RuleTable::Matching::walk};
    RuleTable index{RuleTable::Matching::index};

    void append(const rule_entry& r, uint32_t iface) {
        walk.append(r, iface);
        index.append(r, iface);
    }
};

TEST(RuleIndex, findsTheSameFirstRuleAsTheWalk) {
    for (uint32_t seed : {1u, 2u, 3u, 4u}) {
        for (std::size_t size : {60u, 400u, 3000u}) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(size) + " rules");
            Draw draw(seed);
            Pair tables;
            for (std::size_t i = 0; i < size; ++i) tables.append(draw.rule(), draw.iface());
            std::size_t matched = 0, deepest = 0;
            for (int step = 0; step < 4000; ++step) {
                // Now and then an edit: an append, an erase, a replacement or
                // expiry, each of which the index must follow.
                if (step % 200 == 199) {
                    const uint32_t at = draw.below(static_cast<uint32_t>(tables.walk.size()));
                    switch (draw.below(4)) {
                        case 0: tables.append(draw.rule(), draw.iface()); break;
                        case 1:
                            tables.walk.erase(at);
                            tables.index.erase(at);
                            break;
                        case 2: {
                            const rule_entry r = draw.rule();
                            const uint32_t iface = draw.iface();
                            tables.walk.replaceAt(at, r, iface);
                            tables.index.replaceAt(at, r, iface);
                            break;
                        }
                        default: {
                            const uint32_t now = 100 + draw.below(100);
                            ASSERT_EQ(tables.walk.takeExpired(now), tables.index.takeExpired(now));
                        }
                    }
                }
                const MatchKey key = draw.packet();
                const auto expected = tables.walk.match(key);
                ASSERT_EQ(tables.index.match(key), expected)
                    << "packet " << key.src << ":" << key.src_port << " -> " << key.dst << ":" << key.dst_port
                    << " on " << key.iface;
                if (expected) {
                    ++matched;
                    deepest = std::max(deepest, *expected);
                }
            }
            // Both tables, hit counts included, are the same rules.
            EXPECT_EQ(tables.index.rules(), tables.walk.rules());
            // The draw must meet rules, deep in the table too, or the
            // comparison shows little.
            EXPECT_GT(matched, 100u);
            EXPECT_GT(deepest, size / 10);
        }
    }
}

// Every kind of field the index files a rule under, on its edges: a
// packet one step outside the rule's prefix or port range meets the
// catch-all rule behind it, one inside meets the rule.
TEST(RuleIndex, filesEachFieldByItsPrefixOrRange) {
    struct Case {
        const char* name;
        void (*shape)(rule_entry&, uint32_t& iface);
        MatchKey inside, outside;
    };
    constexpr uint32_t kNet = 0xC0A80100;  // 192.168.1.0
    const Case cases[] = {
        {"source /24", [](rule_entry& r, uint32_t&) { r.src_addr = 0xC0A80100; r.src_mask = 24; },
         {kNet | 0xFF, 1, 9, 9, 1}, {kNet + 0x100, 1, 9, 9, 1}},
        {"destination /32", [](rule_entry& r, uint32_t&) { r.dst_addr = 0xC0A80105; r.dst_mask = 32; },
         {1, kNet | 5, 9, 9, 1}, {1, kNet | 4, 9, 9, 1}},
        {"source port 1000-1023", [](rule_entry& r, uint32_t&) { r.src_port = {1000, 1023}; },
         {1, 1, 1023, 9, 1}, {1, 1, 1024, 9, 1}},
        {"destination port 443", [](rule_entry& r, uint32_t&) { r.dst_port = {443, 0}; },
         {1, 1, 9, 443, 1}, {1, 1, 9, 444, 1}},
        {"destination ports 65530-65535", [](rule_entry& r, uint32_t&) { r.dst_port = {65530, 65535}; },
         {1, 1, 9, 65530, 1}, {1, 1, 9, 65529, 1}},
        {"interface 2", [](rule_entry&, uint32_t& iface) { iface = 2; },
         {1, 1, 9, 9, 2}, {1, 1, 9, 9, kUnknownInterface}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RuleTable table(RuleTable::Matching::index);
        rule_entry any;
        any.flags = RULE_TCP | RULE_IN | RULE_DENY;
        any.src_port = any.dst_port = kAllPorts;
        rule_entry narrow = any;
        narrow.flags = RULE_TCP | RULE_IN | RULE_ALLOW;
        uint32_t iface = kAnyInterface;
        c.shape(narrow, iface);
        table.append(narrow, iface);
        table.append(any, kAnyInterface);
        EXPECT_EQ(table.match(c.inside), 0u);
        EXPECT_EQ(table.match(c.outside), 1u);
    }
}

}  // namespace
}  // namespace brs::driver
