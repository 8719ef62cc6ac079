/*
 * Checks the rule sheet's notation functions against tables of texts and records: address texts
 * with their stored mask and address, port field pairs with the field a fault is blamed on, device
 * titles split into family and unit, and comment texts cut to fit their field. Each accepted case
 * is turned back into text and must match the expected canonical form. Each refused case must
 * leave its output variables holding their sentinel values. A seeded random test then generates
 * canonical address texts and port pairs and checks that text, record and text agree in both
 * directions.
 */
#include "notation/rulenotation.h"

#include <gtest/gtest.h>

#include <random>

#include "real_interface_names.h"

namespace brs {
namespace {

// Packs four octets into one host-order word with the first octet highest, so ip(10, 0, 0, 1) is
// 0x0A000001.
constexpr uint32_t ip(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return (a << 24) | (b << 16) | (c << 8) | d;
}

// Default words; the tables below expect them to read and show "any" for every address and "all"
// for the full port range.
const NotationWords kWords;

struct AddressCase {
    const char* text;
    uint16_t mask;
    uint32_t address;
    const char* shown;  // the text the stored pair shows
};

TEST(RuleNotation, AddressTextsAreStoredAndShownBack) {
    const AddressCase cases[] = {
        {"any", 0, 0xFFFFFFFF, "any"},
        {"x.x.x.x", 0, 0xFFFFFFFF, "any"},
        {"10.x.x.x", 8, ip(10, 255, 255, 255), "10.x.x.x"},
        {"10.0.0.0/8", 8, ip(10, 0, 0, 0), "10.x.x.x"},
        {"172.16.x.x", 16, ip(172, 16, 255, 255), "172.16.x.x"},
        {"192.168.1.x", 24, ip(192, 168, 1, 255), "192.168.1.x"},
        {"192.168.1.5/24", 24, ip(192, 168, 1, 5), "192.168.1.x"},
        {"192.168.1.5/20", 20, ip(192, 168, 1, 5), "192.168.1.5/20"},
        {"192.168.1.5", 32, ip(192, 168, 1, 5), "192.168.1.5"},
        {"1.2.3.4/32", 32, ip(1, 2, 3, 4), "1.2.3.4"},
        {"1.2.3.4/0", 0, ip(1, 2, 3, 4), "any"},
        {"0.0.0.0", 32, 0, "0.0.0.0"},
        {"255.255.255.255", 32, 0xFFFFFFFF, "255.255.255.255"},
        // Leading zeros are decimal, as the check read them (not octal 8.0.0.1).
        {"010.0.0.1", 32, ip(10, 0, 0, 1), "10.0.0.1"},
        {"1.2.3.010/08", 8, ip(1, 2, 3, 10), "1.x.x.x"},
    };
    for (const AddressCase& c : cases) {
        SCOPED_TRACE(c.text);
        // Sentinels: if the parser left a field unwritten, the comparison below would fail.
        uint16_t mask = 99;
        uint32_t address = 99;
        ASSERT_TRUE(createMaskAndIPFromString(mask, address, QString::fromLatin1(c.text), kWords));
        EXPECT_EQ(mask, c.mask);
        EXPECT_EQ(address, c.address);
        EXPECT_EQ(createStringFromIPAndMask(mask, address, kWords), QString::fromLatin1(c.shown));
        EXPECT_TRUE(isAcceptableIPAddress(QString::fromLatin1(c.text), kWords));
    }
}

// Refusals cover missing or extra octets, an x before a number, octets over 255, bad or missing
// prefix lengths, a slash after an x octet, stray spaces and signs, and the any word in another
// case.
TEST(RuleNotation, TextsOutsideTheNotationAreRefusedAndChangeNothing) {
    const char* refused[] = {
        "",          "1.x.3.4",  "x.2.3.4",    "1.2.x.4",   "1.2.3",       "1.2.3.4.5",
        "256.1.1.1", "1.2.3.4/", "1.2.3.4/33", "1.2.3.x/8", "1.2.3.4/1/2", "1..3.4",
        "a.b.c.d",   "1.2.3.4 ", "-1.2.3.4",   "ANY",       "1.2.3.4/x",   "99999999999.1.1.1",
    };
    for (const char* text : refused) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(isAcceptableIPAddress(QString::fromLatin1(text), kWords));
        uint16_t mask = 7;
        uint32_t address = 7;
        EXPECT_FALSE(createMaskAndIPFromString(mask, address, QString::fromLatin1(text), kWords));
        EXPECT_EQ(mask, 7);
        EXPECT_EQ(address, 7u);
    }
}

// Only the configured word counts: with any set to "alle", the English "any" is refused rather
// than kept as a fallback.
TEST(RuleNotation, LocalizedAnyWordIsReadAndShown) {
    NotationWords german;
    german.any = QStringLiteral("alle");
    uint16_t mask = 5;
    uint32_t address = 0;
    ASSERT_TRUE(createMaskAndIPFromString(mask, address, QStringLiteral("alle"), german));
    EXPECT_EQ(mask, 0);
    EXPECT_EQ(createStringFromIPAndMask(0, address, german), QStringLiteral("alle"));
    EXPECT_FALSE(isAcceptableIPAddress(QStringLiteral("any"), german));
}

// fault names the field the sheet blames; stored and shown are read only when fault is None.
struct PortCase {
    const char* first;
    const char* second;
    PortFieldFault fault;
    port_pair stored;   // when accepted
    const char* shown;  // when accepted
};

// An empty first field stores port 0, and "all" ignores whatever the second field holds. A second
// field equal to or below the first is blamed on the first field, and a number over 65535 is
// blamed on the field it sits in.
TEST(RuleNotation, PortFieldsAreCheckedStoredAndShownBack) {
    using F = PortFieldFault;
    const PortCase cases[] = {
        {"80", "", F::None, {80, 80}, "80"},
        {"1024", "2048", F::None, {1024, 2048}, "1024-2048"},
        {"all", "", F::None, {0, 65535}, "all"},
        {"all", "99999", F::None, {0, 65535}, "all"},  // the second field is ignored
        {"0", "65535", F::None, {0, 65535}, "all"},
        {"0", "", F::None, {0, 0}, "0"},
        {"", "", F::None, {0, 0}, "0"},
        {"65535", "", F::None, {65535, 65535}, "65535"},
        {"80", "80", F::First, {}, nullptr},  // the end must be greater
        {"90", "80", F::First, {}, nullptr},
        {"65536", "", F::First, {}, nullptr},
        {"1", "65536", F::Second, {}, nullptr},
        {"99999999999", "1", F::First, {}, nullptr},
        {"8a", "", F::First, {}, nullptr},
        {"1", "9a", F::Second, {}, nullptr},
        {"ALL", "", F::First, {}, nullptr},
    };
    for (const PortCase& c : cases) {
        SCOPED_TRACE(std::string(c.first) + "|" + c.second);
        const QString first = QString::fromLatin1(c.first), second = QString::fromLatin1(c.second);
        EXPECT_EQ(checkPortTexts(first, second, kWords), c.fault);
        // Starts at 7-7 so a refused pair can be seen to leave the stored ports untouched.
        port_pair ports{7, 7};
        EXPECT_EQ(insertPortValuesFromString(ports, first, second, kWords), c.fault == F::None);
        if (c.fault != F::None) {
            EXPECT_EQ(ports, (port_pair{7, 7}));
            continue;
        }
        EXPECT_EQ(ports, c.stored);
        EXPECT_EQ(convertPortRangeToString(ports, kWords), QString::fromLatin1(c.shown));
    }
}

// The inverse of the field reader: the full range gives the all word with an empty second field, a
// single port gives only a first field, and a range gives both numbers.
TEST(RuleNotation, PortPairsGiveTheSheetsFieldTexts) {
    EXPECT_EQ(portFieldTextsFromPair(kAllPorts, kWords), (PortFieldTexts{"all", ""}));
    EXPECT_EQ(portFieldTextsFromPair({22, 22}, kWords), (PortFieldTexts{"22", ""}));
    EXPECT_EQ(portFieldTextsFromPair({0, 18}, kWords), (PortFieldTexts{"0", "18"}));
}

// The device name sits in parentheses at the title's end, and only its final run of digits becomes
// the unit: wlp0s20f3 splits into wlp0s20f and 3, and eth12 into eth and 12.
TEST(RuleNotation, DeviceTitlesFillTheInterfaceFieldsSplitAtTrailingDigits) {
    const DeviceList devices = {{"enp3s0", "Intel; I219 (enp3s0)"},
                                {"eth12", "Realtek (eth12)"},
                                {"lo0", "Loopback (lo0)"},
                                {"wlp0s20f3", "Wireless (wlp0s20f3)"}};
    struct {
        const char* title;
        const char* family;
        uint16_t unit;
    } cases[] = {{"Intel; I219 (enp3s0)", "enp3s", 0},
                 {"Realtek (eth12)", "eth", 12},
                 {"Loopback (lo0)", "lo", 0},
                 {"Wireless (wlp0s20f3)", "wlp0s20f", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        rule_entry rule;
        ASSERT_TRUE(insertDeviceValuesFromString(rule.interface_name, rule.unit,
                                                 QString::fromUtf8(c.title), devices));
        EXPECT_EQ(rule.interface_name.str(), c.family);
        EXPECT_EQ(rule.unit, c.unit);
        // The stored pair finds its own row again.
        EXPECT_EQ(devices[findIndexOfDevice(c.family, c.unit, devices)].description, c.title);
    }
    // The machine's real names: the pane stores what the driver reads from
    // a packet of that device (no family cut short, no unit cut to 16 bits).
    DeviceList real;
    for (const test::RealInterfaceName& c : test::kRealInterfaceNames)
        real.push_back({c.name, std::string("Vendor; Model (") + c.name + ")"});
    for (const test::RealInterfaceName& c : test::kRealInterfaceNames) {
        SCOPED_TRACE(c.name);
        rule_entry stored;
        ASSERT_TRUE(insertDeviceValuesFromString(
            stored.interface_name, stored.unit,
            QString::fromStdString(std::string("Vendor; Model (") + c.name + ")"), real));
        EXPECT_EQ(stored.interface_name.str(), c.family);
        EXPECT_EQ(stored.unit, c.unit);
        EXPECT_EQ(real[findIndexOfDevice(c.family, c.unit, real)].name, c.name);
    }
    rule_entry rule;
    rule.interface_name.set("ppp");
    rule.unit = 4;
    // A title absent from the list is refused and leaves the stored family and unit as they were.
    EXPECT_FALSE(insertDeviceValuesFromString(rule.interface_name, rule.unit,
                                              QStringLiteral("Gone (tun0)"), devices));
    EXPECT_EQ(rule.interface_name.str(), "ppp");
    EXPECT_EQ(rule.unit, 4);
    // A pair with no matching row gives index 0, the first row.
    EXPECT_EQ(findIndexOfDevice("tun", 0, devices), 0);
}

// At most 100 bytes of UTF-8 are kept, and a character that would cross that limit is dropped
// whole rather than split.
TEST(RuleNotation, CommentsAreCutAtACharacterWithinTheField) {
    rule_entry rule;
    setCommentText(rule.comment, QStringLiteral("web server"));
    EXPECT_EQ(commentText(rule.comment), QStringLiteral("web server"));
    // 33 three-byte characters: 99 bytes fit, the 34th would split.
    const QString wide = QString(34, QChar(0x20AC));
    setCommentText(rule.comment, wide);
    EXPECT_EQ(commentText(rule.comment), QString(33, QChar(0x20AC)));
    setCommentText(rule.comment, QString(120, QLatin1Char('a')));
    EXPECT_EQ(commentText(rule.comment), QString(100, QLatin1Char('a')));
}

// Every canonical text comes back unchanged through the record, and every
// record made from a text comes back unchanged through its text.
TEST(RuleNotation, GeneratedRulesRoundTripThroughTheirTexts) {
    // Fixed seed, so a failing text is the same on every run.
    std::mt19937 random(17);
    auto octet = [&] { return QString::number(random() % 256); };
    for (int i = 0; i < 5000; ++i) {
        QString text;
        // Each shape is canonical. Octets from QString::number have no leading zeros, and the
        // slash form never gets a prefix that would show as x octets or as a bare address.
        switch (random() % 6) {
            case 0:
                text = QStringLiteral("any");
                break;
            case 1:
                text = octet() + QStringLiteral(".x.x.x");
                break;
            case 2:
                text = octet() + u'.' + octet() + QStringLiteral(".x.x");
                break;
            case 3:
                text = octet() + u'.' + octet() + u'.' + octet() + QStringLiteral(".x");
                break;
            case 4:
                text = octet() + u'.' + octet() + u'.' + octet() + u'.' + octet();
                break;
            default: {
                // This gives 1 to 31 bits. 8, 16 and 24 become 9, 17 and 25, since whole octets
                // show as x forms, and 0 or 32 would show as any or as a bare address.
                uint32_t bits = 1 + random() % 31;
                if (bits % 8 == 0) ++bits;
                text = octet() + u'.' + octet() + u'.' + octet() + u'.' + octet() + u'/' +
                       QString::number(bits);
            }
        }
        SCOPED_TRACE(text.toStdString());
        rule_entry rule;
        ASSERT_TRUE(createMaskAndIPFromString(rule.src_mask, rule.src_addr, text, kWords));
        const QString shown = createStringFromIPAndMask(rule.src_mask, rule.src_addr, kWords);
        EXPECT_EQ(shown, text);
        rule_entry again;
        ASSERT_TRUE(createMaskAndIPFromString(again.src_mask, again.src_addr, shown, kWords));
        EXPECT_EQ(again.src_mask, rule.src_mask);
        EXPECT_EQ(again.src_addr, rule.src_addr);

        // Half the pairs are a single port. In the rest, high lies between low and 65535, since
        // low + random() % (65536 - low) tops out at 65535.
        const uint16_t low = static_cast<uint16_t>(random() % 65536);
        const uint16_t high =
            static_cast<uint16_t>(random() % 2 ? low : low + random() % (65536 - low));
        const port_pair ports{low, high};
        const PortFieldTexts fields = portFieldTextsFromPair(ports, kWords);
        port_pair read{};
        ASSERT_TRUE(insertPortValuesFromString(read, fields.first, fields.second, kWords));
        EXPECT_EQ(read, ports);
    }
}

}  // namespace
}  // namespace brs
