// Rules and application rules as one line of text: every line the
// notation writes reads back as the same record, and the sheet's checks
// hold for lines typed by hand.
#include <gtest/gtest.h>

#include "notation/ruleline.h"
#include "records/codes.h"

namespace brs {
namespace {

// Each line must parse (the assertion prints the parser's error if it does not), and ruleLineText
// of the record must give back the same line byte for byte. The writer and the reader therefore
// agree on word order, spacing, optional words, the date format and quoting.
TEST(RuleLineTest, LinesReadBackAsTheSameRule) {
    const char* lines[] = {
        "allow tcp in from 10.0.0.0/8 port all to any port 22 log keep-state device eth0 until "
        "2027-01-31T12:00Z comment 'ssh from the office'",
        "ask tcp in from any port all to any port 8000-8080 alert",
        "deny udp out from 192.168.1.x port 53 to 10.x.x.x port 1024-65535 device enp3s0",
        "allow icmp in from any type 8 to 172.16.x.x",
        "deny icmp out from 1.2.3.4 type 3-5 to any log",
        // An address whose host part is not the notation's wildcard form.
        "deny tcp out from 10.1.2.3/16 port 0 to 0.0.0.0/0 port 443",
        "allow tcp in from any port all to any port 80 until 2030-06-01T08:30:15Z comment 'it\\'s a \\\\ test'",
    };
    for (const char* line : lines) {
        auto parsed = parseRuleLine(QString::fromUtf8(line));
        ASSERT_TRUE(parsed.record) << line << ": " << parsed.error.toStdString();
        EXPECT_EQ(ruleLineText(*parsed.record).toStdString(), line);
    }
}

// Checks how the parser fills a rule_entry from the first line of the round-trip test.
TEST(RuleLineTest, FieldsOfTheExampleRule) {
    auto parsed = parseRuleLine(QStringLiteral(
        "allow tcp in from 10.0.0.0/8 port all to any port 22 log keep-state device eth0 until 2027-01-31T12:00Z "
        "comment 'ssh from the office'"));
    ASSERT_TRUE(parsed.record);
    const rule_entry& r = *parsed.record;
    // The verbs, protocol, direction and options become OR-ed flag bits, and writing a device adds
    // RULE_IFACE.
    EXPECT_EQ(r.flags, RULE_ALLOW | RULE_TCP | RULE_IN | RULE_LOG | RULE_KEEP_STATE | RULE_IFACE);
    EXPECT_EQ(r.src_mask, 8);
    EXPECT_EQ(r.src_addr, 0x0A000000u);
    EXPECT_EQ(r.dst_mask, 0);
    EXPECT_EQ(r.src_port, kAllPorts);
    // A single port is stored as a pair whose two ends are equal, here 22 to 22, while "port all"
    // gives kAllPorts.
    EXPECT_EQ(r.dst_port, (port_pair{22, 22}));
    // "eth0" is split into the name "eth" and the unit 0 taken from the trailing digit.
    EXPECT_EQ(r.interface_name.str(), "eth");
    EXPECT_EQ(r.unit, 0);
    // The until time is stored as seconds since the Unix epoch in UTC. 2027-01-01 is 1798761600,
    // plus 30 days and 12 hours gives 1801396800.
    EXPECT_EQ(r.expires, 1801396800u);
    EXPECT_EQ(r.comment.str(), "ssh from the office");
    // Ask rules are deny rules that ask, as the sheet makes them.
    auto ask = parseRuleLine(QStringLiteral("ask tcp in from any to any"));
    ASSERT_TRUE(ask.record);
    EXPECT_EQ(ask.record->flags, RULE_ASK | RULE_DENY | RULE_TCP | RULE_IN);
}

TEST(RuleLineTest, LinesOutsideTheNotationAreRefused) {
    struct Case {
        const char* line;
        const char* error;
    } cases[] = {
        {"", "a rule begins with allow, deny or ask"},
        {"allow sctp in from any to any", "the protocol is tcp, udp or icmp"},
        {"allow tcp in to any", "expected \"from\""},
        {"allow tcp in from any", "expected \"to\""},
        {"allow tcp in from 1.2.x.4 to any", "Bad IP address."},
        {"allow tcp in from 1.2.3.4/33 to any", "Bad IP address."},
        {"allow tcp in from any port 65536 to any", "Bad port number."},
        {"allow tcp in from any port 80-80 to any", "Bad port number."},
        {"allow tcp in from any port -5 to any", "Bad port number."},
        {"allow icmp in from any type 300000 to any", "Bad ICMP type."},
        {"allow tcp out from any to any keep-state", "only incoming allow rules keep state"},
        {"ask tcp out from any to any", "only incoming TCP rules can ask"},
        {"allow tcp in from any to any device", "missing interface name"},
        {"allow tcp in from any to any device averyveryverylongname0", "bad interface name"},
        {"allow tcp in from any to any until tomorrow", "bad date"},
        {"allow tcp in from any to any until 2001-01-01T00:00Z", "Expiration date has passed."},
        {"allow tcp in from any to any colour red", "unknown word \"colour\""},
        {"allow tcp in from any to any comment 'unfinished", "unterminated quoted text"},
    };
    for (const Case& c : cases) {
        // The second argument is the time an expiry is compared with. Fixing it at 1700000000
        // makes the 2001 date always past, whatever the clock says. Errors are matched by
        // substring, so a message may carry more text. The cases also show that a range with equal
        // ends such as 80-80 is refused.
        auto parsed = parseRuleLine(QString::fromUtf8(c.line), 1700000000);
        EXPECT_FALSE(parsed.record) << c.line;
        EXPECT_TRUE(parsed.error.contains(QString::fromUtf8(c.error))) << c.line << ": " << parsed.error.toStdString();
    }
    // A comment is never cut short in the record.
    const QString longComment = QStringLiteral("allow tcp in from any to any comment '%1'").arg(QString(101, u'a'));
    EXPECT_FALSE(parseRuleLine(longComment).record);
    EXPECT_TRUE(parseRuleLine(QStringLiteral("allow tcp in from any to any comment '%1'").arg(QString(100, u'a'))).record);
}

// Application rules round-trip the same way, and the writer puts the path in quotes even when it
// has no spaces.
TEST(RuleLineTest, ApplicationRuleLines) {
    const char* lines[] = {
        "allow '/usr/bin/curl' to any",
        "deny '/opt/My App/bin/app' user 1000 to 10.x.x.x log alert",
    };
    for (const char* line : lines) {
        auto parsed = parseAppRuleLine(QString::fromUtf8(line));
        ASSERT_TRUE(parsed.record) << line << ": " << parsed.error.toStdString();
        EXPECT_EQ(appRuleLineText(*parsed.record).toStdString(), line);
    }
    // With no user and no destination, the rule covers every user: APP_ALL_USERS is set and uid
    // holds -1.
    auto all = parseAppRuleLine(QStringLiteral("allow /usr/bin/curl"));
    ASSERT_TRUE(all.record);
    EXPECT_EQ(all.record->flags, APP_ALLOW | APP_ALL_USERS);
    EXPECT_EQ(all.record->uid, -1);
    // Refused in turn: a path that is not absolute, an unknown verb, an incomplete address and a
    // user name that does not resolve.
    for (const char* bad : {"allow curl", "permit /usr/bin/curl", "deny /bin/x to 1.2.3", "deny /bin/x user nosuchuser"})
        EXPECT_FALSE(parseAppRuleLine(QString::fromUtf8(bad)).record) << bad;
}

}  // namespace
}  // namespace brs
