// The status item against the real daemon, driver and bus: who gets one,
// the menu switching filtering with the display the daemon confirms, the
// configuration window's switch reaching the display, a daemon restart
// and a session switch away and back.
#include <gtest/gtest.h>

#include <QtGui/QAction>
#include <QtWidgets/QMenu>
#include <QtWidgets/QSystemTrayIcon>
#include <sys/stat.h>

#include <fstream>

#include "../daemon/fake_pane.h"
#include "brsprefsprotocol_adaptor.h"
#include "brsstatusiteminprotocol_adaptor.h"
#include "child_process.h"
#include "hvservice.h"
#include "machine_accounts.h"
#include "statusitem_fixture.h"

namespace brs::test {
namespace {

// Stands in for another status item holding the call-back name.
class OtherStatusItem : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE void updateStatusDisplayState() {}
};

class StatusItemTest : public ::testing::Test {
protected:
    bool showsOff(const BRSStatusItem& item) {
        return item.statusMenuItem()->text() == "Set To Active" &&
               item.trayIcon()->icon().cacheKey() == item.statusOffImage().cacheKey();
    }
    bool showsOn(const BRSStatusItem& item) {
        return item.statusMenuItem()->text() == "Set To Inactive" &&
               item.trayIcon()->icon().cacheKey() == item.statusOnImage().cacheKey();
    }
    int activePolicy() {
        return s_.daemonLink()->call<int>(QStringLiteral("getFirewallActivePolicy"));
    }
    // A status item (retrying every 300 ms) whose daemon was stopped and
    // started again; it has not reconnected yet: its retry runs on this
    // thread's events, which are not served after the start.
    std::unique_ptr<BRSStatusItem> itemAcrossADaemonRestart() {
        s_.startDaemon();
        s_.makeStatusUser(true);
        auto item = std::make_unique<BRSStatusItem>(BRSStatusItem::Options{std::chrono::milliseconds(300)});
        EXPECT_TRUE(item->initWithBundle(s_.bundlePath()));
        s_.stopDaemon();
        EXPECT_TRUE(serveUntil([&] { return !item->isConnected(); }));
        s_.startDaemon();
        return item;
    }
    // A stand-in pane the daemon tells of the status item: its call-back
    // service registered and the daemon told that it runs.
    std::unique_ptr<HVService> startPane(FakePane& pane) {
        auto service = HVService::registerService(
            HVRegistry::atAddress(QString::fromStdString(s_.system().busAddress())),
            QStringLiteral("BRSPrefsServerForDaemonAlerter"), BRSPrefsProtocolAdaptor::staticMetaObject,
            &pane, HVDaemonAuthorizer(s_.system().key()), HVRetryPolicy::single());
        auto daemon = s_.daemonLink();
        daemon->call(QStringLiteral("prefsIsRunningNotification"));
        daemon->call<int>(QStringLiteral("getFirewallActivePolicy"));  // after the one-way call
        return service;
    }

    StatusItemSystem s_;
};

TEST_F(StatusItemTest, RunsOnlyForStatusUsersWithADaemonAndAFreeName) {
    // No daemon.
    {
        BRSStatusItem item;
        EXPECT_FALSE(item.initWithBundle(s_.bundlePath()));
        EXPECT_TRUE(s_.system().log().waitForText("BRSStatusItem: Failed to connect to daemon"));
    }
    s_.startDaemon();
    // Not a status user: both connections are closed again.
    {
        BRSStatusItem item;
        EXPECT_FALSE(item.initWithBundle(s_.bundlePath()));
        EXPECT_FALSE(item.isConnected());
        EXPECT_FALSE(item.isRegistered());
        EXPECT_FALSE(s_.callbackNameOnBus());
        EXPECT_EQ(item.menu(), nullptr);
    }
    // The name is taken.
    s_.makeStatusUser(true);
    OtherStatusItem other;
    auto taken = HVService::registerService(
        HVRegistry::atAddress(QString::fromStdString(s_.system().busAddress())),
        QStringLiteral("BRSStatusItemServerForDaemonPrefs"),
        BRSStatusItemInProtocolAdaptor::staticMetaObject, &other,
        HVDaemonAuthorizer(s_.system().key()), HVRetryPolicy::single());
    ASSERT_TRUE(taken);
    {
        BRSStatusItem item;
        EXPECT_FALSE(item.initWithBundle(s_.bundlePath()));
        EXPECT_TRUE(s_.system().log().waitForText("BRSStatusItem: Failed to start server 1"));
        EXPECT_FALSE(item.isConnected());
    }
    taken->invalidate();
}

TEST_F(StatusItemTest, TheProgramEndsAtOnceForAUserWhoIsNoStatusUser) {
    s_.startDaemon();
    const RunResult run = runProgram(BRS_STATUSITEM_PATH, {"--root", s_.system().root().path()}, {},
                                     {{"QT_QPA_PLATFORM", "offscreen"}});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_FALSE(s_.callbackNameOnBus());
}

// A status item whose user was taken off the status users while it started
// (the pane's switch on and off again at once) showed its name on the bus
// for a moment: the pane hears through the daemon that it went.
TEST_F(StatusItemTest, AStartRefusedByTheDaemonTellsThePaneTheStatusItemWent) {
    s_.startDaemon();
    FakePane pane;
    auto service = startPane(pane);
    ASSERT_TRUE(service);

    BRSStatusItem item;
    EXPECT_FALSE(item.initWithBundle(s_.bundlePath()));
    EXPECT_TRUE(serveUntil([&] { return pane.count("updateStatusItemState") == 1; }));
    service->invalidate();
}

TEST_F(StatusItemTest, MenuSwitchesFilteringAndShowsWhatTheDaemonReports) {
    s_.startDaemon();
    s_.makeStatusUser(true);
    BRSStatusItem item;
    ASSERT_TRUE(item.initWithBundle(s_.bundlePath()));
    ASSERT_FALSE(item.statusOnImage().isNull());
    ASSERT_FALSE(item.statusOffImage().isNull());
    const QList<QAction*> actions = item.menu()->actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_EQ(actions[2]->text(), "Open Brisel X 2");
    EXPECT_TRUE(showsOn(item));

    item.statusMenuItem()->trigger();
    EXPECT_EQ(activePolicy(), 1);
    EXPECT_TRUE(showsOff(item));
    item.statusMenuItem()->trigger();
    EXPECT_EQ(activePolicy(), 0);
    EXPECT_TRUE(showsOn(item));

    // The configuration window switches filtering off: the daemon tells the
    // status item, which shows it.
    s_.daemonLink()->call(QStringLiteral("setFirewallActivePolicy"), 1);
    EXPECT_TRUE(serveUntil([&] { return showsOff(item); }));
    s_.daemonLink()->call(QStringLiteral("setFirewallActivePolicy"), 0);
    EXPECT_TRUE(serveUntil([&] { return showsOn(item); }));

    // Leaving in order: the name goes before the daemon hears of it.
    item.willUnload();
    EXPECT_FALSE(s_.callbackNameOnBus());
    EXPECT_FALSE(item.isConnected());
}

// Another account's call to the status item is refused; the daemon's own
// notices still reach it.
TEST_F(StatusItemTest, AnotherAccountsCallIsRefusedWhileTheDaemonsArrive) {
    if (getuid() != 0) GTEST_SKIP() << "the other account is taken as root";
    const auto accounts = machineAccounts(1);
    if (accounts.empty()) GTEST_SKIP() << "this machine has no unprivileged account";
    s_.startDaemon();
    s_.makeStatusUser(true);
    BRSStatusItem item;
    ASSERT_TRUE(item.initWithBundle(s_.bundlePath()));
    chmod(s_.system().root().path().c_str(), 0755);  // the bus socket lies under it

    EXPECT_EQ(callAsAccount(accounts[0], s_.system().key(), "BRSStatusItemServerForDaemonPrefs",
                            "updateStatusDisplayState", {},
                            {{"DBUS_SYSTEM_BUS_ADDRESS", s_.system().busAddress()}}, true),
              "error com.halvorn.Error.AccessDenied");
    EXPECT_TRUE(s_.system().log().waitForText(
        "BRSStatusItemServerForDaemonPrefs: Refused updateStatusDisplayState from uid " +
        std::to_string(accounts[0].uid) + ": only the daemon calls this service"));
    EXPECT_EQ(activePolicy(), 0);

    s_.daemonLink()->call(QStringLiteral("setFirewallActivePolicy"), 1);
    EXPECT_TRUE(serveUntil([&] { return showsOff(item); }));
}

TEST_F(StatusItemTest, OpenStartsTheConfigurationWindow) {
    s_.startDaemon();
    s_.makeStatusUser(true);
    BRSStatusItem item;
    ASSERT_TRUE(item.initWithBundle(s_.bundlePath()));
    // Without the program: a beep and the log line.
    item.openMenuItem()->trigger();
    EXPECT_TRUE(s_.system().log().waitForText("BRSStatusItem: Could not open System Preferences"));
    // The pane's program, a stand-in that notes its arguments.
    namespace fs = std::filesystem;
    auto& root = s_.system().root();
    const std::string program =
        root.real(std::string(paths::kPrefPane) + "/Contents/MacOS/BRSPrefs");
    fs::create_directories(fs::path(program).parent_path());
    const std::string marker = root.real("/pane-started");
    std::ofstream(program) << "#!/bin/sh\necho \"$@\" > \"" << marker << ".new\" && mv \"" << marker
                           << ".new\" \"" << marker << "\"\n";
    fs::permissions(program, fs::perms::owner_all);
    item.openMenuItem()->trigger();
    ASSERT_TRUE(serveUntil([&] { return fs::exists(marker); }));
    std::ifstream in(marker);
    std::string arguments;
    std::getline(in, arguments);
    EXPECT_EQ(arguments, "--root " + root.path());
}

TEST_F(StatusItemTest, WorksAgainAfterTheDaemonRestarts) {
    auto restarted = itemAcrossADaemonRestart();
    BRSStatusItem& item = *restarted;
    s_.daemonLink()->call(QStringLiteral("setFirewallActivePolicy"), 1);
    // Reconnected without a reload, the display follows the daemon again.
    EXPECT_TRUE(
        serveUntil([&] { return item.isConnected() && showsOff(item); }, std::chrono::seconds(30)));
    item.statusMenuItem()->trigger();
    EXPECT_EQ(activePolicy(), 0);
    EXPECT_TRUE(showsOn(item));
}

// The daemon came back without the user among the status users: the
// status item goes, and the pane hears of it.
TEST_F(StatusItemTest, AReconnectionThatFindsTheUserGoneTellsThePane) {
    auto item = itemAcrossADaemonRestart();
    s_.makeStatusUser(false);
    FakePane pane;
    auto service = startPane(pane);
    ASSERT_TRUE(service);

    EXPECT_TRUE(serveUntil([&] { return pane.count("updateStatusItemState") == 1; }));
    EXPECT_FALSE(s_.callbackNameOnBus());
    service->invalidate();
}

TEST_F(StatusItemTest, SessionAwayAndBackRegistersAgainAndRefreshes) {
    s_.startDaemon();
    s_.makeStatusUser(true);
    BRSStatusItem item;
    ASSERT_TRUE(item.initWithBundle(s_.bundlePath()));
    ASSERT_TRUE(s_.callbackNameOnBus());

    s_.services().setSessionActive("1", false);
    ASSERT_TRUE(serveUntil([&] { return !s_.callbackNameOnBus(); }));
    EXPECT_FALSE(item.isConnected());
    item.statusMenuItem()->trigger();  // does nothing while away
    s_.daemonLink()->call(QStringLiteral("setFirewallActivePolicy"), 1);
    EXPECT_EQ(activePolicy(), 1);
    EXPECT_TRUE(showsOn(item));

    s_.services().setSessionActive("1", true);
    EXPECT_TRUE(serveUntil([&] { return s_.callbackNameOnBus() && showsOff(item); }));
    EXPECT_TRUE(item.isConnected());
}

// Back in a session while the daemon is away: the failed reconnection
// leaves the retry running, so the item finds the daemon once it returns.
TEST_F(StatusItemTest, AFailedReconnectionAfterASwitchBackIsRetriedUntilTheDaemonIsThere) {
    s_.startDaemon();
    s_.makeStatusUser(true);
    BRSStatusItem item(BRSStatusItem::Options{std::chrono::milliseconds(300)});
    ASSERT_TRUE(item.initWithBundle(s_.bundlePath()));

    s_.services().setSessionActive("1", false);
    ASSERT_TRUE(serveUntil([&] { return !s_.callbackNameOnBus(); }));
    s_.stopDaemon();
    s_.services().setSessionActive("1", true);
    // The switch back found no daemon.
    serveUntil([] { return false; }, std::chrono::seconds(1));
    EXPECT_FALSE(item.isConnected());

    s_.startDaemon();
    s_.daemonLink()->call(QStringLiteral("setFirewallActivePolicy"), 1);
    EXPECT_TRUE(serveUntil([&] { return item.isConnected() && s_.callbackNameOnBus() && showsOff(item); },
                           std::chrono::seconds(30)));
    item.statusMenuItem()->trigger();
    EXPECT_EQ(activePolicy(), 0);
    EXPECT_TRUE(showsOn(item));
}

}  // namespace
}  // namespace brs::test

#include "statusitem_test.moc"
