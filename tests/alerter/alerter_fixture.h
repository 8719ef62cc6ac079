// The alert application's test fixture: the whole daemon side in a
// temporary root (bus, driver, daemon), an account for the test's own user
// in the root's account database, the daemon's settings naming that user as
// an alert user, and helpers to start BRSAlerter, talk to the daemon as the
// pane does and read the driver's tables.
#pragma once

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>

#include "brsalerterprotocol_adaptor.h"
#include "brsdaemonprotocol_adaptor.h"
#include "daemon_system.h"
#include "hvservicelink.h"
#include "paths.h"
#include "records/codes.h"

namespace brs::test {

namespace fs = std::filesystem;

// Auto-respond values that writeSettings stores: on becomes autoRespondStatus 1 or 0, and time and
// action are written as given; by default it is off with time 1 and action 0.
struct AutoRespondConfig {
    bool on = false;
    int time = 1;
    int action = 0;
};

// Each test gets a fresh DaemonSystem from SetUp; a subclass can replace the Qt application
// through makeApplication and the stored auto-respond values through autoRespond.
class AlerterSystemTest : public ::testing::Test {
protected:
    // The Qt application of the test program (window tests need a QApplication).
    virtual void makeApplication() { ensureQtApplication(); }

    void SetUp() override {
        // The application comes first; the root's account files and settings are written before
        // the supervisor starts, and the pane link is made only once a worker serves.
        makeApplication();
        system_ = std::make_unique<DaemonSystem>();
        const passwd* me = getpwuid(getuid());
        // Without a passwd entry for the uid, the account is named root.
        user_ = me ? me->pw_name : "root";
        home_ = "/Users/" + user_;
        // One passwd line for the current uid with group 20, for example
        // u:x:501:20:u:/Users/u:/bin/sh; the staff line of the group file has gid 20 and lists the
        // same user.
        root().writeFile(paths::kPasswdFile, user_ + ":x:" + std::to_string(getuid()) + ":20:" + user_ +
                                                 ":" + home_ + ":/bin/sh\n");
        root().writeFile(paths::kGroupFile, "wheel:x:0:\nstaff:x:20:" + user_ + "\n");
        fs::create_directories(root().real(home_ + "/.config/briselx"));
        fs::create_directories(root().real(paths::kPrefsDir));
        writeSettings(autoRespond());
        supervisor_ = system_->startSupervisor();
        // A fatal failure here ends SetUp; the supervisor has 20 seconds to report a serving
        // worker with a positive result.
        ASSERT_GT(system_->waitForServingWorker(supervisor_, std::chrono::seconds(20)), 0);
        // The authorizer, built from the system's key, must exist before link dereferences it.
        authorizer_ = std::make_unique<HVDaemonAuthorizer>(system_->key());
        pane_ = link("BRSDaemonServerForPrefs", BRSDaemonProtocolAdaptor::staticMetaObject);
        ASSERT_TRUE(pane_);
    }

    virtual AutoRespondConfig autoRespond() const { return {}; }

    const TempRoot& root() const { return system_->root(); }

    void writeSettings(const AutoRespondConfig& respond) {
        std::ostringstream plist;
        plist << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
              << "<key>alertUsers</key><array><string>" << user_ << "</string></array>"
              << "<key>autoRespondStatus</key><integer>" << (respond.on ? 1 : 0) << "</integer>"
              << "<key>autoRespondTime</key><integer>" << respond.time << "</integer>"
              << "<key>autoRespondAction</key><integer>" << respond.action << "</integer>"
              << "</dict></plist>";
        root().writeFile(paths::kDaemonSettings, plist.str());
    }

    std::map<std::string, std::string> alerterEnvironment() const {
        return {{"DBUS_SYSTEM_BUS_ADDRESS", system_->busAddress()},
                {"QT_QPA_PLATFORM", "offscreen"},
                {"DBUS_SESSION_BUS_ADDRESS", ""}};
    }

    // Starts BRSAlerter and waits until it told the daemon it runs.
    std::unique_ptr<ChildProcess> startAlerter() {
        return startAlerter(buildDir() + "/alerter/BRSAlerter", {"--root", root().path()});
    }
    // The same with a program that starts it (such as setpriv).
    std::unique_ptr<ChildProcess> startAlerter(const std::string& program,
                                               const std::vector<std::string>& args) {
        // Counting from the connections already logged means that only a connection made after
        // this start satisfies the wait; on timeout the failure carries the child's output, and
        // the child is still returned.
        const std::size_t before = connections();
        auto alerter = std::make_unique<ChildProcess>(program, args, alerterEnvironment());
        EXPECT_TRUE(waitFor([&] { return connections() > before; }, std::chrono::seconds(30)))
            << alerter->output();
        return alerter;
    }

    std::size_t connections() const {
        std::size_t count = 0;
        // Each log text equal to the phrase counts once.
        for (const auto& text : system_->log().texts()) count += text == "Connected to the daemon";
        return count;
    }

    std::shared_ptr<HVServiceLink> link(const char* service, const QMetaObject& protocol) {
        return HVServiceLink::lookup(HVRegistry::atAddress(QString::fromStdString(system_->busAddress())),
                                     QString::fromLatin1(service), protocol, *authorizer_);
    }

    std::vector<rule_entry> tcpInputRules() {
        std::vector<rule_entry> rules;
        // Records that fail to decode are skipped, so the list can be shorter than the daemon's
        // listing.
        for (const QByteArray& data : pane_->call<QList<QByteArray>>(QStringLiteral("getTCPInputRuleListing"))) {
            auto rule = decodeRecord<rule_entry>(
                {reinterpret_cast<const uint8_t*>(data.constData()), static_cast<std::size_t>(data.size())});
            if (rule) rules.push_back(*rule);
        }
        return rules;
    }

    std::optional<rule_entry> ruleWithComment(const std::string& comment) {
        for (const rule_entry& rule : tcpInputRules()) {
            // The first rule whose comment matches wins; no match gives nullopt.
            if (rule.comment.str() == comment) return rule;
        }
        return std::nullopt;
    }

    std::string ctl(const std::vector<std::string>& words) {
        // --root and the root path come before the given words; a nonzero exit status fails the
        // test, but the output is still returned.
        std::vector<std::string> args{"--root", root().path()};
        args.insert(args.end(), words.begin(), words.end());
        RunResult result = runProgram(buildDir() + "/driver/brsdriverctl", args);
        EXPECT_EQ(result.status, 0) << result.output;
        return result.output;
    }

    bool logged(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        // Waits until the system log holds the text, by default for up to 20 seconds.
        return system_->log().waitForText(text, timeout);
    }

    std::unique_ptr<DaemonSystem> system_;
    std::string user_;
    std::string home_;
    pid_t supervisor_ = -1;
    std::unique_ptr<HVDaemonAuthorizer> authorizer_;
    std::shared_ptr<HVServiceLink> pane_;
};

}  // namespace brs::test
