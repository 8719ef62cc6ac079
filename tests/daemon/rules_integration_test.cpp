// Rules, policies, switches and the auto-respond settings through the
// daemon's services, against the real driver: what the driver holds after
// each call, what the callers get back, the settings file the daemon writes,
// and the clients it calls back.
#include "rules_test_fixture.h"

namespace brs::test {
namespace {

using namespace std::chrono_literals;

// The second add of the same record answers kRuleDuplicate and leaves one entry in the listing. A
// replace whose old rule is no longer in the driver comes back kRuleFailed with a log line, and a
// second removal (second argument 0) of the same rule fails.
TEST_F(RulesTest, SameRuleTwiceIsADuplicateAndEditsReportTheDriversRefusal) {
    const QByteArray ssh = dataOf(makeRule(kTcpIn | RULE_ALLOW, 22, "ssh"));
    const QByteArray telnet = dataOf(makeRule(kTcpIn | RULE_DENY, 23, "telnet"));
    EXPECT_EQ(processRule(ssh, 1), kRuleDone);
    EXPECT_EQ(processRule(ssh, 1), kRuleDuplicate);
    EXPECT_EQ(comments("getTCPInputRuleListing"), std::vector<std::string>{"ssh"});

    // replaceRule_withRule takes the old and new record bytes and answers with the same result
    // codes as processRule.
    auto replace = [&](const QByteArray& oldRule, const QByteArray& newRule) {
        return pane_->call<uchar>(QStringLiteral("replaceRule_withRule"), oldRule, newRule);
    };
    EXPECT_EQ(replace(ssh, telnet), kRuleDone);
    EXPECT_EQ(comments("getTCPInputRuleListing"), std::vector<std::string>{"telnet"});
    // The old rule is gone now: the driver refuses, the daemon says why.
    EXPECT_EQ(replace(ssh, telnet), kRuleFailed);
    EXPECT_TRUE(system_.log().waitForContaining("BRSDaemon: error editing rule: "));

    EXPECT_EQ(processRule(telnet, 0), kRuleDone);
    EXPECT_EQ(processRule(telnet, 0), kRuleFailed);
    EXPECT_TRUE(comments("getTCPInputRuleListing").empty());
}

// TCP input rules sit in two driver tables, yet their one listing gives plain rules before asking
// ones whatever order they were added in. Each other protocol and direction has a listing of its
// own that holds only its one rule.
TEST_F(RulesTest, ListingsComeFromTheirTablesAndTcpInputListsPlainRulesBeforeAskingOnes) {
    // Added asking rule first: the listing still starts with table 2.
    ASSERT_EQ(processRule(dataOf(makeRule(kTcpIn | RULE_ASK | RULE_DENY, 80, "asked")), 1), kRuleDone);
    ASSERT_EQ(processRule(dataOf(makeRule(kTcpIn | RULE_ALLOW, 22, "plain")), 1), kRuleDone);
    struct Case {
        int32_t flags;
        const char* comment;
        const char* listing;
    } cases[] = {
        {RULE_TCP | RULE_OUT | RULE_ALLOW, "tcp out", "getTCPOutputRuleListing"},
        {RULE_UDP | RULE_IN | RULE_DENY, "udp in", "getUDPInputRuleListing"},
        {RULE_UDP | RULE_OUT | RULE_ALLOW, "udp out", "getUDPOutputRuleListing"},
        {RULE_ICMP | RULE_IN | RULE_DENY, "icmp in", "getICMPInputRuleListing"},
        {RULE_ICMP | RULE_OUT | RULE_ALLOW, "icmp out", "getICMPOutputRuleListing"},
    };
    for (const Case& c : cases) {
        rule_entry rule = makeRule(c.flags, 0, c.comment);
        // ICMP rules are added with src_port {8, 8} and dst_port {0, 0} in place of the port pairs
        // makeRule gives.
        if (c.flags & RULE_ICMP) rule.src_port = {8, 8}, rule.dst_port = {0, 0};
        ASSERT_EQ(processRule(dataOf(rule), 1), kRuleDone) << c.comment;
    }
    EXPECT_EQ(comments("getTCPInputRuleListing"), (std::vector<std::string>{"plain", "asked"}));
    for (const Case& c : cases) {
        EXPECT_EQ(comments(c.listing), std::vector<std::string>{c.comment}) << c.listing;
    }
}

// One TCP input policy word from the pane becomes two driver policies. SEL_TCP_IN gets the word
// without POLICY_ASK, POLICY_ALERT and POLICY_LOG; SEL_TCP_ASK_IN gets those bits, or POLICY_DENY
// alone when the word does not ask. POLICY_KEEP_STATE goes only to SEL_TCP_IN, while
// POLICY_STEALTH goes to both. The getter rebuilds the word from the two tables each time, so it
// always equals what was set.
TEST_F(RulesTest, TcpInputPolicyIsSplitOverTheAskingAndThePlainTable) {
    struct Case {
        int32_t word, table2, table4;
    } cases[] = {
        {POLICY_ASK | POLICY_DENY, POLICY_DENY, POLICY_ASK | POLICY_DENY},
        {POLICY_ALLOW, POLICY_ALLOW, POLICY_DENY},
        {POLICY_ASK | POLICY_DENY | POLICY_ALERT | POLICY_LOG, POLICY_DENY,
         POLICY_ASK | POLICY_DENY | POLICY_ALERT | POLICY_LOG},
        {POLICY_DENY | POLICY_KEEP_STATE, POLICY_DENY | POLICY_KEEP_STATE, POLICY_DENY},
        // Asking keeps stealth mode, which table 2 holds.
        {POLICY_ASK | POLICY_DENY | POLICY_STEALTH, POLICY_DENY | POLICY_STEALTH,
         POLICY_ASK | POLICY_DENY | POLICY_STEALTH},
    };
    for (const Case& c : cases) {
        pane_->call(QStringLiteral("setTCPInputDefault"), c.word);
        EXPECT_EQ(driverPolicy(SEL_TCP_IN), c.table2) << c.word;
        EXPECT_EQ(driverPolicy(SEL_TCP_ASK_IN), c.table4) << c.word;
        // E.g. for POLICY_ALLOW the tables hold POLICY_ALLOW and POLICY_DENY, yet the getter still
        // answers POLICY_ALLOW.
        EXPECT_EQ(pane_->call<int>(QStringLiteral("getTCPInputPolicy")), c.word);
    }
}

// Each policy setter writes its word unchanged to its own selector and the getter returns that
// same word. Each switch takes a uchar, and any nonzero value, such as 7, is stored and read back
// as 1.
TEST_F(RulesTest, PoliciesAndSwitchesReachTheirSelectors) {
    struct Policy {
        const char *setter, *getter;
        int selector;
    } policies[] = {
        {"setTCPOutputDefault", "getTCPOutputPolicy", SEL_TCP_OUT},
        {"setUDPInputDefault", "getUDPInputPolicy", SEL_UDP_IN},
        {"setUDPOutputDefault", "getUDPOutputPolicy", SEL_UDP_OUT},
        {"setICMPInputDefault", "getICMPInputPolicy", SEL_ICMP_IN},
        {"setICMPOutputDefault", "getICMPOutputPolicy", SEL_ICMP_OUT},
        {"setAppPolicy", "getAppPolicy", SEL_APP_POLICY},
    };
    for (const Policy& p : policies) {
        // Two words per policy, so a selector that kept the first word would fail on the second.
        for (int32_t word : {POLICY_ALLOW | POLICY_LOG | POLICY_ALERT, POLICY_DENY}) {
            pane_->call(QString::fromLatin1(p.setter), word);
            EXPECT_EQ(driverPolicy(p.selector), word) << p.setter;
            EXPECT_EQ(pane_->call<int>(QString::fromLatin1(p.getter)), word) << p.getter;
        }
    }
    struct Switch {
        const char *setter, *getter;
        int selector;
    } switches[] = {
        {"setLoopbackStatus", "getLoopbackPolicy", SEL_LOOPBACK},
        {"setAppSystemPolicy", "getAppSystemPolicy", SEL_APP_SYSTEM},
        {"setIPFWCompat", "getIPFWPolicy", SEL_IPFW},
        {"setClassicState", "getClassicState", SEL_CLASSIC},
    };
    for (const Switch& s : switches) {
        for (uchar on : {uchar(7), uchar(0), uchar(1)}) {
            pane_->call(QString::fromLatin1(s.setter), on);  // one-way; the getter follows it
            const int expected = on != 0 ? 1 : 0;
            EXPECT_EQ(pane_->call<int>(QString::fromLatin1(s.getter)), expected) << s.setter;
            EXPECT_EQ(driverPolicy(s.selector), expected) << s.setter;
        }
    }
}

// The three input tables get the bits of the stealth word set or cleared, while SEL_TCP_ASK_IN
// keeps what the setup gave it. From the 0x04 the setup leaves, 0xC0 gives 0xC4, 0x80 gives 0x84
// and 0 restores 0x04.
TEST_F(RulesTest, StealthIsSetClearedAndRepairedByTheGetter) {
    for (int selector : {SEL_TCP_IN, SEL_UDP_IN, SEL_ICMP_IN}) setDriverPolicy(selector, POLICY_DENY);
    setDriverPolicy(SEL_TCP_ASK_IN, POLICY_ASK | POLICY_DENY);
    auto tables = [&] {
        return std::vector<int32_t>{driverPolicy(SEL_TCP_IN), driverPolicy(SEL_UDP_IN),
                                    driverPolicy(SEL_ICMP_IN), driverPolicy(SEL_TCP_ASK_IN)};
    };
    auto getStealth = [&] { return pane_->call<uint>(QStringLiteral("getStealthStatus")); };

    pane_->call(QStringLiteral("setStealthStatus"), uint(0xC0));
    EXPECT_EQ(getStealth(), 0xC0u);
    EXPECT_EQ(tables(), (std::vector<int32_t>{0xC4, 0xC4, 0xC4, 0x05}));
    pane_->call(QStringLiteral("setStealthStatus"), uint(0x80));
    EXPECT_EQ(getStealth(), 0x80u);
    EXPECT_EQ(tables(), (std::vector<int32_t>{0x84, 0x84, 0x84, 0x05}));
    pane_->call(QStringLiteral("setStealthStatus"), uint(0));
    EXPECT_EQ(getStealth(), 0u);
    EXPECT_EQ(tables(), (std::vector<int32_t>{0x04, 0x04, 0x04, 0x05}));

    // Table 2 stealthy, table 6 not: the getter says so and repairs table 6;
    // it never clears a bit.
    setDriverPolicy(SEL_TCP_IN, 0x44);
    setDriverPolicy(SEL_ICMP_IN, 0x8C);
    // The getter answers with the bits table 2 holds, 0x40, and sets them in the other input
    // tables: UDP input goes from 0x04 to 0x44, and ICMP input goes from 0x8C to 0xCC, keeping its
    // own 0x80.
    EXPECT_EQ(getStealth(), 0x40u);
    EXPECT_EQ(tables(), (std::vector<int32_t>{0x44, 0x44, 0xCC, 0x05}));
}

// A rule change from the alerter side that asks for a refresh (third argument 1) makes the daemon
// call the matching refresh member on a pane that has announced itself. Each kind of rule is
// checked once, so every refresh member should be counted exactly once.
TEST_F(RulesTest, RuleChangesFromTheAlerterRefreshAnOpenPane) {
    FakePane pane;
    auto services = registerPane(pane);
    ASSERT_TRUE(services[1]);
    announce(*pane_, "prefsIsRunningNotification");

    struct Case {
        int32_t flags;
        const char* refresh;
    } cases[] = {
        {kTcpIn | RULE_ALLOW, "refreshTCPListAlerter"},
        {RULE_UDP | RULE_IN | RULE_ALLOW, "refreshUDPListAlerter"},
        {RULE_ICMP | RULE_IN | RULE_ALLOW, "refreshICMPListAlerter"},
    };
    for (const Case& c : cases) {
        const QByteArray rule = dataOf(makeRule(c.flags, 53, c.refresh));
        // Adds the rule and asks for a refresh; the wait below proves the pane was called.
        EXPECT_EQ(processRule(rule, 1, 1), kRuleDone);
        ASSERT_TRUE(waitFor([&] { return pane.count(c.refresh) == 1; })) << c.refresh;
        // A duplicate changes nothing, so the pane is not told; nor is it
        // when the caller refreshes by itself.
        EXPECT_EQ(processRule(rule, 1, 1), kRuleDuplicate);
        // Removes the rule again without a refresh, so the next case starts from an empty table.
        EXPECT_EQ(processRule(rule, 0, 0), kRuleDone);
    }

    // Application rules refresh the pane whatever the driver said.
    system_.root().writeFile("/Applications/Tool", "#!/bin/sh\n");
    const QByteArray app = dataOf(makeAppRule("/Applications/Tool", APP_ALLOW));
    // Add, duplicate add, then a duplicate without refresh: only the first two ask for a refresh,
    // and both are counted, so the result code does not matter here.
    EXPECT_EQ(processAppRule(app, 1, 1), kRuleDone);
    EXPECT_EQ(processAppRule(app, 1, 1), kRuleDuplicate);
    EXPECT_EQ(processAppRule(app, 1, 0), kRuleDuplicate);
    ASSERT_TRUE(waitFor([&] { return pane.count("refreshAppListAlerter") == 2; }));
    // The waits above only prove that the wanted calls came; this pause leaves time for any
    // unwanted late refresh to show up in the counts below.
    std::this_thread::sleep_for(200ms);
    for (const Case& c : cases) EXPECT_EQ(pane.count(c.refresh), 1) << c.refresh;
    EXPECT_EQ(pane.count("refreshAppListAlerter"), 2);
}

// The listing returns each application rule with its executable's inode, the checksum changes once
// a rule is added, and a replace whose old rule is gone fails with a log line. Replacing the
// executable file makes validateApplications list the old inode as stale, and checkForInvalidApps
// then calls the pane's log service.
TEST_F(RulesTest, ApplicationRulesListingChecksumAndExecutablesThatChanged) {
    const std::string tool = "/Applications/Tool";
    system_.root().writeFile(tool, "#!/bin/sh\n");
    struct stat st {};
    ASSERT_EQ(stat(system_.root().real(tool).c_str(), &st), 0);

    auto listing = [&] { return pane_->call<BRSAppListing>(QStringLiteral("getAppListing")); };
    auto checksum = [&] { return pane_->call<QList<QByteArray>>(QStringLiteral("getAppChecksum")); };
    // With no application rules the checksum is still a list of one 16-byte value; it is kept so a
    // later change can be seen.
    const QList<QByteArray> emptySum = checksum();
    ASSERT_EQ(emptySum.size(), 1);
    EXPECT_EQ(emptySum[0].size(), 16);

    const app_rule_entry allow = makeAppRule(tool, APP_ALLOW | APP_LOG);
    ASSERT_EQ(processAppRule(dataOf(allow), 1), kRuleDone);
    app_rule_entry listed = allow;
    // The daemon fills file_id from the executable's inode, so the expected record is the added
    // one with stat's st_ino in it.
    listed.file_id = static_cast<uint32_t>(st.st_ino);
    EXPECT_EQ(listing(), (BRSAppListing{{dataOf(listed)}, {}}));
    EXPECT_NE(checksum(), emptySum);

    const app_rule_entry deny = makeAppRule(tool, APP_DENY | APP_ALERT);
    auto replace = [&](const app_rule_entry& oldRule, const app_rule_entry& newRule) {
        return pane_->call<uchar>(QStringLiteral("replaceAppRule_withRule"), dataOf(oldRule),
                                  dataOf(newRule));
    };
    // The first replace succeeds, so the second still names allow as its old rule and the driver
    // no longer has it.
    EXPECT_EQ(replace(allow, deny), kRuleDone);
    EXPECT_EQ(replace(allow, deny), kRuleFailed);
    EXPECT_TRUE(system_.log().waitForContaining("BRSDaemon: error editing app: "));

    // The executable is replaced by another file: after a re-check the
    // listing names it, and checkForInvalidApps tells the pane's log
    // service even though no pane announced itself.
    FakePane pane;
    auto logService = HVService::registerService(
        registry(), QStringLiteral("BRSPrefsServerForDaemonLog"),
        BRSPrefsProtocolAdaptor::staticMetaObject, &pane, authorizer_, HVRetryPolicy::single());
    ASSERT_TRUE(logService);
    pane_->call(QStringLiteral("checkForInvalidApps"));
    pane_->call(QStringLiteral("validateApplications"));
    // Both calls ran on an unchanged executable, so no stale id exists and nothing is sent.
    EXPECT_EQ(pane.count("refreshAppListDaemon"), 0);  // nothing had changed yet

    system_.root().writeFile("/Applications/Tool.new", "#!/bin/sh\nexit 1\n");
    // The rename puts a different file, with its own inode, at the same path; the stale id is the
    // old inode the rule was stored with.
    fs::rename(system_.root().real("/Applications/Tool.new"), system_.root().real(tool));
    pane_->call(QStringLiteral("validateApplications"));
    EXPECT_EQ(listing().staleFileIds, QList<uint>{static_cast<uint>(st.st_ino)});
    pane_->call(QStringLiteral("checkForInvalidApps"));
    ASSERT_TRUE(waitFor([&] { return pane.count("refreshAppListDaemon") == 1; }));
}

// Turning the firewall off or on from either client stores the value under SEL_FIREWALL_OFF, and
// only the other client is called back: the status item after the pane's change, the pane after
// the status item's.
TEST_F(RulesTest, FirewallOnAndOffTellTheOtherClient) {
    FakePane pane;
    auto services = registerPane(pane);
    CountingClient statusItem;
    auto statusService = HVService::registerService(
        registry(), QStringLiteral("BRSStatusItemServerForDaemonPrefs"),
        BRSStatusItemInProtocolAdaptor::staticMetaObject, &statusItem, authorizer_,
        HVRetryPolicy::single());
    ASSERT_TRUE(services[1] && statusService);
    announce(*pane_, "prefsIsRunningNotification");
    auto status = daemonLink("BRSDaemonServerForStatusItem",
                             BRSDaemonStatusProtocolAdaptor::staticMetaObject);
    ASSERT_TRUE(status);

    // From the pane: the driver stops filtering and the status item is told.
    pane_->call(QStringLiteral("setFirewallActivePolicy"), 1);
    ASSERT_TRUE(waitFor([&] { return statusItem.count("updateStatusDisplayState") == 1; }));
    EXPECT_EQ(driverPolicy(SEL_FIREWALL_OFF), 1);
    EXPECT_EQ(status->call<int>(QStringLiteral("getFirewallActivePolicy")), 1);
    // The pane made this change itself, so it is not told of it.
    EXPECT_EQ(pane.count("updateFirewallStatusAlerter"), 0);

    // From the status item: the driver filters again and the pane is told.
    status->call(QStringLiteral("setFirewallActivePolicyAlerter"), 0);
    ASSERT_TRUE(waitFor([&] { return pane.count("updateFirewallStatusAlerter") == 1; }));
    EXPECT_EQ(driverPolicy(SEL_FIREWALL_OFF), 0);
    EXPECT_EQ(pane_->call<int>(QStringLiteral("getFirewallActivePolicy")), 0);
    // Still 1: the status item's own change did not call it back.
    EXPECT_EQ(statusItem.count("updateStatusDisplayState"), 1);
}

// Before any change the status list is empty and no settings file exists. Each change is saved,
// read back through returnReponseStatus and passed to an announced alerter. A vanished alerter is
// reported once and does not stop the saving.
TEST_F(RulesTest, AutoRespondSettingsAreSavedAndTheAlerterIsTold) {
    auto status = [&] { return pane_->call<QList<int>>(QStringLiteral("returnReponseStatus")); };
    EXPECT_TRUE(status().isEmpty());
    EXPECT_FALSE(fs::exists(settingsPath()));

    CountingClient alerter;
    auto service = HVService::registerService(
        registry(), QStringLiteral("BRSAlerterServerForDaemonPrefs"),
        BRSAlerterProtocolAdaptor::staticMetaObject, &alerter, authorizer_, HVRetryPolicy::single());
    ASSERT_TRUE(service);
    auto alerterSide = daemonLink("BRSDaemonServerForAlerter");
    ASSERT_TRUE(alerterSide);
    announce(*alerterSide, "alerterIsRunningNotification");

    // The first change creates the file, root:wheel 0644, with its keys only.
    pane_->call(QStringLiteral("setAutoRespondStatus_withTime_withAction"), uchar(9), 30, 2);
    // The status byte 9 is read back as 1.
    EXPECT_EQ(status(), (QList<int>{1, 30, 2}));
    ASSERT_TRUE(waitFor([&] { return alerter.count("updateAutoRespond") == 1; }));
    struct stat st {};
    ASSERT_EQ(stat(settingsPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_gid, 42u);
    auto dict = plistfile::readNode(settingsPath());
    ASSERT_TRUE(dict);
    // Exactly three keys: the auto-respond status, time and action, with nothing else written
    // beside them.
    EXPECT_EQ(plist_dict_get_size(dict.get()), 3u);

    // An administrator's mode stays; a negative action survives the file.
    ASSERT_EQ(chmod(settingsPath().c_str(), 0600), 0);
    pane_->call(QStringLiteral("setAutoRespondStatus_withTime_withAction"), uchar(0), 5, -1);
    EXPECT_EQ(status(), (QList<int>{0, 5, -1}));
    ASSERT_EQ(stat(settingsPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ASSERT_TRUE(waitFor([&] { return alerter.count("updateAutoRespond") == 2; }));

    // The alert application vanished without saying so: the first change
    // finds it gone and says so once; both changes are saved.
    service->invalidate();
    const std::string lost = "BRSDaemon: Could not establish connection with Alerter";
    pane_->call(QStringLiteral("setAutoRespondStatus_withTime_withAction"), uchar(1), 10, 0);
    ASSERT_TRUE(system_.log().waitForText(lost));
    pane_->call(QStringLiteral("setAutoRespondStatus_withTime_withAction"), uchar(1), 20, 1);
    EXPECT_EQ(status(), (QList<int>{1, 20, 1}));
    // The second change meets the same lost alerter, yet the line appears once.
    EXPECT_EQ(countOf(system_.log().texts(), lost), 1);
}

// The auto-respond time is stored within what the alert application's
// timer can count in milliseconds.
TEST_F(RulesTest, AutoRespondTimeIsStoredWithinTheTimersRange) {
    // 2147483 is the largest number of seconds whose milliseconds, 2147483000, fit in a signed
    // 32-bit int. 2147484 and INT32_MAX are lowered to it, and -5 is raised to 0.
    const std::pair<int, int> cases[] = {
        {2147483, 2147483}, {2147484, 2147483}, {INT32_MAX, 2147483}, {-5, 0}, {0, 0}};
    for (auto [given, stored] : cases) {
        pane_->call(QStringLiteral("setAutoRespondStatus_withTime_withAction"), uchar(1), given, 0);
        EXPECT_EQ(pane_->call<QList<int>>(QStringLiteral("returnReponseStatus")),
                  (QList<int>{1, stored, 0}))
            << given;
    }
}

// The scan threshold the daemon starts with: only an absent key (or file)
// gives the default 30; a stored 0 is 0.
struct StoredThreshold {
    const char* name;
    const char* settings;  // the file's dictionary, or null for no file
    // The value getThresholdValue should answer with for this file.
    ushort threshold;
};
// Lets gtest print a parameter by its name rather than its raw bytes in failure messages.
void PrintTo(const StoredThreshold& stored, std::ostream* out) {
    *out << stored.name;
}

// Parameterised on the settings file: prepareRoot wraps the case's keys in an XML plist dictionary
// at paths::kDaemonSettings, or writes no file when the case has no dictionary.
class StoredSettingsTest : public RulesTest, public ::testing::WithParamInterface<StoredThreshold> {
protected:
    void prepareRoot() override {
        if (!GetParam().settings) return;
        system_.root().writeFile(paths::kDaemonSettings,
                                 std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                             "<plist version=\"1.0\"><dict>") +
                                     GetParam().settings + "</dict></plist>\n");
    }
};

TEST_P(StoredSettingsTest, ScanThresholdIsTheStoredValueOrThirty) {
    EXPECT_EQ(pane_->call<ushort>(QStringLiteral("getThresholdValue")), GetParam().threshold);
}

// The name generator makes each case's name the test's suffix, so a failure reads as .../zero
// rather than a bare index.
INSTANTIATE_TEST_SUITE_P(
    Files, StoredSettingsTest,
    ::testing::Values(StoredThreshold{"noFile", nullptr, 30},
                      StoredThreshold{"keyAbsent", "<key>floodDetection</key><integer>0</integer>", 30},
                      StoredThreshold{"zero", "<key>scanThreshold</key><integer>0</integer>", 0},
                      StoredThreshold{"stored", "<key>scanThreshold</key><integer>45</integer>", 45}),
    [](const ::testing::TestParamInfo<StoredThreshold>& info) { return std::string(info.param.name); });

// An asking rule that expires a second after it is added reaches the alerter as a plain alert with
// EVT_RULE_EXPIRED and its port. The pane is told with refreshTCPList, and the rule has left the
// TCP input listing.
TEST_F(RulesTest, ExpiredRuleReachesTheAlerterAndRefreshesThePane) {
    FakeAlerter alerter;
    auto alerterService = registerAlerter(alerter);
    FakePane pane;
    auto paneServices = registerPane(pane);
    ASSERT_TRUE(alerterService && paneServices[0]);
    auto alerterSide = daemonLink("BRSDaemonServerForAlerter");
    ASSERT_TRUE(alerterSide);
    announce(*alerterSide, "alerterIsRunningNotification");
    announce(*pane_, "prefsIsRunningNotification");

    rule_entry timed = makeRule(kTcpIn | RULE_ASK | RULE_DENY, 8080, "for a second");
    // expires holds seconds since the epoch; one second ahead keeps the expiry well inside the
    // 5-second wait below.
    timed.expires = static_cast<uint32_t>(std::time(nullptr)) + 1;
    ASSERT_EQ(processRule(dataOf(timed), 1), kRuleDone);
    ASSERT_TRUE(waitFor([&] { return alerter.alerts().size() == 1; }, 5s));
    ASSERT_TRUE(waitFor([&] { return pane.count("refreshTCPList") == 1; }));
    const ReceivedAlert alert = alerter.alerts()[0];
    EXPECT_EQ(alert.isAsk, 0);  // an asking rule that expired asks nothing
    EXPECT_EQ(alert.isAppAlert, 0);
    auto entry = decodeRecord<brisel_message_entry>(
        {reinterpret_cast<const uint8_t*>(alert.entry.constData()), static_cast<std::size_t>(alert.entry.size())});
    ASSERT_TRUE(entry);
    EXPECT_TRUE(entry->flags & EVT_RULE_EXPIRED);
    EXPECT_EQ(entry->dst_port.low, 8080);
    EXPECT_TRUE(comments("getTCPInputRuleListing").empty());
}

// Every data argument of another size than its record is refused with 2
// and one log line, reaches neither the driver nor the pane.
TEST_F(RulesTest, RecordArgumentsOfTheWrongSizeAreRefused) {
    FakePane pane;
    auto services = registerPane(pane);
    announce(*pane_, "prefsIsRunningNotification");
    system_.root().writeFile("/Applications/Tool", "#!/bin/sh\n");
    const QByteArray rule = dataOf(makeRule(kTcpIn | RULE_ALLOW, 22, "ssh"));
    const QByteArray app = dataOf(makeAppRule("/Applications/Tool", APP_ALLOW));
    // Cuts the record to size bytes or pads it with zero bytes: sized(rule, 173) gives the 172
    // rule bytes and one zero.
    auto sized = [](const QByteArray& record, qsizetype size) {
        QByteArray data = record.left(size);
        data.append(QByteArray(std::max<qsizetype>(0, size - data.size()), '\0'));
        return data;
    };
    // A call is refused when any of its arguments has the wrong size, even if the other one is
    // right (172, 171 or 1052, 2104). The log line lists every given size.
    struct Case {
        const char* member;
        qsizetype first, second;  // second < 0: a single argument
        const char* sizes;
    } cases[] = {
        {"processRule_add_refreshPrefs", 0, -1, "0"},
        {"processRule_add_refreshPrefs", 171, -1, "171"},
        {"processRule_add_refreshPrefs", 173, -1, "173"},
        {"processRule_add_refreshPrefs", 1052, -1, "1052"},
        {"replaceRule_withRule", 172, 171, "172, 171"},
        {"replaceRule_withRule", 344, 172, "344, 172"},
        {"replaceRule_withRule", 0, 0, "0, 0"},
        {"processAppRule_add_refreshPrefs", 0, -1, "0"},
        {"processAppRule_add_refreshPrefs", 172, -1, "172"},
        {"processAppRule_add_refreshPrefs", 1051, -1, "1051"},
        {"processAppRule_add_refreshPrefs", 1092, -1, "1092"},
        {"replaceAppRule_withRule", 1053, 1052, "1053, 1052"},
        {"replaceAppRule_withRule", 1052, 2104, "1052, 2104"},
    };
    for (const Case& c : cases) {
        const std::string member = c.member;
        const bool isApp = member.find("App") != std::string::npos;
        const QByteArray& record = isApp ? app : rule;
        uchar result = 0;
        // The single-argument members also get add and refresh both set to 1, so an accepted
        // record would have reached both the driver and the pane.
        if (c.second < 0) {
            result = pane_->call<uchar>(QString::fromStdString(member), sized(record, c.first), uchar(1),
                                        uchar(1));
        } else {
            result = pane_->call<uchar>(QString::fromStdString(member), sized(record, c.first),
                                        sized(record, c.second));
        }
        EXPECT_EQ(result, kRuleFailed) << c.member << " " << c.sizes;
        // The logged selector puts colons in place of underscores and ends with one, e.g.
        // processRule_add_refreshPrefs becomes processRule:add:refreshPrefs:.
        std::string selector = member;
        std::replace(selector.begin(), selector.end(), '_', ':');
        selector += ':';
        const std::string line = "BRSDaemon: " + selector + " refused: data of " + c.sizes +
                                 " bytes where a record has " + (isApp ? "1052" : "172");
        EXPECT_TRUE(system_.log().waitForText(line, 2s)) << line;
        EXPECT_EQ(countOf(system_.log().texts(), line), 1) << line;
    }
    EXPECT_TRUE(comments("getTCPInputRuleListing").empty());
    EXPECT_TRUE(pane_->call<BRSAppListing>(QStringLiteral("getAppListing")).rules.isEmpty());
    // The pane announced itself, yet no refuse caused a single call of any kind.
    EXPECT_EQ(pane.total(), 0);
}

}  // namespace
}  // namespace brs::test
