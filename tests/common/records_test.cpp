/*
 * Checks the byte layout of the fixed-size records. Each encodes to a set size, with numbers most
 * significant byte first and every field at a fixed offset, and decoding refuses buffers of any
 * other size. Text fields are bounded copies: a value that fills the field has no terminator,
 * longer input is cut off, and unused bytes are zero. Round trips at extreme values must give back
 * equal records and identical bytes. The text helpers for ports and addresses, and the log records
 * built from an event, are checked too.
 */
#include "records/records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/byteorder.h"
#include "records/codes.h"

namespace brs {
namespace {

// A TCP inbound allow rule with both addresses all ones and both port pairs set to kAllPorts. The
// fields it leaves alone are expected to encode as zero in the next test.
rule_entry allPortsTcpInputAllow() {
    rule_entry r;
    r.flags = RULE_TCP | RULE_IN | RULE_ALLOW;
    r.src_addr = 0xFFFFFFFF;
    r.dst_addr = 0xFFFFFFFF;
    r.src_port = kAllPorts;
    r.dst_port = kAllPorts;
    return r;
}

TEST(RuleEntry, AllPortsTcpInputAllowHasOnlyItsFieldsSet) {
    auto bytes = encodeRecord(allPortsTcpInputAllow());
    // A rule_entry is 172 bytes. The expected buffer is zero except for the flags word 0x124 at 0,
    // the two port pairs at 120 to 127 (0 and 65535 each) and the two addresses at 156 and 160.
    ASSERT_EQ(bytes.size(), 172u);
    std::vector<uint8_t> expected(172, 0);
    be::put32(&expected[0], 0x124);
    be::put16(&expected[120], 0);
    be::put16(&expected[122], 65535);
    be::put16(&expected[124], 0);
    be::put16(&expected[126], 65535);
    be::put32(&expected[156], 0xFFFFFFFF);
    be::put32(&expected[160], 0xFFFFFFFF);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), expected);
}

TEST(RuleEntry, FullWidthCommentHasNoTerminatorAndReadsBackWhole) {
    rule_entry r = allPortsTcpInputAllow();
    std::string comment(100, 'c');
    comment[99] = 'Z';
    // The comment field is 100 bytes from offset 20. The added "overflow" goes past it and is
    // dropped, so the last stored byte is the 'Z' at 20 + 99.
    r.comment.set(comment + "overflow");
    auto bytes = encodeRecord(r);
    EXPECT_EQ(bytes[20 + 99], 'Z');
    // Byte 120 is the start of the source port pair, still 0, so nothing from the comment spilled
    // over.
    EXPECT_EQ(bytes[120], 0);  // the next field starts right after
    auto back = decodeRecord<rule_entry>(bytes);
    ASSERT_TRUE(back);
    // Reading back stops at the field's width rather than at a terminator, giving all 100
    // characters.
    EXPECT_EQ(back->comment.str(), comment);
    EXPECT_EQ(back->comment.str().size(), 100u);
}

TEST(RuleEntry, InterfaceFieldsSitAtTheirOffsets) {
    rule_entry r = allPortsTcpInputAllow();
    r.flags |= RULE_IFACE;
    r.interface_name.set("en");
    r.unit = 1;
    r.expires = 0x01020304;
    auto bytes = encodeRecord(r);
    // The unit is at 128, the name starts at 130 and has a zero after "en" because it is shorter
    // than its field, and expires is at 148.
    EXPECT_EQ(be::get16(&bytes[128]), 1);
    EXPECT_EQ(bytes[130], 'e');
    EXPECT_EQ(bytes[131], 'n');
    EXPECT_EQ(bytes[132], 0);
    EXPECT_EQ(be::get32(&bytes[148]), 0x01020304u);
}

TEST(MessageEntry, FieldsSitAtTheirOffsetsBigEndian) {
    brisel_message_entry e;
    e.flags = EVT_ASK | EVT_ALERT | EVT_TCP;
    e.uid = 501;
    e.tcp_flags = TCP_FLAG_SYN;
    e.unit = 3;
    e.src_port = {51000, 0};
    e.dst_port = {22, 0};
    e.src_addr = 0x0A000005;
    e.dst_addr = 0x0A000001;
    e.interface_name.set("en");
    e.timestamp = {1700000000u, -5};
    e.app_path.set("/usr/bin/ssh");
    auto bytes = encodeRecord(e);
    // A message entry is 1092 bytes. Each field is spot-checked at its offset: flags 0, uid 4,
    // unit 12, source port 18, destination port 22, source address 28, interface name 36,
    // timestamp 52 and 56, path 60. Bytes 26 and 27 are expected to be zero.
    ASSERT_EQ(bytes.size(), 1092u);
    EXPECT_EQ(be::getI32(&bytes[0]), EVT_ASK | EVT_ALERT | EVT_TCP);
    EXPECT_EQ(be::get32(&bytes[4]), 501u);
    EXPECT_EQ(be::get16(&bytes[12]), 3);
    EXPECT_EQ(be::get16(&bytes[18]), 51000);
    EXPECT_EQ(be::get16(&bytes[22]), 22);
    EXPECT_EQ(be::get32(&bytes[28]), 0x0A000005u);
    EXPECT_EQ(bytes[36], 'e');
    EXPECT_EQ(be::get32(&bytes[52]), 1700000000u);
    EXPECT_EQ(be::getI32(&bytes[56]), -5);
    EXPECT_EQ(bytes[60], '/');
    EXPECT_EQ(bytes[26], 0);
    EXPECT_EQ(bytes[27], 0);
}

TEST(AppRuleEntry, AllUsersAndOneUser) {
    app_rule_entry all;
    all.app_path.set("/usr/bin/curl");
    all.flags = APP_ALLOW | APP_ALL_USERS;
    all.uid = -1;
    all.addr = 0xFFFFFFFF;
    auto bytes = encodeRecord(all);
    // An app rule is 1052 bytes, with flags at 1028, uid at 1032 and address at 1040, after the
    // 1024-byte path.
    ASSERT_EQ(bytes.size(), 1052u);
    EXPECT_EQ(be::getI32(&bytes[1028]), APP_ALLOW | APP_ALL_USERS);
    EXPECT_EQ(be::getI32(&bytes[1032]), -1);
    EXPECT_EQ(be::get32(&bytes[1040]), 0xFFFFFFFFu);

    app_rule_entry one = all;
    // one starts as a copy of all and changes only flags and uid, so APP_ALL_USERS must be absent
    // after the round trip.
    one.flags = APP_DENY;
    one.uid = 501;
    auto back = decodeRecord<app_rule_entry>(encodeRecord(one));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->uid, 501);
    EXPECT_FALSE(back->flags & APP_ALL_USERS);
}

TEST(FloodPacket, LayoutAndPadding) {
    brisel_flood_packet p;
    p.ip = 0xC0A80001;
    p.dst_port = 80;
    p.protocol = 3;
    // Sixteen characters fill the interface field at 7 to 22, so byte 23 is zero padding; the unit
    // follows at 24 and the date at 28.
    p.interface_name.set("0123456789abcdef");  // full width, no terminator
    p.unit = 2;
    p.date = -1;
    auto bytes = encodeRecord(p);
    ASSERT_EQ(bytes.size(), 32u);
    EXPECT_EQ(bytes[6], 3);
    EXPECT_EQ(bytes[7], '0');
    EXPECT_EQ(bytes[22], 'f');
    EXPECT_EQ(bytes[23], 0);
    EXPECT_EQ(be::get16(&bytes[24]), 2);
    EXPECT_EQ(be::getI32(&bytes[28]), -1);
}

// Every record survives encode then decode with every field at an extreme.
template <typename Record>
void expectRoundTrip(const Record& r) {
    // Besides equality, encoding the decoded record again must give the same bytes, so decoding
    // neither changes nor drops a field.
    auto bytes = encodeRecord(r);
    auto back = decodeRecord<Record>(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, r);
    EXPECT_EQ(encodeRecord(*back), bytes);
}

TEST(Records, RoundTripAtExtremes) {
    brisel_message_entry e;
    // Signed fields are at their minimum or -1, unsigned ones at all ones, and text fields at full
    // width.
    e.flags = -1;
    e.uid = 0xFFFFFFFF;
    e.tcp_flags = INT32_MIN;
    e.unit = e.src_mask = e.dst_mask = 0xFFFF;
    e.src_port = {1, 65535};
    e.dst_port = {65535, 1};
    e.src_addr = 0x80000001;
    e.dst_addr = 0x7FFFFFFE;
    e.interface_name.set(std::string(16, 'x'));
    e.timestamp = {0xFFFFFFFF, INT32_MIN};
    e.app_path.set(std::string(1024, 'p'));
    e.next = e.prev = 7;
    expectRoundTrip(e);

    rule_entry r = allPortsTcpInputAllow();
    // Fields that other tests never set also get non-default values, so the round trip covers them
    // too.
    r.hits = r.private1 = r.private2 = 0xDEADBEEF;
    r.src_mask = 32;
    r.dst_mask = 0;
    r.comment.set(std::string(100, 'c'));
    r.interface_name.set(std::string(16, 'i'));
    r.expires = r.reserved = 0xFFFFFFFF;
    expectRoundTrip(r);

    app_rule_entry a;
    a.file_id = 0xFFFFFFFF;
    a.app_path.set(std::string(1024, 'a'));
    a.flags = INT32_MIN;
    a.uid = -1;
    a.mask = 32;
    a.addr = 1;
    expectRoundTrip(a);

    brisel_flood_packet f;
    f.ip = 0xFFFFFFFF;
    f.dst_port = 65535;
    f.protocol = 255;
    f.unit = 65535;
    f.date = INT32_MIN;
    expectRoundTrip(f);
}

TEST(Records, BuffersOfAnotherSizeAreRefused) {
    // Only exactly 172 bytes decode as a rule_entry. Sizes one byte off either way, and the sizes
    // of other records, give nullopt.
    for (std::size_t size : {0u, 1u, 171u, 173u, 1052u, 1092u}) {
        std::vector<uint8_t> buf(size, 0xAB);
        EXPECT_EQ(decodeRecord<rule_entry>(buf).has_value(), size == 172u) << size;
    }
    // Each other record type likewise refuses a buffer one byte short or one byte long.
    EXPECT_FALSE(decodeRecord<brisel_message_entry>(std::vector<uint8_t>(1091)));
    EXPECT_FALSE(decodeRecord<app_rule_entry>(std::vector<uint8_t>(1053)));
    EXPECT_FALSE(decodeRecord<brisel_flood_packet>(std::vector<uint8_t>(31)));
}

TEST(TextField, BoundedCopyClearsTheRest) {
    TextField<8> t;
    // The shorter second value must zero the bytes the first one left, not just end with a
    // terminator.
    t.set("abcdefgh");
    t.set("ab");
    EXPECT_EQ(t.str(), "ab");
    EXPECT_EQ(t.bytes[2], 0);
    EXPECT_EQ(t.bytes[7], 0);
}

TEST(PortPairText, ShowsSingleAllAndRange) {
    // A second value of 0 means a single port. 0 to 65535 prints as "all", and any other pair
    // prints as a range even when both ends are equal, so {22, 22} is "22-22".
    struct Case {
        port_pair ports;
        const char* text;
    } cases[] = {
        {{22, 0}, "22"}, {{0, 0}, "0"}, {{0, 65535}, "all"},
        {{1000, 2000}, "1000-2000"}, {{22, 22}, "22-22"}, {{65535, 0}, "65535"},
    };
    for (const auto& c : cases) EXPECT_EQ(portPairText(c.ports), c.text);
}

TEST(AddressText, MostSignificantByteFirst) {
    // For example, 0x0A000001 prints its top byte 0x0A first, giving 10.0.0.1.
    EXPECT_EQ(addressText(0x0A000001), "10.0.0.1");
    EXPECT_EQ(addressText(0xFFFFFFFF), "255.255.255.255");
    EXPECT_EQ(addressText(0), "0.0.0.0");
}

}  // namespace
}  // namespace brs

namespace brs {
namespace {

TEST(LogRecords, FromEventAndRoundTrip) {
    brisel_message_entry e;
    e.flags = EVT_LOG | EVT_ICMP | EVT_STEALTH;
    e.unit = 0xFFFF;
    e.src_port = {8, 9};
    e.dst_port = {8, 9};
    e.src_addr = 1;
    e.dst_addr = 2;
    // 0x80000000 is above INT32_MAX, so it must come back as INT32_MIN in the packet record's
    // signed date.
    e.timestamp = {0x80000000u, 0};
    e.uid = 77;
    e.app_path.set(std::string(1024, 'q'));
    // The packet record keeps only the first value of each port pair, 8, and the unit unchanged.
    auto p = packetLogRecordFrom(e);
    EXPECT_EQ(p.unit, 0xFFFFu);
    EXPECT_EQ(p.src_port, 8);
    EXPECT_EQ(p.dst_port, 8);
    EXPECT_EQ(p.date, INT32_MIN);  // readers take the date as signed
    auto pb = encodeRecord(p);
    EXPECT_EQ(decodeRecord<packet_log_record>(pb), p);
    // The app record takes the event's destination address, 2, as its remote address. It is 1040
    // bytes, and its last byte is the path's last 'q', so the full 1024-byte path ends the record.
    auto a = appLogRecordFrom(e);
    EXPECT_EQ(a.remote_addr, 2u);
    auto ab = encodeRecord(a);
    EXPECT_EQ(ab.size(), 1040u);
    EXPECT_EQ(ab[1039], 'q');
    EXPECT_EQ(decodeRecord<app_log_record>(ab), a);
}

}  // namespace
}  // namespace brs
