// The daemon's user settings over the bus: the pane changes them, the
// status item asks, and a running alert application is told.
#include <gmock/gmock.h>
#include <unistd.h>

#include "daemon_test_fixture.h"
#include "plistfile.h"
#include "settingskeys.h"

namespace brs::test {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

// Must match the uid in the passwd line SetUp writes, which is the uid the daemon resolves alice
// to.
constexpr uid_t kAliceUid = 1501;

class DaemonUsersTest : public DaemonTest {
protected:
    // alice's config folders are made and given to her uid before the daemon starts, so files the
    // daemon writes there can be checked for her ownership.
    void SetUp() override {
        DaemonTest::SetUp();
        const TempRoot& root = system_.root();
        root.writeFile(paths::kPasswdFile,
                       "root:x:0:0:root:/var/root:/bin/sh\n"
                       "alice:x:1501:100:Alice:/Users/alice:/bin/sh\n");
        // staff lists alice as a member. wheel is gid 10, the group the settings file is checked
        // against at the end of the first test.
        root.writeFile(paths::kGroupFile, "wheel:x:10:root\nstaff:x:20:alice\n");
        fs::create_directories(root.real("/Users/alice/.config/briselx"));
        for (auto dir :
             {"/Users/alice", "/Users/alice/.config", "/Users/alice/.config/briselx"}) {
            ASSERT_EQ(chown(root.real(dir).c_str(), kAliceUid, 100), 0);
        }
        fs::create_directories(root.real(paths::kPrefsDir));
        startDaemon();
        pane_ = daemonLink();
        ASSERT_TRUE(pane_);
    }

    std::string alicePrefs(const char* name) const {
        return system_.root().real(std::string("/Users/alice/.config/briselx/") + name);
    }

    // One-way calls are handled in order on the service's thread; a waiting
    // call on the same service returns after them.
    QList<QStringList> alertUsers() {
        return pane_->call<QList<QStringList>>(QStringLiteral("getAlertUserList"));
    }

    std::shared_ptr<HVServiceLink> pane_;
};

// A fake alerter owns the daemon's prefs-notice name and is announced, so every change made
// through the pane can produce a notice to it.
TEST_F(DaemonUsersTest, PaneChangesReachTheFilesAndTheRunningAlerter) {
    FakeAlerter alerter;
    auto service = registerAlerter(alerter, "BRSAlerterServerForDaemonPrefs");
    ASSERT_TRUE(service);
    auto alerterLink = daemonLink("BRSDaemonServerForAlerter");
    ASSERT_TRUE(alerterLink);
    announce(*alerterLink, "alerterIsRunningNotification");

    EXPECT_TRUE(alertUsers().isEmpty());  // no settings file yet
    pane_->call(QStringLiteral("processNewAlertUser_add"), QStringLiteral("alice"), uchar{1});
    EXPECT_EQ(alertUsers(), QList<QStringList>{QStringList{QStringLiteral("alice")}});
    // Adding an alert user writes a login item naming BRSAlerter.app into alice's folder.
    EXPECT_NE(fileBytes(alicePrefs("loginwindow.plist")).find("BRSAlerter.app"), std::string::npos);

    EXPECT_EQ(pane_->call<uchar>(QStringLiteral("getAlertKeepFrontStatusForUser"),
                                 QStringLiteral("alice")),
              1);
    pane_->call(QStringLiteral("setAlerterKeepFront_forUser"), uchar{0}, QStringLiteral("alice"));
    EXPECT_EQ(pane_->call<uchar>(QStringLiteral("getAlertKeepFrontStatusForUser"),
                                 QStringLiteral("alice")),
              0);

    pane_->call(QStringLiteral("clearIgnoreListForUser"), QStringLiteral("alice"));
    // Notices reach the fake asynchronously, so the test polls. The order is one updateUsers per
    // alert-user and keep-front change, then updateIgnoreList for the clear.
    ASSERT_TRUE(waitFor([&] { return alerter.notices().size() >= 3; }));
    EXPECT_THAT(alerter.notices(), ElementsAre("updateUsers", "updateUsers", "updateIgnoreList"));
    struct stat st {};
    // The daemon creates alice's alerter preferences file as hers, with mode 0600.
    ASSERT_EQ(stat(alicePrefs("com.halvorn.BRSAlerter.plist").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kAliceUid);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    // The settings file is the daemon's: root:wheel 0644.
    ASSERT_EQ(stat(system_.root().real(paths::kDaemonSettings).c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_gid, 10u);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// No alert application is announced here, unlike the test above.
TEST_F(DaemonUsersTest, AuthorizedAndStatusUsersAndUnknownNames) {
    auto status = daemonLink("BRSDaemonServerForStatusItem",
                             BRSDaemonStatusProtocolAdaptor::staticMetaObject);
    ASSERT_TRUE(status);
    auto isAuthorized = [&] {
        return pane_->call<uchar>(QStringLiteral("isAuthorizedUser"), QStringLiteral("alice"));
    };
    auto isStatusUser = [&] {
        return status->call<uchar>(QStringLiteral("checkStatusUser"), QStringLiteral("alice"));
    };
    EXPECT_EQ(isAuthorized(), 0);
    EXPECT_EQ(isStatusUser(), 0);
    // Added twice, then removed once, leaves alice unauthorized.
    for (uchar add : {1, 1, 0}) {
        pane_->call(QStringLiteral("addNewAuthorizedUser_add"), QStringLiteral("alice"), add);
    }
    EXPECT_EQ(isAuthorized(), 0);
    pane_->call(QStringLiteral("addNewAuthorizedUser_add"), QStringLiteral("alice"), uchar{1});
    EXPECT_EQ(isAuthorized(), 1);

    // One-way on the pane's service. checkStatusUser goes to the status item's service, so a
    // waiting call on the pane comes first to be sure the change is applied.
    pane_->call(QStringLiteral("setStatusMode_forUser"), uchar{1}, QStringLiteral("alice"));
    EXPECT_EQ(pane_->call<uchar>(QStringLiteral("getLogFlushMode")), 0);  // after the one-way call
    EXPECT_EQ(isStatusUser(), 1);

    // No alert application announced: nothing is looked up or logged for
    // the notices; an unknown name changes nothing and is logged.
    pane_->call(QStringLiteral("processNewAlertUser_add"), QStringLiteral("mallory"), uchar{1});
    // The keep-front change applies without an alerter, as the read of 0 below shows; keep-front
    // is on until set off.
    pane_->call(QStringLiteral("setAlerterKeepFront_forUser"), uchar{0}, QStringLiteral("alice"));
    EXPECT_TRUE(system_.log().waitForText(
        "BRSDaemon: No account for user mallory, alert users not changed"));
    EXPECT_EQ(pane_->call<uchar>(QStringLiteral("getAlertKeepFrontStatusForUser"),
                                 QStringLiteral("alice")),
              0);
    // mallory was not added, so the stored alert-user list is empty.
    auto dict = plistfile::readNode(system_.root().real(paths::kDaemonSettings));
    EXPECT_EQ(plistfile::stringArrayValue(dict.get(), settings::kAlertUsers).size(), 0u);
    // With no announced alerter, the daemon neither tried to connect nor logged a name as not
    // served.
    for (const std::string& text : system_.log().texts()) {
        EXPECT_EQ(text.find("Could not establish connection with Alerter"), std::string::npos);
        EXPECT_EQ(text.find("not served"), std::string::npos) << text;
    }
}

}  // namespace
}  // namespace brs::test
