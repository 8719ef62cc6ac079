// BRSAlerter as a program against the real daemon, driver and bus in a
// test root: what it registers and announces, the rules its answers make
// (answered by auto-respond), its user checks, reconnection and quitting.
#include <signal.h>
#include <sys/stat.h>

#include "alerter_fixture.h"
#include "alerterkeys.h"
#include "fake_system_services.h"
#include "machine_accounts.h"
#include "plistfile.h"

namespace brs::test {
namespace {

// Where each text first occurs in a dbus-monitor transcript; npos when absent.
std::size_t at(const std::string& transcript, const std::string& text) {
    return transcript.find(text);
}

// Fixture for tests that run the alert application as its own process against the daemon, driver
// and bus of the test root, and watch it from outside through the bus, the daemon's log and its
// exit status.
class AlerterProgramTest : public AlerterSystemTest {
protected:
    // The alert application keeps its ignore list in this per-user property list under the
    // fixture's home. The path is mapped into the test root so the test can seed the file before a
    // start and read it after a quit.
    std::string ignoreListFile() const {
        return root().real(home_ + "/.config/briselx/com.halvorn.BRSAlerter.plist");
    }

    // Starts BRSAlerter in login session c7 (of logind's stand-in) and
    // waits until it told the daemon it runs.
    std::unique_ptr<ChildProcess> startAlerterInSession() {
        auto env = alerterEnvironment();
        // Ties the process to login session c7, so the fake login service's setSessionActive("c7",
        // ...) switches this alert application away and back.
        env["XDG_SESSION_ID"] = "c7";
        // The count is taken before the launch, so only a connection made after it, by this
        // process's announcement, ends the wait.
        const std::size_t before = connections();
        auto alerter = std::make_unique<ChildProcess>(buildDir() + "/alerter/BRSAlerter",
                                                      std::vector<std::string>{"--root", root().path()}, env);
        // EXPECT rather than ASSERT, because a fatal assertion cannot return a value from this
        // function. Callers check HasFailure() before going on.
        EXPECT_TRUE(waitFor([&] { return connections() > before; }, std::chrono::seconds(30)))
            << alerter->output();
        return alerter;
    }

    // How many of the alert application's services are on the bus.
    std::size_t alerterNames() const {
        std::size_t count = 0;
        // rfind with position 0 only tests for the prefix. The three service names (flood, daemon
        // prefs, daemon) all start with it, which is why the tests wait for exactly 3.
        for (const auto& name : system_->busNames()) count += name.rfind("com.halvorn.BRSAlerter", 0) == 0;
        return count;
    }
};

TEST_F(AlerterProgramTest, RegistersFloodSettingsAndDaemonServicesBeforeItAnnouncesItself) {
    // The monitor sees the whole bus, so the transcript records the order of the alert
    // application's name requests and its announcement.
    ChildProcess monitor("/usr/bin/dbus-monitor", {"--address", system_->busAddress(), "--monitor"});
    // Waits until the monitor itself holds a name, so it is listening before the alert application
    // starts. Otherwise the first registrations could be missed.
    ASSERT_TRUE(waitFor([&] { return monitor.output().find("NameAcquired") != std::string::npos; }));
    auto alerter = startAlerter();
    ASSERT_TRUE(waitFor([&] { return at(monitor.output(), "member=alerterIsRunningNotification") != std::string::npos; }));
    const std::string t = monitor.output();
    // Each service name shows up in the transcript as a quoted string argument. Its first position
    // stands for the moment it was requested.
    const std::size_t flood = at(t, "string \"com.halvorn.BRSAlerterFloodServer\"");
    const std::size_t prefs = at(t, "string \"com.halvorn.BRSAlerterServerForDaemonPrefs\"");
    // The closing quote in the search text keeps this from matching inside the longer
    // "...ServerForDaemonPrefs" string.
    const std::size_t daemon = at(t, "string \"com.halvorn.BRSAlerterServerForDaemon\"");
    const std::size_t running = at(t, "member=alerterIsRunningNotification");
    // Only the first name is checked for npos. A later name that is missing has position npos, the
    // largest size_t, so the comparison after it fails.
    ASSERT_NE(flood, std::string::npos) << t;
    EXPECT_LT(flood, prefs);
    EXPECT_LT(prefs, daemon);
    EXPECT_LT(daemon, running);
}

class AllowingAlerterTest : public AlerterProgramTest {
protected:
    // Differs from DenyingAlerterTest only in the last field. The test names show auto-respond
    // answering every alert with allow here.
    AutoRespondConfig autoRespond() const override { return {true, 1, 0}; }
};

TEST_F(AllowingAlerterTest, AskAnsweredAllowEndsAsAnExactRuleInTheDriver) {
    auto alerter = startAlerter();
    // An ask rule for TCP to port 22 from any address, so the packet below raises an ask alert.
    // Auto-respond answers it.
    ctl({"rule", "add", "tcp", "in", "ask", "any", "any:22", "comment", "ask for ssh"});
    ctl({"packet", "tcp", "in", "10.0.0.5:51000", "10.0.0.1:22", "en0", "syn"});
    std::optional<rule_entry> rule;
    // Assigning inside the predicate keeps the rule that was found, so the checks below read it
    // without a second look-up.
    ASSERT_TRUE(waitFor([&] { return (rule = ruleWithComment("Added from ask alert")).has_value(); },
                        std::chrono::seconds(30)))
        << alerter->output();
    // Only the action, protocol, direction and interface bits are compared, so other flag bits the
    // daemon sets do not matter.
    EXPECT_EQ(rule->flags & (RULE_ALLOW | RULE_DENY | RULE_TCP | RULE_UDP | RULE_ICMP | RULE_IN | RULE_IFACE),
              RULE_ALLOW | RULE_TCP | RULE_IN | RULE_IFACE);
    // The answer narrows the ask rule: source port stays all ports, and the destination becomes
    // the single port 22, as the pair 22..22.
    EXPECT_EQ(rule->src_port, kAllPorts);
    EXPECT_EQ(rule->dst_port, (port_pair{22, 22}));
    // Mask 32 on both sides: the new rule names the packet's exact hosts, not "any" as in the ask
    // rule.
    EXPECT_EQ(rule->src_mask, 32);
    EXPECT_EQ(rule->dst_mask, 32);
    EXPECT_EQ(rule->src_addr, 0x0A000005u);
    EXPECT_EQ(rule->dst_addr, 0x0A000001u);
    // "en0" from the packet is stored split into the name "en" and the unit 0.
    EXPECT_EQ(rule->interface_name.str(), "en");
    EXPECT_EQ(rule->unit, 0);
    // No expiry time was set, because auto-respond does not open the expiry sheet.
    EXPECT_EQ(rule->expires, 0u);
    // The same connection now passes without asking.
    EXPECT_NE(ctl({"packet", "tcp", "in", "10.0.0.5:51000", "10.0.0.1:22", "en0", "syn"}).find("allow"),
              std::string::npos);
}

class DenyingAlerterTest : public AlerterProgramTest {
protected:
    AutoRespondConfig autoRespond() const override { return {true, 1, 1}; }
};

// The driver restarted (with a new key) while the user's session was away:
// back, the alert application reads the key again, so its announcement and
// its services carry the new key and the daemon's asks reach it.
TEST_F(AllowingAlerterTest, AfterASwitchBackTheKeyIsReadAgain) {
    // Fake login service on the test bus. It registers session c7 as this user's, starting out
    // active.
    FakeSystemServices logind(system_->busAddress());
    logind.addSession("c7", getuid(), user_, 0, true);
    auto alerter = startAlerterInSession();
    // startAlerterInSession reports a failed start only through EXPECT, so the test stops here
    // itself.
    if (HasFailure()) return;
    logind.setSessionActive("c7", false);
    // While its session is away, the alert application releases every service name.
    ASSERT_TRUE(waitFor([&] { return alerterNames() == 0; }, std::chrono::seconds(20)));

    const uint32_t oldKey = system_->key();
    // The supervisor is stopped before the driver restarts. Then it starts anew and reads the new
    // key.
    kill(supervisor_, SIGINT);
    ASSERT_TRUE(system_->waitForExit(supervisor_, std::chrono::seconds(20)));
    system_->stopDriver();
    system_->startDriver();
    // The test only makes sense if the restart really changed the key. Otherwise the old key would
    // still work.
    ASSERT_NE(system_->key(), oldKey);
    supervisor_ = system_->startSupervisor();
    ASSERT_GT(system_->waitForServingWorker(supervisor_, std::chrono::seconds(20)), 0);
    // The fixture's own authorizer and preferences link are rebuilt for the new key and the new
    // daemon, so the ctl calls below are accepted.
    authorizer_ = std::make_unique<HVDaemonAuthorizer>(system_->key());
    pane_ = link("BRSDaemonServerForPrefs", BRSDaemonProtocolAdaptor::staticMetaObject);
    ASSERT_TRUE(pane_);

    const std::size_t away = connections();
    logind.setSessionActive("c7", true);
    // A new connection after the switch back means the announcement, made with the key read again,
    // was accepted.
    ASSERT_TRUE(waitFor([&] { return connections() > away; }, std::chrono::seconds(30))) << alerter->output();
    ctl({"rule", "add", "tcp", "in", "ask", "any", "any:22", "comment", "ask for ssh"});
    ctl({"packet", "tcp", "in", "10.0.0.5:51000", "10.0.0.1:22", "en0", "syn"});
    EXPECT_TRUE(waitFor([&] { return ruleWithComment("Added from ask alert").has_value(); },
                        std::chrono::seconds(30)))
        << alerter->output();
    // If the alert application had answered with the old key, the daemon would have logged a wrong
    // authentication code.
    for (const std::string& text : system_->log().texts()) {
        EXPECT_EQ(text.find("wrong authentication code"), std::string::npos) << text;
    }
}

TEST_F(DenyingAlerterTest, AllowedApplicationReversedEndsAsADenyAndLogRule) {
    auto alerter = startAlerter();
    const std::string program = root().real("/usr/bin/fetch");
    // The program file must exist in the test root. The ELF magic bytes make it look like a real
    // executable.
    root().makeParents("/usr/bin/fetch");
    root().writeFile("/usr/bin/fetch", "\x7F" "ELF");
    brisel_message_entry event;
    event.flags = EVT_APP | EVT_ALLOWED | EVT_ALERT | EVT_OUTBOUND | EVT_TCP;
    event.uid = getuid();
    event.dst_addr = 0x5DB8D822;
    event.app_path.set(program);
    // The event goes through the driver, so the daemon forwards it to the alert application like
    // any application alert.
    system_->inject({event});
    auto listing = [&] { return pane_->call<BRSAppListing>(QStringLiteral("getAppListing")); };
    ASSERT_TRUE(waitFor([&] { return !listing().rules.isEmpty(); }, std::chrono::seconds(30)))
        << alerter->output();
    // The first listed rule is the one the answer added, because the listing starts out empty, as
    // the wait above shows.
    const QByteArray data = listing().rules.constFirst();
    auto rule = decodeRecord<app_rule_entry>(
        {reinterpret_cast<const uint8_t*>(data.constData()), static_cast<std::size_t>(data.size())});
    ASSERT_TRUE(rule);
    EXPECT_EQ(rule->app_path.str(), program);
    // The event reported an allowed application. The denying auto-respond reverses that into deny,
    // and the rule also logs.
    EXPECT_EQ(rule->flags & (APP_ALLOW | APP_DENY | APP_LOG), APP_DENY | APP_LOG);
    EXPECT_EQ(rule->uid, static_cast<int32_t>(getuid()));
    // The rule does not carry the event's destination address: address and mask take these fixed
    // values instead.
    EXPECT_EQ(rule->addr, 0xFFFFFFFFu);
    EXPECT_EQ(rule->mask, 0);
}

TEST_F(DenyingAlerterTest, AScanFromAnIgnoredAddressShowsNoWindow) {
    // 10.9.9.9 is ignored for scans; 10.8.8.8 is not.
    const std::string ignored("\x0A\x09\x09\x09\x02\0\0\0\0\0\0\0", 12);
    plistfile::NodePtr dict(plist_new_dict());
    plist_t array = plist_new_array();
    plist_array_append_item(array, plist_new_data(ignored.data(), ignored.size()));
    plist_dict_set_item(dict.get(), alerterdefaults::kIgnoreList, array);
    // Written before the start, so the alert application loads it at launch. Owned by the test's
    // account with mode 0600.
    ASSERT_TRUE(plistfile::writeAtomically(ignoreListFile(), dict.get(), {getuid(), getgid(), 0600}));
    auto alerter = startAlerter();
    // Calls the flood service directly, the way the daemon would, instead of going through the
    // driver.
    auto flood = link("BRSAlerterFloodServer", BRSAlerterProtocolAdaptor::staticMetaObject);
    ASSERT_TRUE(flood);
    // The same report twice, differing only in source. Only the second source is missing from the
    // ignore list.
    for (uint32_t source : {0x0A090909u, 0x0A080808u}) {
        brisel_message_entry report;
        report.flags = EVT_TCP;
        report.src_addr = source;
        report.dst_addr = 0x0A000001;
        auto bytes = encodeRecord(report);
        flood->call(QStringLiteral("processScanAlert"),
                    QByteArray(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    EXPECT_TRUE(logged("Port Scan Detected shown: 10.8.8.8"));
    // The ignored source must never produce a shown-window log line, while the other source did.
    for (const std::string& text : system_->log().texts()) EXPECT_NE(text, "Port Scan Detected shown: 10.9.9.9");
}

TEST_F(AlerterProgramTest, QuitsAtTheNextUserUpdateOnceItsUserIsNoLongerAnAlertUser) {
    auto alerter = startAlerter();
    // The daemon's preferences service sends a user change for this user with flag 0. The test
    // expects the alert application to quit on it, as its user is no longer an alert user.
    pane_->call(QStringLiteral("processNewAlertUser_add"), QString::fromStdString(user_), uchar{0});
    auto status = alerter->wait(std::chrono::seconds(30));
    ASSERT_TRUE(status) << alerter->output();
    // Exit status 0 marks an orderly quit, not a crash or a kill.
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
}

// The alert application of an account other than root, with a second
// account on the machine: the daemon checks the owner of the alert
// application's names before it sends events, and the alert application
// obeys only the daemon.
class OtherAccountAlerterTest : public AlerterProgramTest {
protected:
    void SetUp() override {
        AlerterProgramTest::SetUp();
        if (HasFatalFailure()) return;
        // Only root can run the alert application under another account through setpriv and give
        // the home folder to that account.
        if (getuid() != 0) GTEST_SKIP() << "the alert user's account is taken as root";
        const auto accounts = machineAccounts(2);
        if (accounts.size() < 2) GTEST_SKIP() << "this machine has fewer than two unprivileged accounts";
        ada_ = accounts[0];
        bob_ = accounts[1];
        user_ = "ada";
        home_ = "/Users/ada";
        // The test root's password file maps the names ada and bob to the two real unprivileged
        // accounts found on the machine.
        root().writeFile(paths::kPasswdFile, "root:x:0:0:root:/var/root:/bin/sh\n" +
                                                 passwdLine("ada", ada_) + passwdLine("bob", bob_));
        std::string folder = root().real(home_);
        // Every level of the settings path belongs to ada, so her alert application can write its
        // property list there.
        for (const char* part : {"", "/.config", "/.config/briselx"}) {
            fs::create_directories(folder + part);
            ASSERT_EQ(chown((folder + part).c_str(), ada_.uid, ada_.gid), 0);
        }
        // Written again after user_ changed, so the daemon settings name ada as the alert user.
        writeSettings(autoRespond());
        chmod(root().path().c_str(), 0755);  // the bus socket lies under it
        chmod(root().real(paths::kLogSocket).c_str(), 0666);  // ada's alerter logs too
    }

    std::unique_ptr<ChildProcess> startAlerterOfAda() {
        // setpriv starts the alert application under ada's uid and gid.
        return startAlerter("/usr/bin/setpriv", asAccount(ada_, buildDir() + "/alerter/BRSAlerter",
                                                          {"--root", root().path()}));
    }

    // One call by bob on a service; the answer channel_peer printed.
    std::string callAsBob(const std::string& service, const std::string& member) {
        // Bob is given the current key, so any refusal comes from the check on the caller's uid,
        // not from a wrong key.
        return callAsAccount(bob_, system_->key(), service, member, {},
                             {{"DBUS_SYSTEM_BUS_ADDRESS", system_->busAddress()}});
    }

    AutoRespondConfig autoRespond() const override { return {true, 1, 0}; }

    MachineAccount ada_{};
    MachineAccount bob_{};
};

TEST_F(OtherAccountAlerterTest, AnotherUsersCallsAreRefusedWhileTheDaemonsArrive) {
    auto alerter = startAlerterOfAda();
    // All three names registered means the alert application is serving before bob's calls start.
    ASSERT_TRUE(waitFor([&] { return alerterNames() == 3; }));
    for (const char* service : {"BRSAlerterServerForDaemon", "BRSAlerterServerForDaemonPrefs",
                                "BRSAlerterFloodServer"}) {
        // Each of the three services refuses bob with the same error, not only the service named
        // in the log check below.
        EXPECT_EQ(callAsBob(service, "awakeFromNibFromAPI"), "error com.halvorn.Error.AccessDenied")
            << service;
    }
    // The refusal is logged with bob's uid and the reason.
    EXPECT_TRUE(logged("BRSAlerterServerForDaemon: Refused awakeFromNibFromAPI from uid " +
                       std::to_string(bob_.uid) + ": only the daemon calls this service"));
    // The daemon's own events still arrive: an ask, answered by auto-respond.
    ctl({"rule", "add", "tcp", "in", "ask", "any", "any:22", "comment", "ask for ssh"});
    ctl({"packet", "tcp", "in", "10.0.0.5:51000", "10.0.0.1:22", "en0", "syn"});
    EXPECT_TRUE(waitFor([&] { return ruleWithComment("Added from ask alert").has_value(); },
                        std::chrono::seconds(30)))
        << alerter->output();
}

TEST_F(OtherAccountAlerterTest, QuitsWithinFiveSecondsOfItsUsersRemovalAndLeavesTheBus) {
    auto alerter = startAlerterOfAda();
    ASSERT_TRUE(waitFor([&] { return alerterNames() == 3; }));
    // Timing starts just before the user change is sent, so the measured time covers the alert
    // application noticing it and quitting.
    const auto removed = std::chrono::steady_clock::now();
    pane_->call(QStringLiteral("processNewAlertUser_add"), QStringLiteral("ada"), uchar{0});
    auto status = alerter->wait(std::chrono::seconds(30));
    const auto took = std::chrono::steady_clock::now() - removed;
    ASSERT_TRUE(status) << alerter->output();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << alerter->output();
    // Five seconds, with slack for a loaded machine.
    EXPECT_LT(took, std::chrono::seconds(10));
    // Quitting also gives up all three service names on the bus.
    EXPECT_TRUE(waitFor([&] { return alerterNames() == 0; }));
}

// The key could not be read when the alert application announced itself
// (the driver's key device refused ada), so the daemon refused the
// announcement and would never have called it. The alert application says
// so and tries again every 5 seconds with the key read anew; once the key
// can be read it is connected and the daemon's asks reach it.
TEST_F(OtherAccountAlerterTest, ARefusedAnnouncementIsLoggedAndTriedAgainWithTheKeyReadAnew) {
    const std::string keyDevice = root().real(paths::kKeyDevice);
    struct stat device {};
    // The device's mode is saved here so that it can be put back exactly later.
    ASSERT_EQ(stat(keyDevice.c_str(), &device), 0);
    // Mode 0600 keeps the device readable only by its owner, so ada's alert application cannot
    // read the key.
    ASSERT_EQ(chmod(keyDevice.c_str(), 0600), 0);
    const std::size_t before = connections();
    auto env = alerterEnvironment();
    // A desktop session's own bus (here the same bus), where the services
    // go while the daemon's name service refuses the key.
    env["DBUS_SESSION_BUS_ADDRESS"] = system_->busAddress();
    ChildProcess alerter("/usr/bin/setpriv",
                         asAccount(ada_, buildDir() + "/alerter/BRSAlerter", {"--root", root().path()}),
                         env);
    // The refusal is logged together with the daemon's error text and the note that the alert
    // application will try again.
    EXPECT_TRUE(logged("BRSDaemonServerForAlerter refused alerterIsRunningNotification "
                       "(com.halvorn.Error.Authentication: alerterIsRunningNotification refused: "
                       "wrong authentication code); trying again"))
        << alerter.output();
    // The refused announcement made no connection.
    EXPECT_EQ(connections(), before);

    // Only the permission bits are restored. The next retry reads the key anew and succeeds.
    ASSERT_EQ(chmod(keyDevice.c_str(), device.st_mode & 07777), 0);
    ASSERT_TRUE(waitFor([&] { return connections() > before; }, std::chrono::seconds(30)))
        << alerter.output();
    // An ask after the reconnection proves the daemon now calls the alert application.
    ctl({"rule", "add", "tcp", "in", "ask", "any", "any:22", "comment", "ask for ssh"});
    ctl({"packet", "tcp", "in", "10.0.0.5:51000", "10.0.0.1:22", "en0", "syn"});
    EXPECT_TRUE(waitFor([&] { return ruleWithComment("Added from ask alert").has_value(); },
                        std::chrono::seconds(30)))
        << alerter.output();
}

// Quitting at start-up, before the stored ignore list was read, leaves the
// stored list as it was.
TEST_F(AlerterProgramTest, AQuitAtStartUpKeepsTheStoredIgnoreList) {
    // A one-entry ignore list in property-list form. The exact text is compared after each quit.
    const std::string stored =
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>ignoreList</key><array>"
        "<data>CgEBAQEAAAAAAAAA</data></array></dict></plist>";
    struct Case {
        const char* why;
        std::function<void()> prepare;
    } cases[] = {
        {"no settings file", [&] { std::filesystem::remove(root().real(paths::kDaemonSettings)); }},
        {"not an alert user",
         [&] {
             // The settings list only another user, so this user is not an alert user.
             root().writeFile(paths::kDaemonSettings,
                              "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>alertUsers</key>"
                              "<array><string>someoneelse</string></array></dict></plist>");
         }},
    };
    for (const Case& c : cases) {
        // Rewritten for each case, so a change made in an earlier case cannot hide one made in
        // this case.
        std::ofstream(ignoreListFile()) << stored;
        c.prepare();
        ChildProcess alerter(buildDir() + "/alerter/BRSAlerter", {"--root", root().path()},
                             alerterEnvironment());
        // No signal is sent: the alert application must quit on its own at start-up.
        auto status = alerter.wait(std::chrono::seconds(30));
        ASSERT_TRUE(status) << c.why;
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << c.why << alerter.output();
        std::ifstream in(ignoreListFile());
        const std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A byte-for-byte comparison, so any rewrite of the file fails unless it produces exactly
        // the same text.
        EXPECT_EQ(after, stored) << c.why;
    }
}

TEST_F(AlerterProgramTest, EachQuitSignalTakesTheOrderlyPath) {
    for (int signo : {SIGTERM, SIGINT, SIGQUIT, SIGHUP}) {
        // Removed first, so a file present afterwards can only have been written by this quit.
        std::filesystem::remove(ignoreListFile());
        auto alerter = startAlerter();
        // Each of the four signals is tried on a fresh process.
        alerter->signal(signo);
        auto status = alerter->wait(std::chrono::seconds(30));
        ASSERT_TRUE(status) << signo;
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << signo;
        // The ignore list was saved on the way out.
        EXPECT_TRUE(std::filesystem::exists(ignoreListFile())) << signo;
    }
}

TEST_F(AlerterProgramTest, ReconnectsWithinFiveSecondsAfterTheDaemonRestarts) {
    auto alerter = startAlerter();
    // Counted before the restart, so the wait below only ends on a new announcement to the
    // restarted daemon.
    const std::size_t before = connections();
    kill(supervisor_, SIGINT);
    ASSERT_TRUE(system_->waitForExit(supervisor_, std::chrono::seconds(20)));
    supervisor_ = system_->startSupervisor();
    ASSERT_GT(system_->waitForServingWorker(supervisor_, std::chrono::seconds(20)), 0);
    // Timing starts once the new daemon serves, because the alert application cannot connect any
    // earlier.
    const auto served = std::chrono::steady_clock::now();
    ASSERT_TRUE(waitFor([&] { return connections() > before; }, std::chrono::seconds(30)));
    // The 5-second retry found it, not a much later event; the slack is for
    // a loaded machine.
    EXPECT_LT(std::chrono::steady_clock::now() - served, std::chrono::seconds(15));
}

TEST_F(AlerterProgramTest, AUserSwitchAwayAndBackRegistersAllThreeServicesBeforeTheDaemonIsTold) {
    FakeSystemServices logind(system_->busAddress());
    // Session c7 starts active, so the alert application registers its services at once.
    logind.addSession("c7", getuid(), user_, 0, true);
    ChildProcess monitor("/usr/bin/dbus-monitor", {"--address", system_->busAddress(), "--monitor"});
    ASSERT_TRUE(waitFor([&] { return monitor.output().find("NameAcquired") != std::string::npos; }));
    auto alerter = startAlerterInSession();
    if (HasFailure()) return;
    // All three names are held before the switch away.
    ASSERT_EQ(alerterNames(), 3u);

    logind.setSessionActive("c7", false);
    ASSERT_TRUE(waitFor([&] { return alerterNames() == 0; }, std::chrono::seconds(20)));
    ASSERT_TRUE(waitFor([&] {
        // Going away sends the closing notification after the names are dropped.
        return monitor.output().find("member=alerterIsClosingNotification") != std::string::npos;
    }));
    // Everything up to here is the first run. Later searches only look at what follows the switch
    // back.
    const std::size_t away = monitor.output().size();

    logind.setSessionActive("c7", true);
    ASSERT_TRUE(waitFor([&] {
        return monitor.output().find("member=alerterIsRunningNotification", away) != std::string::npos;
    }, std::chrono::seconds(30)));
    const std::string back = monitor.output().substr(away);
    const std::size_t running = at(back, "member=alerterIsRunningNotification");
    for (const char* name : {"BRSAlerterFloodServer", "BRSAlerterServerForDaemonPrefs", "BRSAlerterServerForDaemon"}) {
        // The same search text as in the first test, with the closing quote, so the daemon service
        // does not match inside the prefs service.
        const std::size_t acquired = at(back, std::string("string \"com.halvorn.") + name + "\"");
        ASSERT_NE(acquired, std::string::npos) << name;
        EXPECT_LT(acquired, running) << name;
    }
    // Afterwards all three names are held again, with none missing or doubled.
    EXPECT_EQ(alerterNames(), 3u);
}

}  // namespace
}  // namespace brs::test
