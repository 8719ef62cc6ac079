// Who may change the firewall, with the real bus, driver and daemon: the
// clients run under other accounts than root (the bus tells the daemon
// their uids), root stays the test itself.
//
// The clients use two unprivileged accounts of this machine; the test
// root's own account database calls them alice and bob.
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>

#include "daemon_test_fixture.h"
#include "fake_system_services.h"
#include "machine_accounts.h"
#include "plistfile.h"
#include "records/askanswers.h"
#include "rule_records.h"
#include "settings.h"
#include "settingskeys.h"

namespace brs::test {
namespace {

// A rule's record bytes as a QByteArray, the form the root link sends and tcpInputRules returns,
// so rules compare byte for byte.
QByteArray dataOf(const rule_entry& rule) {
    return QByteArray::fromStdString(recordBytes(rule));
}

// Clients run as separate programs and take their arguments as text, so rule bytes cross to them
// as hex.
std::string hexOf(const QByteArray& data) {
    return data.toHex().toStdString();
}

class AccessTest : public DaemonTest {
protected:
    // Order matters: the accounts, their homes and whatever beforeStart writes must all be in the
    // root before startDaemon runs.
    void SetUp() override {
        DaemonTest::SetUp();
        // Changing file owners and starting clients under other accounts needs root, so without it
        // every test of the fixture is skipped rather than failed.
        if (getuid() != 0) GTEST_SKIP() << "the clients' accounts are taken as root";
        const auto accounts = machineAccounts(2);
        // Two distinct accounts are needed because the tests contrast one account's rights with
        // another's under the same daemon.
        if (accounts.size() < 2) GTEST_SKIP() << "this machine has fewer than two unprivileged accounts";
        alice_ = accounts[0];
        bob_ = accounts[1];
        const TempRoot& root = system_.root();
        // The root's own passwd maps the names alice and bob to the machine accounts' uids, so the
        // daemon resolves these names to the uids the clients really run under.
        root.writeFile(paths::kPasswdFile,
                       "root:x:0:0:root:/var/root:/bin/sh\n" + passwdLine("alice", alice_) +
                           passwdLine("bob", bob_));
        for (auto [name, account] : {std::pair{"alice", alice_}, std::pair{"bob", bob_}}) {
            const std::string home = root.real(std::string("/Users/") + name);
            fs::create_directories(home);
            // Each home belongs to the account its name resolves to.
            ASSERT_EQ(chown(home.c_str(), account.uid, account.gid), 0);
        }
        fs::create_directories(root.real(paths::kPrefsDir));
        // Hook for subclasses to put settings in place while the daemon is still stopped.
        // AccessLogHandOffTest uses it to schedule a log flush.
        beforeStart();
        chmod(root.path().c_str(), 0755);  // the bus socket lies under it
        startDaemon();
        rootLink_ = daemonLink();
        ASSERT_TRUE(rootLink_);
    }

    // What a test needs in the root before the daemon starts.
    virtual void beforeStart() {}

    // Given to every client process, so it joins the test's bus and gets the root's path in
    // BRS_ROOT.
    std::map<std::string, std::string> busEnvironment() const {
        return {{"DBUS_SYSTEM_BUS_ADDRESS", system_.busAddress()}, {"BRS_ROOT", system_.root().path()}};
    }

    // One call from a client of the account; what it printed ("result N",
    // "sent" or "error <name>").
    std::string callAs(MachineAccount account, const std::string& service, const std::string& member,
                       std::vector<std::string> arguments = {}) {
        return callAsAccount(account, system_.key(), service, member, arguments, busEnvironment());
    }

    // An alert application of the account owning "BRSAlerterServerForDaemon"
    // (or a pane owning one of the pane's names).
    std::unique_ptr<ChildProcess> startAlerterAs(
        MachineAccount account, const char* name = "BRSAlerterServerForDaemon",
        const char* nameServer = "BRSDaemonPNSServerForAlerter") {
        // setpriv runs channel_peer under the account's ids, so the daemon sees that account's uid
        // as the owner of the bus name. The peer is told the key, the daemon name to talk to and
        // the name to own.
        auto client = std::make_unique<ChildProcess>(
            "/usr/bin/setpriv",
            asAccount(account, buildDir() + "/tests/channels/channel_peer",
                      {"client", std::to_string(system_.key()), nameServer, name}),
            busEnvironment());
        // The peer prints "ready" once it owns its name. On a timeout the output is reported and
        // nullptr returned, which callers stop on with ASSERT_TRUE.
        if (!waitFor([&] { return client->output().find("ready\n") != std::string::npos; })) {
            ADD_FAILURE() << "the alert application did not register: " << client->output();
            return nullptr;
        }
        return client;
    }

    // Writes the list straight into the settings file from the test process, not over the bus, so
    // no access check is involved.
    void setList(const char* key, std::vector<std::string> names) {
        daemon::SettingsFile().save(
            [&](plist_t dict) { plistfile::setStringArray(dict, key, names); });
    }

    // Raw bytes, so a before-and-after comparison catches any change to the stored file, including
    // keys no getter reports.
    std::string settingsBytes() const {
        return fileBytes(system_.root().real(paths::kDaemonSettings));
    }

    // The exact log line the daemon writes when it refuses a call. One-way calls answer "sent"
    // either way, so this line is their only sign of refusal.
    std::string refusal(const char* member, MachineAccount account) const {
        return "BRSDaemon: Refused " + std::string(member) + " from uid " + std::to_string(account.uid);
    }

    QList<QByteArray> tcpInputRules() {
        return rootLink_->call<QList<QByteArray>>(QStringLiteral("getTCPInputRuleListing"));
    }

    MachineAccount alice_{};
    MachineAccount bob_{};
    std::shared_ptr<HVServiceLink> rootLink_;
};

// Shorthand for the inbound TCP flags that each rule in these tests combines with RULE_ALLOW.
constexpr int32_t kTcpIn = RULE_TCP | RULE_IN;
// What a client prints when its waiting call ends in the daemon's access-denied error.
const std::string kAccessDenied = "error com.halvorn.Error.AccessDenied";

// Root first sets a known state (one ssh rule, flood check off) and records the policy and the
// settings bytes. Each refused call from alice must then leave all of them as they were.
TEST_F(AccessTest, AnOrdinaryUsersChangesAreRefusedAndChangeNothing) {
    const QByteArray ssh = dataOf(makeRule(kTcpIn | RULE_ALLOW, 22, "ssh"));
    ASSERT_EQ(rootLink_->call<uchar>(QStringLiteral("processRule_add_refreshPrefs"), ssh, uchar(1),
                                     uchar(0)),
              kRuleDone);
    // Flood check is switched off so that an accepted setFloodCheckStatus 1 would show as 1 in
    // getFloodStatus.
    rootLink_->call(QStringLiteral("setFloodCheckStatus"), uchar(0));
    const int policy = rootLink_->call<int>(QStringLiteral("getTCPInputPolicy"));
    const std::string settings = settingsBytes();

    struct Case {
        const char* member;
        std::vector<std::string> arguments;
        std::string answer;  // waiting calls get the error, one-way ones nothing
    };
    const Case cases[] = {
        {"processRule_add_refreshPrefs", {hexOf(ssh), "0", "0"}, kAccessDenied},
        {"setTCPInputDefault", {"2"}, kAccessDenied},
        {"clearFirewallLog", {}, kAccessDenied},
        {"setFloodCheckStatus", {"1"}, "sent"},
        {"setFirewallActivePolicy", {"1"}, "sent"},
        {"processNewAlertUser_add", {"alice", "1"}, "sent"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(callAs(alice_, "BRSDaemonServerForPrefs", c.member, c.arguments), c.answer) << c.member;
        // Waiting for the log line also proves the one-way calls were handled before the state
        // checks below run.
        EXPECT_TRUE(system_.log().waitForText(refusal(c.member, alice_))) << c.member;
    }
    EXPECT_EQ(tcpInputRules(), QList<QByteArray>{ssh});
    EXPECT_EQ(rootLink_->call<int>(QStringLiteral("getTCPInputPolicy")), policy);
    EXPECT_EQ(rootLink_->call<int>(QStringLiteral("getFirewallActivePolicy")), 0);
    EXPECT_EQ(rootLink_->call<uchar>(QStringLiteral("getFloodStatus")), 0);
    EXPECT_EQ(settingsBytes(), settings);
    // Reading stays open to everyone.
    EXPECT_EQ(callAs(alice_, "BRSDaemonServerForPrefs", "getTCPInputPolicy"),
              "result " + std::to_string(policy));
}

// Root makes alice authorized, and alice then adds the same ssh rule a root call would. bob, never
// authorized, is denied. Root's removal (second argument 0) of the rule alice added leaves the
// list empty, showing both made the identical rule.
TEST_F(AccessTest, RootAndAuthorizedUsersMakeTheSameChanges) {
    rootLink_->call(QStringLiteral("addNewAuthorizedUser_add"), QStringLiteral("alice"), uchar(1));
    ASSERT_EQ(rootLink_->call<uchar>(QStringLiteral("isAuthorizedUser"), QStringLiteral("alice")), 1);
    const QByteArray ssh = dataOf(makeRule(kTcpIn | RULE_ALLOW, 22, "ssh"));
    EXPECT_EQ(callAs(alice_, "BRSDaemonServerForPrefs", "processRule_add_refreshPrefs",
                     {hexOf(ssh), "1", "0"}),
              "result 0");
    EXPECT_EQ(tcpInputRules(), QList<QByteArray>{ssh});
    EXPECT_EQ(callAs(alice_, "BRSDaemonServerForPrefs", "setFloodCheckStatus", {"1"}), "sent");
    // Polled, since setFloodCheckStatus is one-way and the root link is a separate connection from
    // the client's.
    EXPECT_TRUE(waitFor([&] { return rootLink_->call<uchar>(QStringLiteral("getFloodStatus")) == 1; }));
    EXPECT_EQ(callAs(bob_, "BRSDaemonServerForPrefs", "processRule_add_refreshPrefs",
                     {hexOf(ssh), "0", "0"}),
              kAccessDenied);
    EXPECT_EQ(rootLink_->call<uchar>(QStringLiteral("processRule_add_refreshPrefs"), ssh, uchar(0),
                                     uchar(0)),
              kRuleDone);
    EXPECT_TRUE(tcpInputRules().isEmpty());
}

// An alert user's application adds the rule that answers the ask the
// daemon sent it, once; a made-up rule, the answer again or a removal is
// refused.
TEST_F(AccessTest, AnAlertUserAnswersTheAskSentToItOnceAndNothingElse) {
    // Only bob is an alert user. His alert application is registered and announced before the ask
    // is injected, so the ask can reach it.
    setList(settings::kAlertUsers, {"bob"});
    auto alerter = startAlerterAs(bob_);
    ASSERT_TRUE(alerter);
    announce(*rootLink_, "alerterIsRunningNotification");
    const brisel_message_entry ask = makeEntry(EVT_ALERT | EVT_ASK | EVT_TCP, 8080);
    system_.inject({ask});
    // processPacket in the application's output shows the daemon has sent it the ask.
    ASSERT_TRUE(waitFor([&] { return alerter->output().find("processPacket ") != std::string::npos; }))
        << alerter->output();

    const QByteArray answer = dataOf(ruleFromAskAnswer(ask, true, 0, "Added from ask alert"));
    // Same port and text as the answer but built independently. Matching those is not enough, and
    // it is refused.
    const QByteArray madeUp = dataOf(makeRule(kTcpIn | RULE_ALLOW, 8080, "Added from ask alert"));
    EXPECT_EQ(callAs(bob_, "BRSDaemonServerForAlerter", "processRule_add_refreshPrefs",
                     {hexOf(madeUp), "1", "1"}),
              kAccessDenied);
    EXPECT_EQ(callAs(bob_, "BRSDaemonServerForAlerter", "processRule_add_refreshPrefs",
                     {hexOf(answer), "1", "1"}),
              "result 0");
    EXPECT_EQ(tcpInputRules(), QList<QByteArray>{answer});
    // The same answer a second time is denied: one ask admits one addition.
    EXPECT_EQ(callAs(bob_, "BRSDaemonServerForAlerter", "processRule_add_refreshPrefs",
                     {hexOf(answer), "1", "1"}),
              kAccessDenied);
    // A removal (second argument 0) is denied on both services, even of the rule bob just added.
    for (const char* service : {"BRSDaemonServerForPrefs", "BRSDaemonServerForAlerter"}) {
        EXPECT_EQ(callAs(bob_, service, "processRule_add_refreshPrefs", {hexOf(answer), "0", "0"}),
                  kAccessDenied)
            << service;
    }
    EXPECT_EQ(tcpInputRules(), QList<QByteArray>{answer});
    // Not an alert user: no answers either.
    EXPECT_EQ(callAs(alice_, "BRSDaemonServerForAlerter", "processRule_add_refreshPrefs",
                     {hexOf(answer), "1", "0"}),
              kAccessDenied);
}

// alice owns the alerter's name first. Since she is not an alert user, the daemon logs that it
// will not send, and the squatter never sees processPacket. Once bob's application owns the name,
// the next event reaches it.
TEST_F(AccessTest, ASquatterOnTheAlertersNameGetsNoEventsTheAlertUsersAlerterDoes) {
    setList(settings::kAlertUsers, {"bob"});
    auto squatter = startAlerterAs(alice_);
    ASSERT_TRUE(squatter);
    announce(*rootLink_, "alerterIsRunningNotification");
    system_.inject({makeEntry(EVT_ALERT | EVT_TCP, 51000)});
    EXPECT_TRUE(system_.log().waitForText(
        "BRSDaemon: Not sending to BRSAlerterServerForDaemon: its owner, uid " +
        std::to_string(alice_.uid) + ", is not an alert user with an active session"));
    squatter->stop();
    EXPECT_EQ(squatter->output().find("processPacket"), std::string::npos) << squatter->output();

    auto alerter = startAlerterAs(bob_);
    ASSERT_TRUE(alerter);
    // A new port, so this event is separate from the one withheld from the squatter.
    system_.inject({makeEntry(EVT_ALERT | EVT_TCP, 51001)});
    EXPECT_TRUE(waitFor([&] { return alerter->output().find("processPacket ") != std::string::npos; }))
        << alerter->output();
    // A timeout of zero checks only what is already logged: withholding from the squatter must not
    // have shown up as a failed connection.
    EXPECT_FALSE(system_.log().waitForContaining("Could not establish connection with Alerter",
                                                 std::chrono::milliseconds(0)));
}

TEST_F(AccessTest, AUserAuthorizesOnlyItselfAndOnlyWhenTheAuthorityAgrees) {
    // The fake services answer authorization checks on the test bus; only bob is set to be
    // answered yes.
    FakeSystemServices services(system_.busAddress());
    services.setPolkitAnswer(bob_.uid, PolkitAnswer::Yes);  // alice is answered no
    auto isAuthorized = [&](const char* name) {
        return rootLink_->call<uchar>(QStringLiteral("isAuthorizedUser"), QString::fromLatin1(name));
    };
    // "sent" comes once the daemon has handled the call.
    EXPECT_EQ(callAs(alice_, "BRSDaemonServerForPrefs", "addNewAuthorizedUser_add", {"alice", "1"}),
              "sent");
    EXPECT_TRUE(system_.log().waitForText(refusal("addNewAuthorizedUser_add", alice_)));
    // bob, though answered yes, may not authorize alice. A user authorizes only itself, and this
    // request never reaches the authority, as the two-entry list below shows.
    EXPECT_EQ(callAs(bob_, "BRSDaemonServerForPrefs", "addNewAuthorizedUser_add", {"alice", "1"}),
              "sent");
    EXPECT_TRUE(system_.log().waitForText(refusal("addNewAuthorizedUser_add", bob_)));
    EXPECT_EQ(isAuthorized("alice"), 0);
    EXPECT_EQ(callAs(bob_, "BRSDaemonServerForPrefs", "addNewAuthorizedUser_add", {"bob", "1"}), "sent");
    EXPECT_EQ(isAuthorized("bob"), 1);

    // The authority was asked about the callers themselves, by their bus names.
    std::vector<std::pair<uint32_t, std::string>> asked;
    for (const auto& check : services.polkitChecks()) {
        EXPECT_EQ(check.subjectKind, "system-bus-name");
        EXPECT_EQ(check.flags, 0u) << "the daemon never asks for interaction";
        asked.emplace_back(check.uid, check.actionId);
    }
    // Exactly two checks, alice's and then bob's request for themselves; bob's request for alice
    // is absent.
    EXPECT_EQ(asked, (std::vector<std::pair<uint32_t, std::string>>{
                         {alice_.uid, "com.halvorn.briselx.admin"},
                         {bob_.uid, "com.halvorn.briselx.admin"}}));

    // Authorized now, bob changes settings; and takes itself off again.
    EXPECT_EQ(callAs(bob_, "BRSDaemonServerForPrefs", "setFloodCheckStatus", {"1"}), "sent");
    // Read at once after "sent", because the daemon has already applied the change.
    EXPECT_EQ(rootLink_->call<uchar>(QStringLiteral("getFloodStatus")), 1);
    EXPECT_EQ(callAs(bob_, "BRSDaemonServerForPrefs", "addNewAuthorizedUser_add", {"bob", "0"}), "sent");
    EXPECT_EQ(isAuthorized("bob"), 0);
}

TEST_F(AccessTest, AnAlertUserWhoseSessionIsNotActiveGetsNoEvents) {
    setList(settings::kAlertUsers, {"bob"});
    FakeSystemServices services(system_.busAddress());
    // Session "7" of bob starts inactive; setSessionActive below turns it on.
    services.addSession("7", bob_.uid, "bob", 0, false);
    auto alerter = startAlerterAs(bob_);
    ASSERT_TRUE(alerter);
    announce(*rootLink_, "alerterIsRunningNotification");
    system_.inject({makeEntry(EVT_ALERT | EVT_TCP, 52000)});
    EXPECT_TRUE(system_.log().waitForText(
        "BRSDaemon: Not sending to BRSAlerterServerForDaemon: its owner, uid " +
        std::to_string(bob_.uid) + ", is not an alert user with an active session"));

    // Switched back to: the next events reach it (the daemon reuses an
    // answer about an owner for a second).
    services.setSessionActive("7", true);
    // Each round injects an event on a fresh port and waits up to 500 ms for it to arrive. Rounds
    // repeat for up to 20 s, so a stale answer about the owner only costs retries.
    uint16_t port = 52001;
    EXPECT_TRUE(waitFor(
        [&] {
            system_.inject({makeEntry(EVT_ALERT | EVT_TCP, port++)});
            return waitFor([&] { return alerter->output().find("processPacket ") != std::string::npos; },
                           std::chrono::milliseconds(500));
        },
        std::chrono::seconds(20)))
        << alerter->output();
}

// A flush due a few seconds after the daemon starts.
class AccessLogHandOffTest : public AccessTest {
protected:
    // Written before the daemon starts, so it reads flush mode 1 with a flush date 20 s ahead. The
    // tests' 45 s waits cover that delay.
    void beforeStart() override {
        daemon::SettingsFile().save([](plist_t dict) {
            plistfile::setInteger(dict, settings::kLogFlushMode, 1);
            plistfile::setDate(dict, settings::kLogFlushDate, std::time(nullptr) + 20);
        });
    }
};

TEST_F(AccessLogHandOffTest, APaneOfAnUnauthorizedUserDoesNotTakeTheLogsTheDaemonEmptiesThem) {
    // alice's pane owns the pane's log name, while alice is not authorized.
    auto pane = startAlerterAs(alice_, "BRSPrefsServerForDaemonLog", "BRSDaemonPNSServerForPrefs");
    ASSERT_TRUE(pane);
    announce(*rootLink_, "prefsIsRunningNotification");
    // One log event, written to the firewall log as one record of packet_log_record::kSize bytes
    // before the flush is due.
    system_.inject({makeEntry(EVT_LOG | EVT_TCP | EVT_NO_DISPATCH, 1)});
    ASSERT_TRUE(waitForFileSize(paths::kFirewallLog, packet_log_record::kSize));

    EXPECT_TRUE(system_.log().waitForText(
        "BRSDaemon: Not sending to BRSPrefsServerForDaemonLog: its owner, uid " +
            std::to_string(alice_.uid) + ", is not an authorized user with an active session",
        std::chrono::seconds(45)));
    // At the flush the daemon refuses alice's pane and empties the log instead of handing it over.
    // The pane's output never shows flushLogs.
    EXPECT_TRUE(waitForFileSize(paths::kFirewallLog, 0));
    EXPECT_EQ(pane->output().find("flushLogs"), std::string::npos) << pane->output();
}

// Anyone may announce a pane; without an owner of the log name that may
// take the logs, the flush empties them all the same.
TEST_F(AccessLogHandOffTest, AnAnnouncedPaneWithoutItsLogNameDoesNotKeepTheLogs) {
    // One-way, so "sent" comes back to an unauthorized caller too. Nothing owns the log name, and
    // at the flush the one record is emptied.
    EXPECT_EQ(callAs(alice_, "BRSDaemonServerForPrefs", "prefsIsRunningNotification"), "sent");
    system_.inject({makeEntry(EVT_LOG | EVT_TCP | EVT_NO_DISPATCH, 1)});
    ASSERT_TRUE(waitForFileSize(paths::kFirewallLog, packet_log_record::kSize));
    EXPECT_TRUE(waitForFileSize(paths::kFirewallLog, 0, std::chrono::seconds(45)));
}

}  // namespace
}  // namespace brs::test
