// The pane against the real daemon, driver and bus: start, the daemon
// connection, call-backs, the lock through polkit and user switching.
#include <gtest/gtest.h>

#include <QtCore/QTimer>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusServiceWatcher>
#include <QtGui/QAccessible>
#include <QtGui/QAction>
#include <QtGui/QStandardItemModel>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTableView>
#include <QtWidgets/QToolButton>

#include "../daemon/rule_records.h"
#include "brsprefsviews.h"
#include "brsdaemonstatusprotocol_adaptor.h"
#include "brsrulespanel.h"
#include "machine_accounts.h"
#include "pane_fixture.h"
#include "platform/systemversion.h"
#include "records/codes.h"
#include "ui_brslockbuttonview.h"
#include "ui_brsmainview.h"
#include "ui_brsrulespanel.h"

namespace brs::test {
namespace {

// Each test gets its own PaneSystem. The helpers read the main view's pop-up, the widget filling
// the main area, and the driver's active policy as the daemon reports it.
class PaneTest : public ::testing::Test {
protected:
    // The own-button lock cases set this variable. Unsetting it after each test means no later
    // test starts with it set.
    void TearDown() override { unsetenv(kSystemVersionVariable); }

    QComboBox* statusButton() { return pane_.window().mainView()->ui().mainViewStatusButton; }
    QWidget* mainContent() {
        auto* layout = pane_.window().mainView()->ui().mainViewMainView->layout();
        // The main area shows one content widget, at index 0. This returns null when the layout is
        // empty.
        return layout->count() > 0 ? layout->itemAt(0)->widget() : nullptr;
    }
    bool showsSettings() { return mainContent() == pane_.window().advancedView(); }
    int32_t driverActivePolicy() {
        auto link = pane_.daemonLink();
        // Returns -1 when there is no daemon link. That keeps it apart from the policies 0 and 1
        // used in these tests.
        return link ? link->call<int>(QStringLiteral("getFirewallActivePolicy")) : -1;
    }

    PaneSystem pane_;
};

TEST_F(PaneTest, StartsLockedWithNamesRegisteredAndShowsFirewallAndLocation) {
    pane_.startDaemon();
    auto link = pane_.daemonLink();
    ASSERT_TRUE(link);
    // Policy 1 is set before the pane exists, so the pane must read it at start. The check below
    // expects pop-up index 1.
    link->call(QStringLiteral("setFirewallActivePolicy"), 1);
    ASSERT_TRUE(waitFor([&] { return driverActivePolicy() == 1; }));

    pane_.openPane();
    // The three names were registered during creation, before the daemon
    // heard the pane runs.
    EXPECT_EQ(pane_.paneNames().size(), 3u);
    EXPECT_FALSE(pane_.pane().isInert());
    EXPECT_FALSE(pane_.pane().isAuthorized());
    EXPECT_FALSE(statusButton()->isEnabled());
    // A locked pane shows the authorization warning view instead of the settings.
    EXPECT_EQ(mainContent(), pane_.window().authWarnView());
    EXPECT_EQ(statusButton()->currentIndex(), 1);  // filtering is off
    EXPECT_EQ(pane_.window().mainView()->ui().advancedRuleLocationField->text(), "Home");
    EXPECT_TRUE(pane_.alerts().seen.empty());

    // The add-on's lock control, from the bundle's resources.
    HVAuthorizationView* view = pane_.pane().authorizationView();
    ASSERT_NE(view, nullptr);
    QWidget* control = view->widget();
    EXPECT_EQ(control->parentWidget(), pane_.window().mainView()->ui().mainAuthView);
    EXPECT_EQ(control->geometry(), QRect(0, 0, 350, 33));
    EXPECT_FALSE(view->autoupdate());
    EXPECT_FALSE(view->isAuthorized());
    EXPECT_EQ(view->flags(), HVAuthorizationView::kExtendRights);
    EXPECT_EQ(view->rightString(), "com.halvorn.briselx.admin");
}

TEST_F(PaneTest, PopUpSwitchesFilteringInTheDriver) {
    pane_.startDaemon();
    // The polkit answer is set before opening, so the first click on the lock opens it.
    pane_.services().setPolkitAnswer(getuid(), PolkitAnswer::Yes);
    pane_.openPane();
    // Throughout this test, pop-up index and driver policy carry the same number: index 0 is
    // policy 0 and index 1 is policy 1.
    ASSERT_EQ(statusButton()->currentIndex(), 0);
    // Open the lock first: the pop-up is disabled while locked.
    QTest::mouseClick(pane_.window().findChild<QToolButton*>("pantherAuthViewButton"),
                      Qt::LeftButton);
    ASSERT_TRUE(serveUntil([&] { return pane_.pane().isAuthorized(); }));

    // Goes 1, 0, 1, so both directions are checked, and the last step repeats a switch that has
    // already been made once.
    for (int index : {1, 0, 1}) {
        // setCurrentIndex alone does not emit activated, which Qt emits only for user choices. The
        // signal is emitted by hand to stand for the person's pick.
        statusButton()->setCurrentIndex(index);
        emit statusButton()->activated(index);
        EXPECT_TRUE(waitFor([&] { return driverActivePolicy() == index; })) << index;
    }
    EXPECT_TRUE(pane_.alerts().seen.empty());

    // With Classic cut off from the network (the application defaults' box),
    // switching off first says that Classic stays cut off.
    auto* classic = pane_.window().findChild<QCheckBox*>("advancedApplicationsDefaultClassicBox");
    ASSERT_NE(classic, nullptr);
    // The Classic box is unchecked only after the first loop. Until then, no alert can come from
    // it.
    classic->setChecked(false);
    statusButton()->setCurrentIndex(0);
    emit statusButton()->activated(0);
    ASSERT_TRUE(waitFor([&] { return driverActivePolicy() == 0; }));
    // Switching to 0 with Classic cut off raises no alert. Only the switch to 1 below raises one,
    // answered by the fixture's clicks.
    EXPECT_TRUE(pane_.alerts().seen.empty());
    statusButton()->setCurrentIndex(1);
    emit statusButton()->activated(1);
    ASSERT_EQ(pane_.alerts().countTitled("Classic status."), 1);
    EXPECT_TRUE(waitFor([&] { return driverActivePolicy() == 1; }));
}

TEST_F(PaneTest, RuleAddedByAnotherClientRefreshesOnTheMainThread) {
    pane_.startDaemon();
    pane_.openPane();
    std::vector<bool> onMainThread;
    // Records, for each emission, whether the slot ran on the application's main thread.
    QObject::connect(&pane_.pane(), &BRSPrefsController::refreshTCPTableRequested,
                     [&] { onMainThread.push_back(QThread::currentThread() == qApp->thread()); });
    auto link = pane_.daemonLink();
    // The rule is encoded to bytes and sent through the daemon link, as a client other than the
    // pane would send it.
    const auto rule =
        encodeRecord(makeRule(RULE_TCP | RULE_IN | RULE_ALLOW, 2222, "from elsewhere"));
    const QByteArray bytes(reinterpret_cast<const char*>(rule.data()),
                           static_cast<int>(rule.size()));
    // A return of 0 from the daemon is expected for an accepted addition.
    EXPECT_EQ(
        link->call<int>(QStringLiteral("processRule_add_refreshPrefs"), bytes, uchar(1), uchar(1)),
        0);
    ASSERT_TRUE(serveUntil([&] { return !onMainThread.empty(); }));
    EXPECT_TRUE(onMainThread.front());
}

TEST_F(PaneTest, UninstallButtonStartsTheUninstallerOrSaysItCannot) {
    // Only creates the pane, without restoring preferences or the start step, and passes a single
    // retry policy and a zero delay.
    pane_.createPane({HVRetryPolicy::single(), std::chrono::milliseconds(0)});
    int terminations = 0;
    QObject::connect(&pane_.pane(), &BRSPrefsController::hostTerminationRequested,
                     [&] { ++terminations; });
    auto* button = pane_.window().findChild<QPushButton*>("aboutUninstallButton");
    // With no uninstaller in the root, the click only logs its failure and does not ask the host
    // to terminate.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(pane_.system().log().waitForText("BRSPrefs: unable to open uninstaller"));
    EXPECT_EQ(terminations, 0);

    const std::string program =
        std::string(paths::kSupportDir) + "/BRSUninstall.app/Contents/MacOS/BRSUninstall";
    const std::string started = pane_.system().root().real("/tmp/uninstaller-started");
    pane_.system().root().makeParents(program);
    // The script writes the arguments it was started with into a file under the root's /tmp.
    pane_.system().root().writeFile(program, "#!/bin/sh\necho \"$@\" > " + started + "\n");
    // owner_all makes the script executable for its owner, and the start needs that.
    std::filesystem::permissions(pane_.system().root().real(program),
                                 std::filesystem::perms::owner_all);
    // The script's redirect needs /tmp to exist inside the root.
    std::filesystem::create_directories(pane_.system().root().real("/tmp"));
    // Cleared, so a wait later in this test cannot match the first click's log line.
    pane_.system().log().clear();
    QTest::mouseClick(button, Qt::LeftButton);
    // The file is there before the script has written its line.
    const std::string expected = "--root " + pane_.system().root().path() + "\n";
    EXPECT_TRUE(waitFor([&] {
        return pane_.system().root().readFile("/tmp/uninstaller-started") == expected;
    })) << pane_.system().root().readFile("/tmp/uninstaller-started");
    // Only the successful start asks for host termination, once.
    EXPECT_EQ(terminations, 1);
}

TEST_F(PaneTest, LockControlMayGoBeforeThePane) {
    pane_.startDaemon();
    pane_.openPane();
    ASSERT_NE(pane_.pane().authorizationView(), nullptr);
    // The control belongs to its container; the pane only watches it.
    delete pane_.pane().authorizationView()->widget();
    EXPECT_EQ(pane_.pane().authorizationView(), nullptr);
    EXPECT_FALSE(pane_.pane().usesAuthorizationView());
    // Closing afterwards must not reach the deleted widget.
    pane_.closePane();
}

TEST_F(PaneTest, MissingDaemonGivesTheAlertAndAnInertPane) {
    // No daemon is started. The single retry and zero delay let the pane give up without waiting.
    pane_.openPane({HVRetryPolicy::single(), std::chrono::milliseconds(0)});
    // Exactly one alert appears for the missing daemon, not one per attempt.
    ASSERT_EQ(pane_.alerts().seen.size(), 1u);
    EXPECT_EQ(pane_.alerts().seen[0].title, "BRSDaemon is not running.");
    EXPECT_EQ(pane_.alerts().seen[0].message,
              "Please start the BRSDaemon and reopen System Preferences.");
    EXPECT_TRUE(pane_.system().log().waitForText("Daemon is not running"));
    EXPECT_TRUE(pane_.pane().isInert());
    EXPECT_FALSE(statusButton()->isEnabled());
    auto* lock = pane_.window().findChild<QWidget*>("pantherAuthView");
    ASSERT_NE(lock, nullptr);
    // An inert pane hides the lock as well as disabling the pop-up.
    EXPECT_FALSE(lock->isVisible());
}

// Without the daemon's name service the call-back names go nowhere: not to
// the session bus (here the daemon's bus stands in for it, so a name put
// there would show), and the failure is logged as one.
TEST_F(PaneTest, WithoutTheNameServiceTheNamesAreNotRegisteredElsewhere) {
    // The variable is set only while the pane opens. Any name the pane put on a "session bus"
    // would land on the daemon's bus, where paneNames sees it.
    setenv("DBUS_SESSION_BUS_ADDRESS", pane_.system().busAddress().c_str(), 1);
    // Passes a retry policy built from 3 and 20 ms, with a zero delay.
    pane_.openPane({{3, std::chrono::milliseconds(20)}, std::chrono::milliseconds(0)});
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    EXPECT_TRUE(pane_.paneNames().empty());
    EXPECT_TRUE(pane_.system().log().waitForContaining("Could not find BRSDaemonPNSServerForPrefs"));
    EXPECT_TRUE(pane_.system().log().waitForContaining("Could not register Daemon Log server connection"));
}

// The three names come onto the bus in order: daemon, alerter, log.
TEST_F(PaneTest, TheCallbackNamesComeOntoTheBusInOrder) {
    pane_.startDaemon();
    // A separately named connection watches from outside the pane, as any other bus client would.
    QDBusConnection watcher = QDBusConnection::connectToBus(
        QString::fromStdString(pane_.system().busAddress()), QStringLiteral("name-watcher"));
    ASSERT_TRUE(watcher.isConnected());
    const QStringList expected = {QStringLiteral("com.halvorn.BRSPrefsServerForDaemon"),
                                  QStringLiteral("com.halvorn.BRSPrefsServerForDaemonAlerter"),
                                  QStringLiteral("com.halvorn.BRSPrefsServerForDaemonLog")};
    QDBusServiceWatcher watch;
    watch.setConnection(watcher);
    watch.setWatchMode(QDBusServiceWatcher::WatchForRegistration);
    watch.setWatchedServices(expected);
    QStringList acquired;
    QObject::connect(&watch, &QDBusServiceWatcher::serviceRegistered,
                     [&](const QString& name) { acquired.append(name); });
    // Four open and close rounds; the order must hold on each of them.
    for (int start = 0; start < 4; ++start) {
        SCOPED_TRACE(start);
        acquired.clear();
        pane_.openPane();
        ASSERT_TRUE(serveUntil([&] { return acquired.size() == 3; }));
        EXPECT_EQ(acquired, expected);
        pane_.closePane();
        // Waits until every name has left. A name still owned would not be reported as registered
        // in the next round.
        ASSERT_TRUE(serveUntil([&] { return pane_.paneNames().empty(); }));
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("name-watcher"));
}

// Every control of the running pane has an accessible name: the window,
// each panel the controller built, and every sheet and window they made.
TEST_F(PaneTest, EveryControlOfTheRunningPaneHasAnAccessibleName) {
    ASSERT_TRUE(pane_.openUnlocked());
    int checked = 0;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        QList<QWidget*> widgets = top->findChildren<QWidget*>();
        widgets.prepend(top);
        for (QWidget* w : widgets) {
            // Only buttons, combo boxes, tab widgets, item views and line edits count as controls
            // here.
            const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) ||
                                 qobject_cast<QTabWidget*>(w) ||
                                 qobject_cast<QAbstractItemView*>(w) || qobject_cast<QLineEdit*>(w);
            // Unnamed widgets and Qt's internal qt_ widgets are skipped.
            if (!control || w->objectName().isEmpty() ||
                w->objectName().startsWith(QLatin1String("qt_")))
                continue;
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
            ASSERT_NE(a, nullptr);
            EXPECT_FALSE(a->text(QAccessible::Name).isEmpty())
                << top->objectName().toStdString() << " / " << w->objectName().toStdString();
            ++checked;
        }
    }
    // The panels are there: the rules tables, the applications outline, the logs.
    for (const char* name : {"advancedRuleTCPTableView", "advancedApplicationsOutlineView",
                             "advancedNewRuleAddButton", "advancedAppSheetMainAddButton"}) {
        EXPECT_NE(pane_.window().findChild<QWidget*>(name), nullptr) << name;
    }
    // Guards against a pass where no control was checked at all.
    EXPECT_GT(checked, 0);
}

TEST_F(PaneTest, DaemonDyingLaterGivesOneErrorAlert) {
    pane_.startDaemon();
    pane_.openPane();
    // The daemon goes away after the pane has connected. The two status updates and the click
    // below must together give only one Error alert.
    pane_.stopDaemon();
    // The daemon's call-backs and the person's clicks that follow.
    pane_.pane().updateFirewallStatus();
    pane_.pane().updateFirewallStatus();
    pane_.pane().mainViewStatusButtonAction(1);
    ASSERT_EQ(pane_.alerts().countTitled("Error"), 1);
    // The message begins with "An " and carries the reason after the fixed text.
    EXPECT_TRUE(pane_.alerts().seen[0].message.startsWith("An "));
    EXPECT_TRUE(
        pane_.alerts().seen[0].message.contains("Daemon is probably unavailable.\nReason: "));
    // After the failure, the pane reports its connection to the daemon as down.
    EXPECT_FALSE(pane_.pane().prefsToDaemonConnection().isConnected());
}

// The lock, through the add-on's control and through the pane's own button
// (systems before 10.3), with each of polkit's answers.
struct LockCase {
    const char* name;
    bool ownButton;
    PolkitAnswer answer;
    bool opens;
};

class LockTest : public PaneTest, public ::testing::WithParamInterface<LockCase> {};

TEST_P(LockTest, ClickAsksPolkitAndTellsTheDaemon) {
    const LockCase& c = GetParam();
    // Set before openPane, so the pane created afterwards sees it. TearDown unsets it again.
    if (c.ownButton) setenv(kSystemVersionVariable, "1028", 1);
    pane_.startDaemon();
    pane_.services().setPolkitAnswer(getuid(), c.answer);
    // The 300 ms delay keeps the polkit check pending for a while. The wait below for the button
    // to be enabled again covers that stretch.
    pane_.services().setPolkitDelay(std::chrono::milliseconds(300));
    pane_.openPane();
    const char* buttonName = c.ownButton ? "mainViewAuthButton" : "pantherAuthViewButton";
    auto* button = pane_.window().findChild<QToolButton*>(buttonName);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isVisible());

    QTest::mouseClick(button, Qt::LeftButton);
    // One click makes exactly one polkit check.
    ASSERT_TRUE(serveUntil([&] { return pane_.services().polkitChecks().size() == 1; }));
    const auto check = pane_.services().polkitChecks()[0];
    EXPECT_EQ(check.actionId, "com.halvorn.briselx.admin");
    EXPECT_EQ(check.uid, getuid());
    EXPECT_EQ(check.flags & 1u, 1u);  // the person may be asked
    ASSERT_TRUE(serveUntil([&] { return button->isEnabled(); }));
    // The result is not checked here. This only waits up to 5 s, and the expectations below report
    // any mismatch.
    serveUntil([&] { return pane_.pane().isAuthorized() == c.opens; }, std::chrono::seconds(5));
    EXPECT_EQ(pane_.pane().isAuthorized(), c.opens);
    EXPECT_EQ(showsSettings(), c.opens);
    EXPECT_EQ(statusButton()->isEnabled(), c.opens);
    // The daemon remembers the user exactly when the lock opened.
    EXPECT_TRUE(waitFor([&] { return pane_.daemonRemembersUser() == c.opens; }));
    if (!c.opens) return;

    // Locking again is told to the daemon too.
    QTest::mouseClick(button, Qt::LeftButton);
    // Locking takes effect at once without asking polkit. The check count stays at 1.
    EXPECT_FALSE(pane_.pane().isAuthorized());
    EXPECT_FALSE(showsSettings());
    EXPECT_TRUE(waitFor([&] { return !pane_.daemonRemembersUser(); }));
    EXPECT_EQ(pane_.services().polkitChecks().size(), 1u);
}

// Each instance is named after its case, such as
// LockTest.ClickAsksPolkitAndTellsTheDaemon/AddOnNo.
INSTANTIATE_TEST_SUITE_P(
    Answers, LockTest,
    ::testing::Values(LockCase{"AddOnYes", false, PolkitAnswer::Yes, true},
                      LockCase{"AddOnNo", false, PolkitAnswer::No, false},
                      LockCase{"AddOnCancelled", false, PolkitAnswer::Cancelled, false},
                      LockCase{"OwnButtonYes", true, PolkitAnswer::Yes, true},
                      LockCase{"OwnButtonNo", true, PolkitAnswer::No, false},
                      LockCase{"OwnButtonCancelled", true, PolkitAnswer::Cancelled, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PaneTest, RememberedUserOpensWithoutAskingAndStartIsNotReported) {
    pane_.startDaemon();
    auto link = pane_.daemonLink();
    // The daemon is told of this user before the pane exists, so the pane opens already
    // authorized.
    link->call(QStringLiteral("addNewAuthorizedUser_add"), QString::fromStdString(pane_.userName()),
               uchar(1));
    ASSERT_TRUE(waitFor([&] { return pane_.daemonRemembersUser(); }));

    pane_.openPane();
    EXPECT_TRUE(pane_.pane().isAuthorized());
    EXPECT_TRUE(showsSettings());
    EXPECT_TRUE(statusButton()->isEnabled());
    // Opening for a remembered user asks polkit nothing.
    EXPECT_TRUE(pane_.services().polkitChecks().empty());
    auto* view = pane_.pane().authorizationView();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isAuthorized());
    EXPECT_EQ(view->flags(), HVAuthorizationView::kExtendRights);
    // The start-up locking was not reported: the daemon still remembers.
    serveFor(std::chrono::milliseconds(300));
    EXPECT_TRUE(pane_.daemonRemembersUser());
    // The person's first locking is reported: the daemon forgets the user.
    QTest::mouseClick(pane_.window().findChild<QToolButton*>("pantherAuthViewButton"),
                      Qt::LeftButton);
    EXPECT_TRUE(waitFor([&] { return !pane_.daemonRemembersUser(); }));
    EXPECT_FALSE(pane_.pane().isAuthorized());
}

TEST_F(PaneTest, FirstOpeningAsksAboutTheSetupAssistantOnce) {
    pane_.startDaemon();
    // Removes the preferences the fixture wrote, so this pane is asked the first-run question.
    pane_.forgetFirstRun();
    pane_.services().setPolkitAnswer(getuid(), PolkitAnswer::Yes);
    pane_.openPane({HVRetryPolicy::standard(), std::chrono::milliseconds(50)});
    int assistant = 0;
    QObject::connect(&pane_.pane(), &BRSPrefsController::setupAssistantRequested,
                     [&] { ++assistant; });
    // "Yes" opens the setup assistant, which this test cancels.
    QTimer cancel;
    // Every 20 ms, if the active modal window is named mainwin, clicks its cancelButton. The setup
    // assistant is closed that way.
    QObject::connect(&cancel, &QTimer::timeout, [] {
        auto* window = QApplication::activeModalWidget();
        if (window != nullptr && window->objectName() == QLatin1String("mainwin")) {
            window->findChild<QPushButton*>("cancelButton")->click();
        }
    });
    cancel.start(20);
    auto* button = pane_.window().findChild<QToolButton*>("pantherAuthViewButton");
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(serveUntil([&] { return pane_.alerts().countTitled("First run.") == 1; }));
    // Waits up to 2 s for the assistant request. The count is then checked exactly.
    serveUntil([&] { return assistant == 1; }, std::chrono::seconds(2));
    EXPECT_EQ(assistant, 1);
    // After the question has been answered, the pane reports firstRun as set.
    EXPECT_TRUE(pane_.pane().firstRun());

    // A second pane of the same user is not asked again.
    QTest::mouseClick(button, Qt::LeftButton);
    pane_.closePane();
    pane_.openPane({HVRetryPolicy::standard(), std::chrono::milliseconds(50)});
    // The reopened pane reads the stored preferences and already reports firstRun.
    EXPECT_TRUE(pane_.pane().firstRun());
    QTest::mouseClick(pane_.window().findChild<QToolButton*>("pantherAuthViewButton"),
                      Qt::LeftButton);
    ASSERT_TRUE(serveUntil([&] { return pane_.pane().isAuthorized(); }));
    // Leaves 300 ms for a late alert. The count must still be 1 over both openings.
    serveFor(std::chrono::milliseconds(300));
    EXPECT_EQ(pane_.alerts().countTitled("First run."), 1);
}

TEST_F(PaneTest, UserSwitchDropsAndRestoresTheNames) {
    pane_.startDaemon();
    pane_.openPane();
    ASSERT_EQ(pane_.paneNames().size(), 3u);

    // Making session "1" inactive drops all three names and freezes the pane's threads. It also
    // closes its daemon connection.
    pane_.services().setSessionActive("1", false);
    ASSERT_TRUE(serveUntil([&] { return pane_.paneNames().empty(); }));
    EXPECT_TRUE(BRSPrefsController::freezeThreads());
    EXPECT_FALSE(pane_.pane().prefsToDaemonConnection().isConnected());

    int refreshes = 0;
    QObject::connect(&pane_.pane(), &BRSPrefsController::refreshTCPTableRequested,
                     [&] { ++refreshes; });
    // Reactivating the session reconnects, registers the names again and lifts the freeze.
    pane_.services().setSessionActive("1", true);
    ASSERT_TRUE(serveUntil([&] { return pane_.pane().prefsToDaemonConnection().isConnected(); }));
    EXPECT_EQ(pane_.paneNames().size(), 3u);
    EXPECT_FALSE(BRSPrefsController::freezeThreads());
    // The unfreeze refreshed the tables, and call-backs arrive again.
    EXPECT_GE(refreshes, 1);
    refreshes = 0;
    auto link = pane_.daemonLink();
    // A rule added after the return must still reach the pane as a refresh.
    const auto rule = encodeRecord(makeRule(RULE_TCP | RULE_IN | RULE_DENY, 2323));
    link->call<int>(
        QStringLiteral("processRule_add_refreshPrefs"),
        QByteArray(reinterpret_cast<const char*>(rule.data()), static_cast<int>(rule.size())),
        uchar(1), uchar(1));
    EXPECT_TRUE(serveUntil([&] { return refreshes >= 1; }));
}

// A quick away-and-back: the return arrives while the names are still
// leaving the bus (inside the freeze's event loop). The pane ends connected, with its names, and serves calls.
TEST_F(PaneTest, AQuickAwayAndBackSwitchEndsConnected) {
    pane_.startDaemon();
    pane_.openPane();
    ASSERT_EQ(pane_.paneNames().size(), 3u);
    int refreshes = 0;
    QObject::connect(&pane_.pane(), &BRSPrefsController::refreshTCPTableRequested,
                     [&] { ++refreshes; });
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // The return is handled inside the freeze, while its names leave.
        QTimer::singleShot(0, &pane_.pane(), [&] { pane_.pane().sessionActiveChanged(true); });
        pane_.pane().sessionActiveChanged(false);
        // The condition is never true, so this serves events for the full 300 ms and lets late bus
        // traffic arrive.
        serveUntil([] { return false; }, std::chrono::milliseconds(300));
        ASSERT_TRUE(serveUntil([&] {
            return pane_.pane().prefsToDaemonConnection().isConnected() &&
                   pane_.paneNames().size() == 3u;
        }));
        EXPECT_FALSE(BRSPrefsController::freezeThreads());
        // A real call over the kept connection must return a value, not merely show as connected.
        EXPECT_TRUE(
            pane_.pane().prefsToDaemonConnection().call<int>(QStringLiteral("getAppPolicy")).has_value());
    }
    refreshes = 0;
    const auto rule = encodeRecord(makeRule(RULE_TCP | RULE_IN | RULE_DENY, 2424));
    pane_.daemonLink()->call<int>(
        QStringLiteral("processRule_add_refreshPrefs"),
        QByteArray(reinterpret_cast<const char*>(rule.data()), static_cast<int>(rule.size())),
        uchar(1), uchar(1));
    EXPECT_TRUE(serveUntil([&] { return refreshes >= 1; }));
}

// The context menus of the panels: the rules panel's tables (filled with
// blank rows) and the applications panel's own buttons.
TEST_F(PaneTest, MenuItemsFollowTheSelectedTableAndTheButtons) {
    // Only creates the pane. The panels exist and their tables are filled directly, without a
    // daemon.
    pane_.createPane({HVRetryPolicy::single(), std::chrono::milliseconds(0)});
    auto* rules = pane_.window().findChild<BRSRulesPanel*>();
    ASSERT_NE(rules, nullptr);
    QTabWidget* ruleTabs = rules->ui().advancedRuleTabView;
    // Tab 0 gets 2 rows, tab 1 none and tab 2 one. Edit and delete are enabled only on a tab with
    // rows.
    const int rows[] = {2, 0, 1};
    for (int i = 0; i < 3; ++i) {
        rules->source(i).getDataPtr().resize(static_cast<std::size_t>(rows[i]));
        rules->source(i).reload();
    }
    auto* remove = pane_.window().findChild<QPushButton*>("advancedApplicationsRemoveButton");
    auto* edit = pane_.window().findChild<QPushButton*>("advancedApplicationsEditButton");
    ASSERT_TRUE(remove && edit);
    // The applications items follow these buttons' enabled state, whatever rule tab is current.
    remove->setEnabled(false);
    edit->setEnabled(true);

    struct Case {
        int ruleTab;
        const char* item;
        bool enabled;
    } cases[] = {
        {0, "advancedRuleEditMenuItem", true},
        {0, "advancedRuleDeleteMenuItem", true},
        {1, "advancedRuleEditMenuItem", false},
        {1, "advancedRuleDeleteMenuItem", false},
        {2, "advancedRuleDeleteMenuItem", true},
        {1, "advancedApplicationsRemoveMenuItem", false},
        {1, "advancedApplicationsEditMenuItem", true},
        {1, "someOtherMenuItem", true},
    };
    for (const Case& c : cases) {
        ruleTabs->setCurrentIndex(c.ruleTab);
        // validateMenuItem decides by the item's object name alone. An unknown name such as
        // someOtherMenuItem is enabled.
        QAction item;
        item.setObjectName(c.item);
        EXPECT_EQ(pane_.pane().validateMenuItem(&item), c.enabled)
            << c.item << " tab " << c.ruleTab;
    }
}


// The pane of an account other than root (pane_of_account, run under it),
// with a second account on the machine. The daemon's settings list the
// first as an authorized user, so the pane opens unlocked.
class OtherAccountPaneTest : public PaneTest {
protected:
    void SetUp() override {
        // Skipped unless run as root. ada's pane is started under her account through setpriv,
        // which needs that.
        if (getuid() != 0) GTEST_SKIP() << "the pane's account is taken as root";
        // Two existing unprivileged accounts are used, since the pane runs as a real account.
        const auto accounts = machineAccounts(2);
        if (accounts.size() < 2) GTEST_SKIP() << "this machine has fewer than two unprivileged accounts";
        ada_ = accounts[0];
        bob_ = accounts[1];
        const TempRoot& root = pane_.system().root();
        // The root's passwd lists only root, ada and bob.
        root.writeFile(paths::kPasswdFile, "root:x:0:0:root:/var/root:/bin/sh\n" +
                                               passwdLine("ada", ada_) + passwdLine("bob", bob_));
        const std::string home = root.real("/Users/ada");
        std::filesystem::create_directories(home);
        // ada's home inside the root is made hers, for her pane to use.
        ASSERT_EQ(chown(home.c_str(), ada_.uid, ada_.gid), 0);
        root.makeParents(paths::kDaemonSettings);
        root.writeFile(paths::kDaemonSettings,
                       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
                       "<key>authUsers</key><array><string>ada</string></array></dict></plist>");
        // Session "2" belongs to ada and matches the XDG_SESSION_ID her pane is given.
        pane_.services().addSession("2", ada_.uid, "ada");
        chmod(root.path().c_str(), 0755);                     // the bus socket lies under it
        chmod(root.real(paths::kLogSocket).c_str(), 0666);  // ada's pane logs too
        pane_.startDaemon();
    }

    // Starts ada's pane and waits until it is open.
    std::unique_ptr<ChildProcess> startPaneOfAda(std::vector<std::string> options = {}) {
        // The child's arguments start with the root path, and the caller's options follow.
        std::vector<std::string> args{"--root", pane_.system().root().path()};
        args.insert(args.end(), options.begin(), options.end());
        // The child sees the test's system bus, has no session bus or runtime dir, gets session 2
        // and runs offscreen.
        auto pane = std::make_unique<ChildProcess>(
            "/usr/bin/setpriv", asAccount(ada_, buildDir() + "/tests/prefs/pane_of_account", args),
            std::map<std::string, std::string>{{"DBUS_SYSTEM_BUS_ADDRESS", pane_.system().busAddress()},
                                               {"DBUS_SESSION_BUS_ADDRESS", ""},
                                               {"XDG_RUNTIME_DIR", ""},
                                               {"XDG_SESSION_ID", "2"},
                                               {"QT_QPA_PLATFORM", "offscreen"}});
        // EXPECT rather than ASSERT, so the pane is still returned. Callers check HasFailure and
        // return.
        EXPECT_TRUE(printed(*pane, "open unlocked")) << pane->output();
        return pane;
    }
    // Whether the pane printed line after position from of its output.
    static bool printed(ChildProcess& pane, const std::string& line, std::size_t from = 0,
                        std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        // Matches the line with its newline, so a longer line that starts the same does not count.
        // A nonzero from skips output printed earlier.
        return waitFor([&] { return pane.output().find(line + "\n", from) != std::string::npos; },
                       timeout);
    }
    // The daemon's status-item service, as root: its switch tells every pane.
    void switchFirewallAsAdministrator(int policy) {
        // Reaches the status-item service on the test bus, authorized with the daemon's key.
        auto status = HVServiceLink::lookup(
            HVRegistry::atAddress(QString::fromStdString(pane_.system().busAddress())),
            QStringLiteral("BRSDaemonServerForStatusItem"),
            BRSDaemonStatusProtocolAdaptor::staticMetaObject, HVDaemonAuthorizer(pane_.system().key()));
        ASSERT_TRUE(status);
        status->call(QStringLiteral("setFirewallActivePolicyAlerter"), policy);
    }
    std::string callAsBob(const std::string& service, const std::string& member) {
        return callAsAccount(bob_, pane_.system().key(), service, member, {},
                             {{"DBUS_SYSTEM_BUS_ADDRESS", pane_.system().busAddress()}}, true);
    }
    std::uintmax_t logSize(std::string_view log) {
        std::error_code error;
        const auto size = std::filesystem::file_size(pane_.system().root().real(log), error);
        // A log file that does not exist yet counts as size 0.
        return error ? 0 : size;
    }

    MachineAccount ada_{};
    MachineAccount bob_{};
};

// ada was taken off the authorized users while her pane was open and
// unlocked: the switch she then makes is refused by the daemon. The pane
// says so, keeps its connection, and its pop-up shows the driver's state.
TEST_F(OtherAccountPaneTest, ARefusedChangeIsShownAsARefusalAndThePaneStaysConnected) {
    auto pane = startPaneOfAda({"--change-when-revoked"});
    if (HasFailure()) return;
    // The pane shows policy 0 before anything changes.
    ASSERT_TRUE(printed(*pane, "firewall shown 0"));
    // Opened for a user the daemon remembers, the pane asked for nothing.
    EXPECT_EQ(pane->output().find("alert "), std::string::npos) << pane->output();
    auto root = pane_.daemonLink();
    ASSERT_TRUE(root);
    root->call(QStringLiteral("addNewAuthorizedUser_add"), QStringLiteral("ada"), uchar{0});

    // Up to 60 s for the pane to show the switch it makes after its user was dropped.
    ASSERT_TRUE(printed(*pane, "firewall shown 1", 0, std::chrono::seconds(60))) << pane->output();
    ASSERT_TRUE(printed(*pane, "connected yes")) << pane->output();
    // The first "firewall shown 1" marks a point, and the return to 0 must be printed after it.
    const std::size_t changed = pane->output().find("firewall shown 1");
    EXPECT_TRUE(printed(*pane, "alert Not allowed.|You are not allowed to change this setting."))
        << pane->output();
    EXPECT_EQ(pane->output().find("Daemon is probably unavailable"), std::string::npos) << pane->output();
    // The pop-up goes back to what the driver has: filtering is still on.
    EXPECT_TRUE(printed(*pane, "firewall shown 0", changed)) << pane->output();
    // The refused switch left the driver's policy at 0.
    EXPECT_EQ(driverActivePolicy(), 0);
    EXPECT_TRUE(pane_.system().log().waitForText(
        "BRSPrefs: The daemon refused a change: setFirewallActivePolicy refused: access denied"));

    // The kept connection still follows the daemon: a switch made elsewhere shows.
    const std::size_t before = pane->output().size();
    switchFirewallAsAdministrator(1);
    EXPECT_TRUE(printed(*pane, "firewall shown 1", before)) << pane->output();
}

// Another account's calls to ada's pane are refused, and a made-up flush
// empties no log; the daemon's own notices still reach the pane.
TEST_F(OtherAccountPaneTest, AnotherUsersCallsAreRefusedWhileTheDaemonsArrive) {
    brisel_message_entry logged;
    logged.flags = EVT_LOG | EVT_TCP | EVT_NO_DISPATCH;
    logged.interface_name.set("en0");
    brisel_message_entry appLogged = logged;
    appLogged.flags = EVT_LOG | EVT_APP | EVT_NO_DISPATCH;
    // Entries with and without EVT_APP fill both logs, so an emptied log would show below.
    pane_.system().inject({logged, appLogged});
    ASSERT_TRUE(waitFor([&] { return logSize(paths::kFirewallLog) > 0 && logSize(paths::kAppLog) > 0; }));
    // Sizes are recorded once both logs have content. Any flush that gets through would change
    // them.
    const auto firewallLog = logSize(paths::kFirewallLog);
    const auto appLog = logSize(paths::kAppLog);
    auto pane = startPaneOfAda();
    if (HasFailure()) return;
    ASSERT_TRUE(printed(*pane, "firewall shown 0"));

    for (const auto& [service, member] : std::vector<std::pair<const char*, const char*>>{
             {"BRSPrefsServerForDaemonLog", "flushLogs"},
             {"BRSPrefsServerForDaemon", "refreshTCPList"},
             {"BRSPrefsServerForDaemonAlerter", "updateFirewallStatusAlerter"}}) {
        // Each of the pane's three services answers bob with AccessDenied.
        EXPECT_EQ(callAsBob(service, member), "error com.halvorn.Error.AccessDenied") << service;
    }
    EXPECT_TRUE(pane_.system().log().waitForText("BRSPrefsServerForDaemonLog: Refused flushLogs from uid " +
                                                 std::to_string(bob_.uid) +
                                                 ": only the daemon calls this service"));
    // Both logs keep the sizes recorded before bob's calls.
    EXPECT_EQ(logSize(paths::kFirewallLog), firewallLog);
    EXPECT_EQ(logSize(paths::kAppLog), appLog);

    const std::size_t before = pane->output().size();
    // Calls from the daemon's side still reach ada's pane.
    switchFirewallAsAdministrator(1);
    EXPECT_TRUE(printed(*pane, "firewall shown 1", before)) << pane->output();
}

}  // namespace
}  // namespace brs::test
