// The alerts and users panel against the real daemon, driver and bus: alert
// users in the daemon's settings and the users' login items, the alert
// application started once the daemon lists its user, auto-respond values
// reaching a running alert application, the ignore-list reset, and the
// status item loaded and unloaded as the real BRSStatusItem program.
#include <sys/stat.h>

#include <QtGui/QStandardItemModel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTableView>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "../../daemon/fake_alerter.h"
#include "brsalerterprotocol_adaptor.h"
#include "brsalertsuserspanel.h"
#include "brsdaemonstatusprotocol_adaptor.h"
#include "brsstatusitemcontrol.h"
#include "panels_fixture.h"
#include "plistfile.h"
#include "settingskeys.h"

namespace brs::test {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kGuestUid = 4242;

std::string fileText(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class AlertsUsersPanelTest : public PanelTest {
protected:
    void SetUp() override {
        PanelTest::SetUp();
        auto& root = pane_.system().root();
        // A second account with its own home, and the alert application's
        // stand-in: it keeps the daemon's settings as it finds them at start.
        std::ofstream(root.real("/etc/passwd"), std::ios::app)
            << "guest:x:" << kGuestUid << ":100:Guest:/Users/guest:/bin/sh\n";
        fs::create_directories(root.real("/Users/guest/.config/briselx"));
        for (const char* dir :
             {"/Users/guest", "/Users/guest/.config", "/Users/guest/.config/briselx"})
            ASSERT_EQ(chown(root.real(dir).c_str(), kGuestUid, 100), 0);
        const std::string program =
            root.real(std::string(paths::kAlerterBundle) + "/Contents/MacOS/BRSAlerter");
        fs::create_directories(fs::path(program).parent_path());
        std::ofstream(program) << "#!/bin/sh\ncp \"$2" << paths::kDaemonSettings << "\" \"$2"
                               << "/alerter-started.plist\"\n";
        fs::permissions(program, fs::perms::owner_all);
        // The real status item, staged in its bundle.
        const std::string bundle = root.real(paths::kStatusItemBundle);
        fs::create_directories(bundle + "/Contents/MacOS");
        fs::copy_file(BRS_STATUSITEM_PATH, bundle + "/Contents/MacOS/BRSStatusItem");
        fs::copy(BRS_STATUSITEM_RESOURCES_DIR, bundle + "/Contents/Resources",
                 fs::copy_options::recursive);
    }
    void TearDown() override {
        // A status item left running is ended by its pid.
        BRSStatusItemControl item{HVDaemonAuthorizer(pane_.system().key())};
        if (auto pid = item.loadedPid()) kill(*pid, SIGKILL);
    }

    BRSAlertsUsersPanel& panel() {
        auto* found = pane_.window().findChild<BRSAlertsUsersPanel*>();
        EXPECT_NE(found, nullptr);
        return *found;
    }
    QStringList rows() {
        QStringList names;
        auto& model = panel().userTableDataSource();
        for (int row = 0; row < model.rowCount(); ++row) names << model.item(row)->text();
        return names;
    }
    QStringList daemonAlertUsers() {
        auto listed = daemon_->call<QList<QStringList>>(QStringLiteral("getAlertUserList"));
        return listed.isEmpty() ? QStringList() : listed.first();
    }
    void addUser(const QString& name) {
        click("advancedAlertsAddButton");
        ASSERT_TRUE(serveUntil([&] { return panel().userUserSheet().isVisible(); }));
        auto* choice = control<QComboBox>("userUserButton");
        const int index = choice->findText(name);
        ASSERT_GE(index, 0) << name.toStdString();
        choice->setCurrentIndex(index);
        click("userUserAddButton");
    }
    void removeUser(const QString& name) {
        auto* table = control<QTableView>("advancedAlertsUsersTable");
        table->setCurrentIndex(table->model()->index(int(rows().indexOf(name)), 0));
        click("advancedAlertsRemoveButton");
    }
    std::string home(const char* user, const char* file) {
        return pane_.system().root().real(std::string("/Users/") + user + "/" + file);
    }
    std::string alerterMarker() { return pane_.system().root().real("/alerter-started.plist"); }
    std::shared_ptr<HVServiceLink> statusLink() {
        return HVServiceLink::lookup(
            HVRegistry::atAddress(QString::fromStdString(pane_.system().busAddress())),
            QStringLiteral("BRSDaemonServerForStatusItem"),
            BRSDaemonStatusProtocolAdaptor::staticMetaObject,
            HVDaemonAuthorizer(pane_.system().key()));
    }
};

TEST_F(AlertsUsersPanelTest, AddingAndRemovingUsersReachesTheDaemonAndTheLoginItems) {
    openUnlocked();
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_FALSE(enabled("advancedAlertsRemoveButton"));

    // Another user: listed, with a login item, and no alert application here.
    addUser("guest");
    EXPECT_EQ(rows(), QStringList{"guest"});
    EXPECT_EQ(daemonAlertUsers(), QStringList{"guest"});
    EXPECT_NE(
        fileText(home("guest", ".config/briselx/loginwindow.plist")).find("BRSAlerter.app"),
        std::string::npos);
    EXPECT_TRUE(fs::exists(home("guest", ".config/autostart/BRSAlerter.desktop")));
    EXPECT_FALSE(fs::exists(alerterMarker()));
    EXPECT_EQ(currentTab(), "advancedAlertsUsersTab");

    // Oneself: the alert application starts once the daemon lists the user.
    addUser("tester");
    ASSERT_TRUE(serveUntil([&] { return fs::exists(alerterMarker()); }));
    auto settings = plistfile::readNode(alerterMarker());
    ASSERT_TRUE(settings);
    EXPECT_EQ(plistfile::stringArrayValue(settings.get(), settings::kAlertUsers),
              (std::vector<std::string>{"guest", "tester"}));
    EXPECT_TRUE(fs::exists(home("tester", ".config/autostart/BRSAlerter.desktop")));
    EXPECT_EQ(pane_.alerts().countTitled("BRSAlerter could not be launched."), 0);

    // A listed user added again is no change and no step.
    const int steps = usersUndo().count();
    addUser("guest");
    EXPECT_EQ(rows(), (QStringList{"guest", "tester"}));
    EXPECT_EQ(usersUndo().count(), steps);

    // Undo removes the user added last; redo adds the user again.
    usersUndo().undo();
    EXPECT_EQ(rows(), QStringList{"guest"});
    EXPECT_EQ(daemonAlertUsers(), QStringList{"guest"});
    EXPECT_FALSE(fs::exists(home("tester", ".config/autostart/BRSAlerter.desktop")));
    usersUndo().redo();
    EXPECT_EQ(daemonAlertUsers(), (QStringList{"guest", "tester"}));

    removeUser("tester");
    removeUser("guest");
    EXPECT_TRUE(daemonAlertUsers().isEmpty());
    EXPECT_FALSE(enabled("advancedAlertsRemoveButton"));
    EXPECT_FALSE(fs::exists(home("guest", ".config/autostart/BRSAlerter.desktop")));
    EXPECT_EQ(
        fileText(home("guest", ".config/briselx/loginwindow.plist")).find("BRSAlerter.app"),
        std::string::npos);

    // An alert application that cannot be started is told.
    fs::remove(pane_.system().root().real(std::string(paths::kAlerterBundle) +
                                          "/Contents/MacOS/BRSAlerter"));
    addUser("tester");
    EXPECT_EQ(daemonAlertUsers(), QStringList{"tester"});
    EXPECT_EQ(pane_.alerts().countTitled("BRSAlerter could not be launched."), 1);
}

TEST_F(AlertsUsersPanelTest, AutoRespondReachesTheRunningAlertApplication) {
    FakeAlerter alerter;
    auto service = HVService::registerService(
        HVRegistry::atAddress(QString::fromStdString(pane_.system().busAddress())),
        QStringLiteral("BRSAlerterServerForDaemonPrefs"),
        BRSAlerterProtocolAdaptor::staticMetaObject, &alerter,
        HVDaemonAuthorizer(pane_.system().key()), HVRetryPolicy::single());
    ASSERT_TRUE(service);
    auto alerterLink = HVServiceLink::lookup(
        HVRegistry::atAddress(QString::fromStdString(pane_.system().busAddress())),
        QStringLiteral("BRSDaemonServerForAlerter"), BRSDaemonProtocolAdaptor::staticMetaObject,
        HVDaemonAuthorizer(pane_.system().key()));
    ASSERT_TRUE(alerterLink);
    alerterLink->call(QStringLiteral("alerterIsRunningNotification"));

    openUnlocked();
    // Nothing stored: off, 5 seconds, the first answer.
    auto* time = control<QSpinBox>("advancedAlertsAutoRespondTimeField");
    EXPECT_FALSE(checked("advancedAlertsAutoRespondBox"));
    EXPECT_EQ(time->value(), 5);
    EXPECT_EQ(shownIndex("advancedAlertsAutoRespondActionButton"), 0);
    EXPECT_FALSE(time->isEnabled());

    click("advancedAlertsAutoRespondBox");
    EXPECT_TRUE(time->isEnabled());
    time->setFocus();
    time->selectAll();
    QTest::keyClicks(time, "0");
    QTest::keyClick(time, Qt::Key_Return);
    EXPECT_EQ(time->value(), 1);  // 0 is sent and shown as 1
    choose("advancedAlertsAutoRespondActionButton", 2);
    EXPECT_EQ(daemon_->call<QList<int>>(QStringLiteral("returnReponseStatus")),
              (QList<int>{1, 1, 2}));
    EXPECT_TRUE(waitFor([&] {
        const auto notices = alerter.notices();
        return std::count(notices.begin(), notices.end(), "updateAutoRespond") >= 3;
    }));

    // Off: the time and the answer are disabled and still sent.
    click("advancedAlertsAutoRespondBox");
    EXPECT_FALSE(time->isEnabled());
    EXPECT_FALSE(enabled("advancedAlertsAutoRespondActionButton"));
    EXPECT_EQ(daemon_->call<QList<int>>(QStringLiteral("returnReponseStatus")),
              (QList<int>{0, 1, 2}));
    service->invalidate();
}

TEST_F(AlertsUsersPanelTest, KeepFrontAndTheIgnoreListOfTheCurrentUser) {
    const std::string prefs = home("tester", ".config/briselx/com.halvorn.BRSAlerter.plist");
    std::ofstream(prefs) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">"
                            "<dict><key>ignoreList</key><array><data>AAAAAAAAAAAAAAAA</data>"
                            "</array></dict></plist>\n";
    openUnlocked();
    EXPECT_TRUE(checked("advancedAlertsKeepFrontButton"));  // the daemon's default
    click("advancedAlertsKeepFrontButton");
    EXPECT_EQ(daemon_->call<uchar>(QStringLiteral("getAlertKeepFrontStatusForUser"),
                                   QStringLiteral("tester")),
              0);
    click("advancedAlertsClearIgnoreButton");
    EXPECT_TRUE(waitFor([&] { return fileText(prefs).find("ignoreList") == std::string::npos; }));
}

TEST_F(AlertsUsersPanelTest, StatusItemSwitchLoadsAndUnloadsTheStatusItem) {
    openUnlocked();
    BRSStatusItemControl item{HVDaemonAuthorizer(pane_.system().key())};
    EXPECT_FALSE(checked("advancedAlertsStatusItemButton"));
    click("advancedAlertsStatusItemButton");
    // The daemon lists the user before the status item asks; it runs.
    ASSERT_TRUE(serveUntil([&] { return item.isLoaded(); }, std::chrono::seconds(40)));
    EXPECT_TRUE(checked("advancedAlertsStatusItemButton"));
    EXPECT_EQ(
        statusLink()->call<uchar>(QStringLiteral("checkStatusUser"), QStringLiteral("tester")), 1);
    const std::string entry = home("tester", ".config/autostart/BRSStatusItem.desktop");
    EXPECT_NE(fileText(entry).find("BRSStatusItem.app/Contents/MacOS/BRSStatusItem"),
              std::string::npos);
    const pid_t pid = *item.loadedPid();

    // Off: the entry goes, the status item quits in order and the daemon
    // tells the pane, which finds it gone.
    int told = 0;
    QObject::connect(&pane_.pane(), &BRSPrefsController::updateStatusItemStateRequested,
                     [&] { ++told; });
    click("advancedAlertsStatusItemButton");
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_TRUE(serveUntil([&] { return BRSStatusItemControl::processEnded(pid); },
                          std::chrono::seconds(30)));
    EXPECT_TRUE(serveUntil([&] { return told > 0; }));
    EXPECT_EQ(
        statusLink()->call<uchar>(QStringLiteral("checkStatusUser"), QStringLiteral("tester")), 0);
    EXPECT_FALSE(checked("advancedAlertsStatusItemButton"));

    // Without the program the switch beeps, logs and goes off again.
    fs::remove(pane_.system().root().real(std::string(paths::kStatusItemBundle) +
                                          "/Contents/MacOS/BRSStatusItem"));
    click("advancedAlertsStatusItemButton");
    EXPECT_FALSE(checked("advancedAlertsStatusItemButton"));
    EXPECT_EQ(
        statusLink()->call<uchar>(QStringLiteral("checkStatusUser"), QStringLiteral("tester")), 0);
    EXPECT_TRUE(pane_.system().log().waitForText("Cannot locate menu item"));
}

}  // namespace
}  // namespace brs::test
