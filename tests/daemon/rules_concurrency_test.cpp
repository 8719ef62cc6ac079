// Settings saved by two clients at the same time, each on its own service
// (so on its own listener thread of the daemon): a thousand changes each,
// every one written through the disk, hence a slow test.
#include "rules_test_fixture.h"

namespace brs::test {
namespace {

// Two clients on two services save different settings at the same time:
// every change of both is in the file afterwards.
TEST_F(RulesTest, TwoClientsSavingSettingsAtTheSameTimeLoseNoChange) {
    constexpr int kChanges = 1000;
    std::string passwd;
    std::vector<std::string> users;
    for (int i = 0; i < kChanges; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "user%04d", i);
        users.emplace_back(name);
        passwd += users.back() + ":x:" + std::to_string(2000 + i) + ":20::/Users/" + name + ":/bin/sh\n";
    }
    system_.root().writeFile(paths::kPasswdFile, passwd);

    auto alerterSide = daemonLink("BRSDaemonServerForAlerter");
    ASSERT_TRUE(alerterSide);
    std::thread autoResponder([&] {
        for (int i = 1; i <= kChanges; ++i) {
            alerterSide->call(QStringLiteral("setAutoRespondStatus_withTime_withAction"), uchar(1), i, i % 3);
        }
    });
    for (const std::string& user : users) {
        pane_->call(QStringLiteral("addNewAuthorizedUser_add"), QString::fromStdString(user), uchar(1));
    }
    autoResponder.join();
    // Two thousand writes through the disk take long under a sanitizer:
    // longer than a waiting call's time-out. The last change of each
    // client reaching the file ends the wait.
    EXPECT_TRUE(waitFor(
        [&] {
            auto stored = plistfile::readNode(settingsPath());
            return stored && plistfile::integerValue(stored.get(), settings::kAutoRespondTime) == kChanges &&
                   plistfile::stringArrayValue(stored.get(), settings::kAuthUsers).size() == users.size();
        },
        std::chrono::minutes(2)));
    // One-way calls on one service are handled in order: a waiting call on
    // each service returns after all of them.
    EXPECT_EQ(alerterSide->call<QList<int>>(QStringLiteral("returnReponseStatus")),
              (QList<int>{1, kChanges, kChanges % 3}));
    EXPECT_TRUE(pane_->call<uchar>(QStringLiteral("isAuthorizedUser"), QString::fromStdString(users.back())));

    auto dict = plistfile::readNode(settingsPath());
    EXPECT_EQ(plistfile::stringArrayValue(dict.get(), settings::kAuthUsers), users);
    EXPECT_EQ(plistfile::integerValue(dict.get(), settings::kAutoRespondTime), kChanges);
}

}  // namespace
}  // namespace brs::test
