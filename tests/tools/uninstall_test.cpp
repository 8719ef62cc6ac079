// BRSUninstall driven as a person would, offscreen, under stand-ins for
// polkit's authority and logind on a private system bus, with pkexec
// replaced by a stand-in under the test root that records what it was asked
// to run and then runs it (or answers as a dismissed prompt would).
#include <gmock/gmock.h>
#include <sys/stat.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <functional>

#include "brsuicontroller.h"
#include "fake_system_services.h"
#include "log_listener.h"
#include "offscreen_app.h"
#include "paths.h"
#include "private_buses.h"
#include "temp_root.h"

namespace brs::uninstall {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

QApplication& qtApp() { return brs::test::offscreenApp("uninstall_tests"); }

class Uninstaller : public ::testing::Test {
protected:
    Uninstaller()
        : log(root.real(paths::kLogSocket)), buses(root), services(buses.systemAddress()) {}

    void SetUp() override {
        root.writeFile(paths::kPasswdFile, "root:x:0:0:root:/var/root:/bin/sh\n");
        root.writeFile(paths::kGroupFile, "wheel:x:0:root\n");
        root.writeFile(paths::kDaemonWorker, "daemon");
        root.writeFile(paths::kFirewallLog, "log");
        // The installed tool and clean-up unit, as the package lays them out.
        fs::copy_file(BRSFILEHELPER_PATH, tool());
        fs::permissions(tool(), fs::perms(0755));
        std::string cleanup =
            root.real(std::string(paths::kUninstallBundle) + "/Contents/Resources/BRSCleanup");
        fs::create_directories(cleanup + "/multi-user.target.wants");
        fs::copy_file(std::string(BRS_SOURCE_DIR) + "/packaging/systemd/BRSCleanup.service",
                      cleanup + "/BRSCleanup.service");
        fs::create_symlink("../BRSCleanup.service",
                           cleanup + "/multi-user.target.wants/BRSCleanup.service");
        fs::create_directories(root.real(paths::kSystemdUnitDir));
        stagePkexec();
    }

    std::string tool() const { return root.real(paths::kFileHelperProgram); }

    // Each run is one line: its arguments, each followed by "|". Line n of
    // /pkexec.status answers run n instead of running it: a status to end
    // with, or "die" to be killed.
    void stagePkexec() {
        root.writeFile(paths::kPkexecProgram,
                       "#!/bin/sh\n"
                       "for a; do printf '%s|' \"$a\"; done >>\"" +
                           root.real("/pkexec.log") +
                           "\"\n"
                           "echo >>\"" +
                           root.real("/pkexec.log") +
                           "\"\n"
                           "run=$(wc -l <\"" +
                           root.real("/pkexec.log") +
                           "\")\n"
                           "status=$(sed -n \"${run}p\" \"" +
                           root.real("/pkexec.status") +
                           "\" 2>/dev/null)\n"
                           "[ \"$status\" != die ] || kill -9 $$\n"
                           "[ -z \"$status\" ] || exit \"$status\"\n"
                           "exec \"$@\"\n");
        fs::permissions(root.real(paths::kPkexecProgram), fs::perms(0755));
    }

    std::vector<std::string> pkexecRuns() const {
        std::vector<std::string> runs;
        std::ifstream in(root.real("/pkexec.log"));
        for (std::string line; std::getline(in, line);) runs.push_back(line);
        return runs;
    }

    bool exists(std::string_view systemPath) const {
        struct stat st {};
        return lstat(root.real(systemPath).c_str(), &st) == 0;
    }

    QWidget* currentView() const { return controller.views().views->currentWidget(); }

    // Clicks the uninstall button and waits until polkit was asked and the
    // answer reached the window.
    void clickUninstall() {
        std::size_t asked = services.polkitChecks().size();
        QTest::mouseClick(controller.views().uninstallButton, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return services.polkitChecks().size() > asked &&
                       controller.views().uninstallButton->isEnabled();
            },
            30000));
    }

    QApplication& app = qtApp();  // before any widget or bus connection
    test::TempRoot root;
    test::LogListener log;
    test::PrivateBuses buses;
    test::FakeSystemServices services;
    BRSUIContoller controller;
};

TEST_F(Uninstaller, CancellingOrRefusingTheAuthorizationTouchesNothing) {
    controller.awakeFromNib();
    ASSERT_EQ(currentView(), controller.views().mainwin);
    for (auto answer : {test::PolkitAnswer::Cancelled, test::PolkitAnswer::No}) {
        services.setPolkitAnswer(0, answer);
        clickUninstall();
        EXPECT_EQ(currentView(), controller.views().mainwin);
        EXPECT_FALSE(controller.authorized());
    }
    EXPECT_EQ(controller.views().statusText->text().isEmpty(), false);  // the refusal is said
    auto checks = services.polkitChecks();
    ASSERT_EQ(checks.size(), 2u);
    EXPECT_EQ(checks[0].actionId, "com.halvorn.briselx.admin");
    EXPECT_EQ(checks[0].subjectKind, "unix-process");
    EXPECT_TRUE(pkexecRuns().empty());
    EXPECT_TRUE(exists(paths::kDaemonWorker));
    EXPECT_FALSE(exists(paths::kFileHelperTempDir));
}

TEST_F(Uninstaller, AllowedItInstallsTheCleanupUnitRunsTheToolAndRestarts) {
    services.setPolkitAnswer(0, test::PolkitAnswer::Yes);
    controller.awakeFromNib();
    clickUninstall();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return currentView() == controller.views().finishwin; }, 60000));
    const std::string unitDir = root.real(paths::kSystemdUnitDir);
    EXPECT_THAT(pkexecRuns(),
                ElementsAre("/bin/cp|-R|" + root.real(paths::kUninstallBundle) +
                                "/Contents/Resources/BRSCleanup/.|" + unitDir + "/|",
                            tool() + "|--root|" + root.path() + "|-quitalerter|-fullremove|"));
    EXPECT_TRUE(fs::is_regular_file(unitDir + "/BRSCleanup.service"));
    EXPECT_TRUE(fs::is_symlink(unitDir + "/multi-user.target.wants/BRSCleanup.service"));
    // The tool really ran: the system moved into its folder.
    EXPECT_FALSE(exists(paths::kDaemonWorker));
    EXPECT_TRUE(exists(std::string(paths::kFileHelperTempDir) + "/brsfirewall.log"));
    EXPECT_EQ(controller.views().finishText->text(), "Restart the computer to finish the removal.");

    EXPECT_EQ(services.rebootCalls(), 0);
    QTest::mouseClick(controller.views().restartButton, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return services.rebootCalls() == 1; }, 30000));
}

// A password prompt of pkexec that the person dismisses: nothing ran, so the
// main view comes back, not the finish view.
TEST_F(Uninstaller, ADismissedPkexecPromptBringsBackTheMainView) {
    services.setPolkitAnswer(0, test::PolkitAnswer::Yes);
    root.writeFile("/pkexec.status", "126\n");
    controller.awakeFromNib();
    clickUninstall();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pkexecRuns().empty(); }, 30000));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return currentView() == controller.views().mainwin; }, 30000));
    EXPECT_EQ(pkexecRuns().size(), 1u);
    EXPECT_TRUE(exists(paths::kDaemonWorker));
    EXPECT_FALSE(exists(std::string(paths::kSystemdUnitDir) + "/BRSCleanup.service"));
}

// The second prompt dismissed after the clean-up unit was installed: the
// main view comes back and says what was done.
TEST_F(Uninstaller, ADismissedSecondPromptSaysTheCleanupUnitWasInstalled) {
    services.setPolkitAnswer(0, test::PolkitAnswer::Yes);
    root.writeFile("/pkexec.status", "\n126\n");
    controller.awakeFromNib();
    clickUninstall();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pkexecRuns().size() == 2; }, 30000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !controller.views().statusText->text().isEmpty(); }, 30000));
    EXPECT_EQ(currentView(), controller.views().mainwin);
    EXPECT_TRUE(exists(std::string(paths::kSystemdUnitDir) + "/BRSCleanup.service"));
    EXPECT_TRUE(exists(paths::kDaemonWorker));
    EXPECT_THAT(controller.views().statusText->text().toStdString(),
                ::testing::AllOf(::testing::HasSubstr("cancelled"),
                                 ::testing::HasSubstr("clean-up task")));
}

// pkexec that cannot be started or dies: nothing ran, and the window never
// says the system was removed.
TEST_F(Uninstaller, APkexecThatCannotStartOrDiesIsNoRemoval) {
    struct Case {
        const char* title;
        std::function<void()> prepare;
        const char* says;
    } cases[] = {
        {"missing", [&] { fs::remove(root.real(paths::kPkexecProgram)); }, "could not be run"},
        {"killed",
         [&] {
             stagePkexec();
             root.writeFile("/pkexec.status", "die\n");
         },
         "could not be run"},
    };
    services.setPolkitAnswer(0, test::PolkitAnswer::Yes);
    controller.awakeFromNib();
    for (const Case& c : cases) {
        c.prepare();
        clickUninstall();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !controller.views().statusText->text().isEmpty(); }, 30000))
            << c.title;
        EXPECT_EQ(currentView(), controller.views().mainwin) << c.title;
        EXPECT_THAT(controller.views().statusText->text().toStdString(),
                    ::testing::HasSubstr(c.says))
            << c.title;
        EXPECT_TRUE(exists(paths::kDaemonWorker)) << c.title;
        EXPECT_FALSE(exists(std::string(paths::kSystemdUnitDir) + "/BRSCleanup.service")) << c.title;
    }
}

// A maintenance tool others could have replaced is never run as root.
TEST_F(Uninstaller, AToolOthersCanWriteIsNotRun) {
    fs::permissions(tool(), fs::perms(0777));
    services.setPolkitAnswer(0, test::PolkitAnswer::Yes);
    controller.awakeFromNib();
    clickUninstall();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !controller.views().statusText->text().isEmpty(); }, 30000));
    EXPECT_EQ(currentView(), controller.views().mainwin);
    EXPECT_TRUE(pkexecRuns().empty());
    EXPECT_TRUE(exists(paths::kDaemonWorker));
}

}  // namespace
}  // namespace brs::uninstall
