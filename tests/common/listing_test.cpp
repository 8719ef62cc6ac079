/*
 * Tests the listing stream codec. Rule and app tables are encoded to big-endian bytes and decoded
 * back unchanged. The stream is a 20-byte header whose last word is a flag, 0 or 1, saying whether
 * a record follows. Each rule record then ends with its own next flag. App listings are also
 * flattened into one rule per access entry, in node order. Malformed input must be refused rather
 * than partly decoded: truncation, trailing bytes, a bad flag, a 16-bit field out of range, or a
 * promised record that is missing.
 */
#include "records/listing.h"

#include <gtest/gtest.h>

#include <string>

#include "records/byteorder.h"
#include "records/codes.h"

namespace brs {
namespace {

// Each field varies with i, so swapped or dropped rules would not compare equal. src_mask stays
// within 0..32; odd i allows and even i denies.
rule_entry sampleRule(int i) {
    rule_entry r;
    r.flags = RULE_TCP | RULE_IN | (i % 2 ? RULE_ALLOW : RULE_DENY);
    r.hits = static_cast<uint32_t>(i * 7);
    r.private1 = 1;
    r.private2 = 2;
    r.src_mask = static_cast<uint16_t>(i % 33);
    r.dst_mask = 32;
    r.comment.set("rule " + std::to_string(i));
    r.src_port = {static_cast<uint16_t>(i), static_cast<uint16_t>(i + 10)};
    r.dst_port = kAllPorts;
    r.unit = static_cast<uint16_t>(i % 4);
    r.interface_name.set("en");
    r.expires = static_cast<uint32_t>(1700000000 + i);
    r.src_addr = 0x0A000000u + static_cast<uint32_t>(i);
    r.dst_addr = 0xFFFFFFFF;
    return r;
}

app_node sampleNode(int i, int accessCount) {
    app_node n;
    n.file_id = 1000 + i;
    n.state = i % 2;
    n.app_path.set("/usr/bin/tool" + std::to_string(i));
    for (int a = 0; a < accessCount; ++a) {
        // Even entries name uid 500+a; odd entries carry -1 together with APP_ALL_USERS.
        n.access.push_back({APP_ALLOW | (a % 2 ? APP_ALL_USERS : 0), a % 2 ? -1 : 500 + a,
                            0xC0A80000u + static_cast<uint32_t>(a), static_cast<uint16_t>(a % 33)});
    }
    return n;
}

class RuleListing : public ::testing::TestWithParam<int> {};

TEST_P(RuleListing, RoundTripKeepsOrderAndHeader) {
    rule_table_listing t;
    t.private_word = 9;
    t.policy = POLICY_DENY | POLICY_LOG;
    t.word2 = 0xAAAA5555;
    t.word3 = 3;
    for (int i = 0; i < GetParam(); ++i) t.rules.push_back(sampleRule(i));
    auto stream = encodeListing(t);
    // Each rule takes 176 bytes including its next flag. For 250 rules: 20 + 250*176 = 44020
    // bytes.
    EXPECT_EQ(stream.size(), 20u + static_cast<std::size_t>(GetParam()) * 176u);
    auto back = decodeRuleTableListing(stream);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, t);
}
INSTANTIATE_TEST_SUITE_P(Counts, RuleListing, ::testing::Values(0, 1, 250));

TEST(RuleListingStream, ItemsFollowTheStreamOrderNotTheRecordOrder) {
    rule_table_listing t;
    rule_entry r = sampleRule(5);
    t.rules.push_back(r);
    auto s = encodeListing(t);
    // Rule field offsets: flags at 0, hits at 4, comment from 8, private1 at 108, src_addr at 116,
    // src_mask at 124, src_port.low at 136, unit at 152, interface name at 156, next flag at 172.
    const uint8_t* rule = s.data() + 20;  // header, then the first pointer
    EXPECT_EQ(be::get32(s.data() + 16), 1u);
    EXPECT_EQ(be::getI32(rule), r.flags);
    EXPECT_EQ(be::get32(rule + 4), r.hits);
    // Building a std::string from the pointer stops at the first NUL, so this checks that the
    // comment is terminated inside its slot.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(rule + 8)), "rule 5");
    EXPECT_EQ(be::get32(rule + 108), r.private1);
    EXPECT_EQ(be::get32(rule + 116), r.src_addr);
    EXPECT_EQ(be::get32(rule + 124), r.src_mask);  // 16-bit fields take four bytes
    EXPECT_EQ(be::get32(rule + 136), r.src_port.low);
    EXPECT_EQ(be::get32(rule + 152), r.unit);
    EXPECT_EQ(rule[156], 'e');
    EXPECT_EQ(be::get32(rule + 172), 0u);  // no next rule
}

struct AppShape {
    int nodes;
    int accessPerNode;
};

class AppListing : public ::testing::TestWithParam<AppShape> {};

TEST_P(AppListing, RoundTripAndFlattenToRules) {
    app_table_listing t;
    // Odd nodes get one extra access entry. Shape {1,0} yields one node with none, which
    // contributes no rules.
    for (int i = 0; i < GetParam().nodes; ++i) t.nodes.push_back(sampleNode(i, GetParam().accessPerNode + i % 2));
    auto stream = encodeListing(t);
    auto back = decodeAppTableListing(stream);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, t);

    // Each rule copies its node's file_id and path together with one access entry's flags, uid,
    // mask and address.
    auto rules = appRulesFromListing(*back);
    std::size_t k = 0;
    for (const auto& node : t.nodes) {
        for (const auto& a : node.access) {
            ASSERT_LT(k, rules.size());
            EXPECT_EQ(rules[k].file_id, static_cast<uint32_t>(node.file_id));
            EXPECT_EQ(rules[k].app_path, node.app_path);
            EXPECT_EQ(rules[k].flags, a.flags);
            EXPECT_EQ(rules[k].uid, a.uid);
            EXPECT_EQ(rules[k].mask, a.mask);
            EXPECT_EQ(rules[k].addr, a.addr);
            ++k;
        }
    }
    // No rules beyond those produced by the access entries.
    EXPECT_EQ(k, rules.size());
}
INSTANTIATE_TEST_SUITE_P(Shapes, AppListing,
                         ::testing::Values(AppShape{0, 0}, AppShape{1, 0}, AppShape{1, 1},
                                           AppShape{40, 5}));

std::vector<uint8_t> twoRuleStream() {
    rule_table_listing t;
    t.rules = {sampleRule(1), sampleRule(2)};
    return encodeListing(t);
}

TEST(RuleListingStream, MalformedStreamsAreRefused) {
    auto good = twoRuleStream();
    ASSERT_TRUE(decodeRuleTableListing(good));

    // Every truncation is refused.
    for (std::size_t n = 0; n < good.size(); ++n) {
        EXPECT_FALSE(decodeRuleTableListing(std::span(good.data(), n))) << n;
    }
    // Trailing bytes after the last pointer.
    auto longer = good;
    longer.insert(longer.end(), {0, 0, 0, 0});
    EXPECT_FALSE(decodeRuleTableListing(longer));
    // A pointer flag other than 0 or 1.
    auto badFlag = good;
    // Offset 16 is the header's flag for the first rule.
    be::put32(&badFlag[16], 2);
    EXPECT_FALSE(decodeRuleTableListing(badFlag));
    // A 16-bit field that does not fit.
    auto wide = good;
    // 20+124 is the first rule's src_mask slot; 0x10000 needs 17 bits.
    be::put32(&wide[20 + 124], 0x10000);
    EXPECT_FALSE(decodeRuleTableListing(wide));
    // A pointer that promises another rule the stream does not hold.
    auto promise = good;
    // The last word is the final rule's next flag. Setting it to 1 promises a third rule that is
    // not there.
    be::put32(&promise[promise.size() - 4], 1);
    EXPECT_FALSE(decodeRuleTableListing(promise));
}

TEST(AppListingStream, MalformedStreamsAreRefused) {
    app_table_listing t;
    t.nodes = {sampleNode(1, 2), sampleNode(2, 1)};
    auto good = encodeListing(t);
    // Checks every third prefix length.
    for (std::size_t n = 0; n < good.size(); n += 3) {
        EXPECT_FALSE(decodeAppTableListing(std::span(good.data(), n))) << n;
    }
    auto badFlag = good;
    // The first 32-bit word is overwritten with all ones, which the decoder must refuse.
    be::put32(&badFlag[0], 0xFFFFFFFF);
    EXPECT_FALSE(decodeAppTableListing(badFlag));
    auto trailing = good;
    trailing.push_back(0);
    EXPECT_FALSE(decodeAppTableListing(trailing));
    // A stream four bytes longer than kMaxListingBytes must be refused.
    EXPECT_FALSE(decodeAppTableListing(std::vector<uint8_t>(kMaxListingBytes + 4, 0)));
}

}  // namespace
}  // namespace brs
