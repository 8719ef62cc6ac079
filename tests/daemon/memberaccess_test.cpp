// The daemon's access table and its decisions, without a bus: every member
// of the daemon's protocols has a line, and each class of caller gets what
// its line says. Callers are placed by the test root's account database and
// settings file, as the daemon places them.
#include <gtest/gtest.h>

#include <QtDBus/QDBusConnection>

#include <set>
#include <string>

#include "brsdaemonpnsprotocol_adaptor.h"
#include "brsdaemonprotocol_adaptor.h"
#include "brsdaemonstatusprotocol_adaptor.h"
#include "callbackowners.h"
#include "hvprotocol.h"
#include "log_listener.h"
#include "memberaccess.h"
#include "paths.h"
#include "records/askanswers.h"
#include "records/codes.h"
#include "settings.h"
#include "syslogger.h"
#include "temp_root.h"

namespace brs::daemon {
namespace {

using test::TempRoot;

// Passed to CallerClasses as the daemon's uid; root has this uid in the passwd file written in
// SetUp.
constexpr uint32_t kDaemonUid = 0;
constexpr uint32_t kAlice = 1501;  // authorized
constexpr uint32_t kBob = 1502;    // alert user
constexpr uint32_t kCarol = 1503;  // status user
constexpr uint32_t kDave = 1504;   // none of them
// A uid with no line in the passwd file.
constexpr uint32_t kNoAccount = 4242;

// The members of these three adaptors make up the set the access table has to cover.
std::vector<const QMetaObject*> daemonProtocols() {
    return {&BRSDaemonProtocolAdaptor::staticMetaObject,
            &BRSDaemonStatusProtocolAdaptor::staticMetaObject,
            &BRSDaemonPNSProtocolAdaptor::staticMetaObject};
}

// Checks coverage both ways: every protocol method must have a rule, and every table line must
// name one of the collected members. A line counts as duplicate when inserting it into the set
// returns false.
TEST(MemberAccessTable, EveryProtocolMemberHasOneLineAndEveryLineAMember) {
    std::set<QString> members;
    for (const QMetaObject* protocol : daemonProtocols()) {
        const HVProtocol table(*protocol);
        for (const HVProtocolMethod& method : table.methods()) {
            members.insert(method.member);
            EXPECT_TRUE(ruleFor(method.member).has_value())
                << qPrintable(method.member) << " has no line in the daemon's access table";
        }
    }
    std::set<QString> lines;
    for (const MemberAccess& line : daemonMemberTable()) {
        const QString member = QString::fromLatin1(line.member);
        EXPECT_TRUE(lines.insert(member).second) << line.member << " has two lines";
        EXPECT_TRUE(members.contains(member)) << line.member << " is no member of the protocols";
    }
}

// A member that changes something by its name never falls to everyone.
TEST(MemberAccessTable, MembersThatChangeThingsAreNotOpenToEveryone) {
    // Only the listed name prefixes are checked; a member with any other name may be open to
    // everyone.
    for (const MemberAccess& line : daemonMemberTable()) {
        const std::string member = line.member;
        const bool changes = member.starts_with("set") || member.starts_with("clear") ||
                             member.starts_with("replace") || member.starts_with("process") ||
                             member.starts_with("add") || member.starts_with("validate");
        if (changes) {
            EXPECT_NE(line.rule, MemberRule::Everyone) << member;
        }
    }
}

class CallerDecisions : public ::testing::Test {
protected:
    // Callers are placed by these files: four accounts plus root, root in wheel, and settings
    // naming alice as authorized, bob as alert user and carol as status user. dave has an account
    // but no role.
    void SetUp() override {
        root.writeFile(paths::kPasswdFile,
                       "root:x:0:0:root:/var/root:/bin/sh\n"
                       "alice:x:1501:100::/Users/alice:/bin/sh\n"
                       "bob:x:1502:100::/Users/bob:/bin/sh\n"
                       "carol:x:1503:100::/Users/carol:/bin/sh\n"
                       "dave:x:1504:100::/Users/dave:/bin/sh\n");
        root.writeFile(paths::kGroupFile, "wheel:x:10:root\n");
        root.makeParents(paths::kDaemonSettings);
        // The settings are written through a temporary SettingsFile; the access checks read them
        // through classes and the fixture's own SettingsFile.
        SettingsFile().save([](plist_t dict) {
            plistfile::setStringArray(dict, "authUsers", {"alice"});
            plistfile::setStringArray(dict, "alertUsers", {"bob"});
            plistfile::setStringArray(dict, "statusUsers", {"carol"});
        });
    }

    // Only the uid changes between calls; the other caller fields are fixed. The connection is
    // named but never connected.
    bool admits(uint32_t uid, const char* service, const char* member, QVariantList arguments = {}) {
        const HVCaller caller{QStringLiteral(":1.7"), uid, 77};
        const QString serviceName = QString::fromLatin1(service);
        const QString memberName = QString::fromLatin1(member);
        const QDBusConnection none(QStringLiteral("not connected"));
        return access.admits({serviceName, memberName, arguments, &caller, none});
    }

    TempRoot root;
    test::LogListener log{root.real(paths::kLogSocket)};
    SettingsFile settings;
    CallerClasses classes{settings, kDaemonUid};
    // Set per case; the default grants no real account.
    uint32_t grantedUid = kNoAccount;  // whom the authority grants the action
    SentAsks asks;
    // The authority callback grants only when the caller's uid equals grantedUid.
    DaemonAccess access{classes,
                        [this](const HVIncomingCall& call) { return call.caller->uid == grantedUid; },
                        asks};
};

// Service names the callers address; a member may be admitted on one and refused on another.
constexpr const char* kPrefs = "BRSDaemonServerForPrefs";
constexpr const char* kAlerter = "BRSDaemonServerForAlerter";
constexpr const char* kStatus = "BRSDaemonServerForStatusItem";

// The arguments of a rule add: a zeroed buffer, the add flag, and 1.
QVariantList rule(uchar add) {
    return {QByteArray(172, '\0'), QVariant::fromValue(add), QVariant::fromValue(uchar(1))};
}

TEST_F(CallerDecisions, EachClassOfCallerGetsWhatItsLineSays) {
    struct Case {
        uint32_t uid;
        const char* service;
        const char* member;
        QVariantList arguments;
        bool admitted;
    };
    const Case cases[] = {
        // Reading: everyone, also a uid without an account.
        {kDave, kPrefs, "getTCPInputRuleListing", {}, true},
        {kNoAccount, kStatus, "checkStatusUser", {QStringLiteral("dave")}, true},
        // Changes: administrators and authorized users only.
        {kDaemonUid, kPrefs, "setTCPInputDefault", {8}, true},
        {kAlice, kPrefs, "setTCPInputDefault", {8}, true},
        {kDave, kPrefs, "setTCPInputDefault", {8}, false},
        {kBob, kPrefs, "clearFirewallLog", {}, false},
        {kCarol, kPrefs, "processNewAlertUser_add", {QStringLiteral("carol"), 1}, false},
        {kNoAccount, kPrefs, "setFloodCheckStatus", {1}, false},
        // Rules: an alert user adds only answers to asks (see below), on
        // the alerter's service only; an authorized user anything.
        {kBob, kAlerter, "processRule_add_refreshPrefs", rule(1), false},
        {kBob, kAlerter, "processAppRule_add_refreshPrefs", rule(1), false},
        {kBob, kAlerter, "processRule_add_refreshPrefs", rule(0), false},
        {kAlice, kAlerter, "processRule_add_refreshPrefs", rule(1), true},
        {kBob, kPrefs, "processRule_add_refreshPrefs", rule(1), false},
        {kDave, kAlerter, "processRule_add_refreshPrefs", rule(1), false},
        {kAlice, kPrefs, "processRule_add_refreshPrefs", rule(0), true},
        // The alert application's announcements.
        {kBob, kAlerter, "alerterIsClosingNotification", {}, true},
        {kDave, kAlerter, "alerterIsClosingNotification", {}, false},
        // Filtering on and off: a status user on the status item's service.
        {kCarol, kStatus, "setFirewallActivePolicyAlerter", {1}, true},
        {kCarol, kPrefs, "setFirewallActivePolicyAlerter", {1}, false},
        {kCarol, kPrefs, "setFirewallActivePolicy", {1}, false},
        {kDave, kStatus, "setFirewallActivePolicyAlerter", {1}, false},
        // A member without a line is refused.
        {kDaemonUid, kPrefs, "notAMember", {}, false},
    };
    // A failure names the member, service and uid.
    for (const Case& c : cases) {
        EXPECT_EQ(admits(c.uid, c.service, c.member, c.arguments), c.admitted)
            << c.member << " on " << c.service << " from uid " << c.uid;
    }
}

// Only the flags and source port vary, so two asks built here differ by their source port alone.
brisel_message_entry askEvent(int32_t flags, uint16_t sourcePort) {
    brisel_message_entry e;
    e.flags = flags;
    e.unit = 1;
    e.src_addr = 0x0A000005;
    e.dst_addr = 0x0A000001;
    e.src_port = {sourcePort, 0};
    e.dst_port = {22, 0};
    e.interface_name.set("eth0");
    e.uid = 1000;
    e.app_path.set("/usr/bin/ssh");
    return e;
}

template <typename Record>
QVariantList added(const Record& record) {
    // Packs the encoded record with two flag bytes of 1, the same shape as rule().
    const auto bytes = encodeRecord(record);
    return {QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())),
            QVariant::fromValue(uchar(1)), QVariant::fromValue(uchar(1))};
}

// An alert user adds the rule its alert application builds from an ask the
// daemon sent it, once; nothing else, and not another user's answer.
TEST_F(CallerDecisions, AnAlertUserAddsOnlyTheAnswerToAnAskSentToIt) {
    const brisel_message_entry ask = askEvent(EVT_ASK | EVT_ALERT | EVT_TCP, 51000);
    const brisel_message_entry appAlert = askEvent(EVT_ALERT | EVT_APP | EVT_TCP, 51001);
    // Only these two events are remembered as sent to bob; otherAsk's event never is.
    asks.remember(kBob, ask);
    asks.remember(kBob, appAlert);
    const rule_entry answer = ruleFromAskAnswer(ask, false, 1900000000, "Added from ask alert");
    rule_entry widened = answer;
    // A zero source mask matches any source, so this rule is wider than the ask.
    widened.src_mask = 0;  // the same ask, any source
    const rule_entry otherAsk = ruleFromAskAnswer(askEvent(EVT_ASK | EVT_TCP, 40000), true, 0, "");
    const app_rule_entry reversal = appRuleFromEvent(appAlert);
    app_rule_entry anyApp = reversal;
    anyApp.app_path.set("/usr/bin/nc");

    struct Case {
        uint32_t uid;
        const char* member;
        QVariantList arguments;
        bool admitted;
        const char* what;
    };
    // Order matters: a refused case does not consume the remembered ask, while the admitted answer
    // does, so its repeat is refused. alice's rule comes last and is admitted though no ask was
    // sent to her.
    const Case cases[] = {
        {kBob, "processRule_add_refreshPrefs", added(widened), false, "a widened answer"},
        {kBob, "processRule_add_refreshPrefs", added(otherAsk), false, "the answer to no ask"},
        {kBob, "processAppRule_add_refreshPrefs", added(anyApp), false, "another application"},
        {kDave, "processRule_add_refreshPrefs", added(answer), false, "another user's answer"},
        {kBob, "processRule_add_refreshPrefs", added(answer), true, "the answer"},
        {kBob, "processRule_add_refreshPrefs", added(answer), false, "the answer again"},
        {kBob, "processAppRule_add_refreshPrefs", added(reversal), true, "the reversal"},
        {kBob, "processAppRule_add_refreshPrefs", added(reversal), false, "the reversal again"},
        {kAlice, "processRule_add_refreshPrefs", added(otherAsk), true, "an authorized user's rule"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(admits(c.uid, kAlerter, c.member, c.arguments), c.admitted) << c.what;
    }
}

// An ask remembered at start is gone exactly at start + kLifetime, so the end of the lifetime
// counts as expired.
TEST(SentAsksTest, AnAskIsForgottenAfterItsLifetimeAndBeyondTheBound) {
    SentAsks asks;
    const auto start = SentAsks::Clock::now();
    const brisel_message_entry ask = askEvent(EVT_ASK | EVT_TCP, 51000);
    const rule_entry answer = ruleFromAskAnswer(ask, true, 0, "");
    asks.remember(kBob, ask, start);
    EXPECT_FALSE(asks.takeAnswer(kBob, answer, start + SentAsks::kLifetime));

    asks.remember(kBob, ask, start);
    // kMaxPerAccount more asks on distinct UDP ports push out the first remembered one, while the
    // oldest of the new ones, port 1000, can still be answered.
    for (std::size_t i = 0; i < SentAsks::kMaxPerAccount; ++i) {
        asks.remember(kBob, askEvent(EVT_ASK | EVT_UDP, uint16_t(1000 + i)), start);
    }
    EXPECT_FALSE(asks.takeAnswer(kBob, answer, start));  // the oldest made room
    EXPECT_TRUE(asks.takeAnswer(
        kBob, ruleFromAskAnswer(askEvent(EVT_ASK | EVT_UDP, 1000), true, 0, ""), start));
}

TEST_F(CallerDecisions, AnAccountAuthorizesOnlyItselfAndOnlyWithTheAuthoritysGrant) {
    struct Case {
        uint32_t uid;
        const char* name;
        uchar add;
        uint32_t granted;
        bool admitted;
    };
    const Case cases[] = {
        {kDave, "dave", 1, kDave, true},          // own name, granted
        {kDave, "dave", 1, kNoAccount, false},    // own name, not granted
        {kDave, "alice", 1, kDave, false},        // another's name, even granted
        {kDave, "nosuchuser", 1, kDave, false},   // no account
        {kDave, "dave", 0, kNoAccount, true},     // removing itself needs no grant
        {kAlice, "dave", 0, kNoAccount, false},   // an authorized user removes only itself
        {kAlice, "dave", 1, kAlice, false},
        {kDaemonUid, "dave", 1, kNoAccount, true},  // administrators add and remove anyone
        {kDaemonUid, "alice", 0, kNoAccount, true},
    };
    for (const Case& c : cases) {
        // Set before each call so the authority callback grants exactly this case's uid.
        grantedUid = c.granted;
        EXPECT_EQ(admits(c.uid, kPrefs, "addNewAuthorizedUser_add",
                         {QString::fromLatin1(c.name), QVariant::fromValue(c.add)}),
                  c.admitted)
            << "uid " << c.uid << " naming " << c.name << " add " << int(c.add);
    }
}

// A one-way call's sender may end before the bus is asked who it was.
TEST_F(CallerDecisions, ASenderThatLeftTheBusGetsOnlyWhatEveryoneGets) {
    const QString service = QString::fromLatin1(kPrefs);
    const QDBusConnection none(QStringLiteral("not connected"));
    const QString reading = QStringLiteral("getTCPInputPolicy");
    const QString closing = QStringLiteral("alerterIsClosingNotification");
    EXPECT_TRUE(access.admits({service, reading, {}, nullptr, none}));
    // The refusal is logged with the member and the words "a sender that has left the bus".
    EXPECT_FALSE(access.admits({service, closing, {}, nullptr, none}));
    EXPECT_TRUE(log.waitForText(
        "BRSDaemon: Refused alerterIsClosingNotification from a sender that has left the bus"));
}

// Three rounds of the same three refusals leave three messages, one for each uid and member pair:
// dave's two members count apart, and bob's clearAppLog counts apart from dave's.
TEST_F(CallerDecisions, ARefusalIsLoggedOnceAMinutePerCallerAndMember) {
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(admits(kDave, kPrefs, "setTCPInputDefault", {8}));
        EXPECT_FALSE(admits(kDave, kPrefs, "clearAppLog"));
        EXPECT_FALSE(admits(kBob, kPrefs, "clearAppLog"));
    }
    // The test waits for this marker before reading the texts, then pop_back drops it from the
    // comparison.
    logMessage("-- end --");
    ASSERT_TRUE(log.waitForText("-- end --"));
    std::vector<std::string> texts = log.texts();
    texts.pop_back();
    EXPECT_EQ(texts, (std::vector<std::string>{"BRSDaemon: Refused setTCPInputDefault from uid 1504",
                                               "BRSDaemon: Refused clearAppLog from uid 1504",
                                               "BRSDaemon: Refused clearAppLog from uid 1502"}));
}

TEST_F(CallerDecisions, CallbackNamesGoOnlyToTheirUsersWithAnActiveSession) {
    // The session callback says every uid has an active session, so these cases turn on role
    // alone.
    CallbackOwners owners(classes, [](uint32_t) -> std::optional<bool> { return true; });
    struct Case {
        const char* service;
        uint32_t uid;
        bool admitted;
    };
    const Case cases[] = {
        {"BRSAlerterServerForDaemon", kBob, true},
        {"BRSAlerterFloodServer", kBob, true},
        {"BRSAlerterServerForDaemonPrefs", kDave, false},
        {"BRSAlerterServerForDaemon", kAlice, false},  // authorized, but no alert user
        {"BRSAlerterServerForDaemon", kDaemonUid, true},
        {"BRSPrefsServerForDaemonLog", kAlice, true},
        {"BRSPrefsServerForDaemonLog", kBob, false},
        {"BRSStatusItemServerForDaemonPrefs", kCarol, true},
        {"BRSStatusItemServerForDaemonPrefs", kDave, false},
        {"BRSPrefsServerForDaemon", kDave, true},  // refresh notices go to any pane
    };
    for (const Case& c : cases) {
        EXPECT_EQ(owners.admitsOwner(QString::fromLatin1(c.service), c.uid), c.admitted)
            << c.service << " owned by uid " << c.uid;
    }
    // An inactive session gets nothing; without logind sessions do not count.
    CallbackOwners inactive(classes, [](uint32_t) -> std::optional<bool> { return false; });
    // With inactive sessions bob is refused, while the daemon's uid is still admitted.
    EXPECT_FALSE(inactive.admitsOwner(QStringLiteral("BRSAlerterServerForDaemon"), kBob));
    EXPECT_TRUE(inactive.admitsOwner(QStringLiteral("BRSAlerterServerForDaemon"), kDaemonUid));
    // nullopt means no session answer, and the owner is decided by role as in the first table.
    CallbackOwners noLogind(classes, [](uint32_t) -> std::optional<bool> { return std::nullopt; });
    EXPECT_TRUE(noLogind.admitsOwner(QStringLiteral("BRSAlerterServerForDaemon"), kBob));
}

}  // namespace
}  // namespace brs::daemon
