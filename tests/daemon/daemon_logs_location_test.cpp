// The running daemon's log flush schedule and location switch, driven as
// the pane drives them and through the files the system reads.
#include <QtCore/QDateTime>
#include <sys/file.h>
#include <zlib.h>

#include "location_change.h"
#include "location_daemon_fixture.h"
#include "logexport.h"
#include "plistfile.h"
#include "settingskeys.h"

namespace brs::test {
namespace {

using namespace std::chrono_literals;

class DaemonLogsLocationTest : public DaemonLocationTest {
protected:
    void writeSettings(const std::string& body) {
        system_.root().makeParents(paths::kDaemonSettings);
        system_.root().writeFile(paths::kDaemonSettings,
                                 "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>" + body +
                                     "</dict></plist>");
    }
};

TEST_F(DaemonLogsLocationTest, ChangingTheLocationSwitchesRuleSetsAndTellsThePane) {
    writeLocations("H");
    startDaemon();
    auto daemon = daemonLink();
    ASSERT_TRUE(daemon);
    EXPECT_EQ(daemon->call<QString>(QStringLiteral("getCurrentLocation")).toStdString(), "Home");
    addRule("22");
    addRule("25");
    FakePane pane;
    auto service = registerPaneLog(pane);
    ASSERT_TRUE(service);
    announce(*daemon, "prefsIsRunningNotification");

    writeLocations("O");
    ASSERT_TRUE(system_.log().waitForText("Location changed from Home to Office"));
    EXPECT_TRUE(waitFor([&] { return pane.count("updateForNewLocation") == 1; }));
    EXPECT_EQ(daemon->call<QString>(QStringLiteral("getCurrentLocation")).toStdString(), "Office");
    EXPECT_EQ(tcpInputPorts(), (std::vector<int>{22, 25}));  // Office had no rules of its own

    // Office's rules become its own; Home's come back in their order.
    changeRule("delete", "25");
    addRule("443");
    writeLocations("H");
    ASSERT_TRUE(system_.log().waitForText("Location changed from Office to Home"));
    EXPECT_EQ(tcpInputPorts(), (std::vector<int>{22, 25}));
    // The first switch to Office logged the same line: wait for this one's.
    system_.log().clear();
    writeLocations("O");
    ASSERT_TRUE(system_.log().waitForText("Location changed from Home to Office", 30s));
    EXPECT_TRUE(waitFor([&] { return tcpInputPorts() == std::vector<int>{22, 443}; }, 30s));
}

// The daemon is killed (SIGKILL) just after it saved the old location's
// rules, while it loads the new location's 10,000: the driver filters with
// one whole set, the old or the new, never with none or with the firewall
// off.
TEST_F(DaemonLogsLocationTest, ADaemonKilledInTheMiddleOfASwitchLeavesTheOldOrTheNewSet) {
    // Two sets of 10,000 TCP input allow rules for different ports, under a
    // denying default; port 2751 is in neither.
    auto ruleSet = [](uint16_t firstPort) {
        std::vector<uint8_t> bytes;
        for (int i = 0; i < 10000; ++i) {
            rule_entry r;
            r.flags = RULE_TCP | RULE_IN | RULE_ALLOW;
            r.src_addr = r.dst_addr = 0xFFFFFFFF;
            r.src_port = kAllPorts;
            auto port = static_cast<uint16_t>(firstPort + i);
            r.dst_port = {port, port};
            auto one = encodeRecord(r);
            bytes.insert(bytes.end(), one.begin(), one.end());
        }
        return bytes;
    };
    const std::vector<std::pair<int, int32_t>> policies = {{SEL_TCP_IN, POLICY_DENY}};
    auto load = [&](const std::vector<uint8_t>& rules) {
        int control = brisel_open_device(paths::kControlDevice);
        ASSERT_GE(control, 0);
        std::vector<int> results;
        ASSERT_EQ(brisel_load_set(control, policies, rules, {}, results), 0);
        brisel_close_device(control);
    };
    writeLocations("H");
    startDaemon();
    load(ruleSet(10000));
    const std::vector<uint8_t> home = tableStream(SEL_TCP_IN);
    writeLocations("O");
    ASSERT_TRUE(system_.log().waitForText("Location changed from Home to Office", 30s));
    load(ruleSet(30000));
    const std::vector<uint8_t> office = tableStream(SEL_TCP_IN);
    ASSERT_NE(home, office);

    // Office's rules are saved first; the kill comes as soon as its file is
    // there, while Home's are read and loaded.
    const std::string officeFile =
        system_.root().real(std::string(paths::kLocationsDir) + "/" + daemon::locationFileName("Office"));
    ASSERT_FALSE(fs::exists(officeFile));
    writeLocations("H");
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!fs::exists(officeFile) && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    kill(worker_, SIGKILL);
    ASSERT_TRUE(fs::exists(officeFile)) << "the switch never began";
    ASSERT_TRUE(waitFor([&] { return !fs::exists("/proc/" + std::to_string(worker_)); }));

    const std::vector<uint8_t> now = tableStream(SEL_TCP_IN);
    EXPECT_TRUE(now == home || now == office) << now.size() << " bytes, neither set";
    int control = brisel_open_device(paths::kControlDevice);
    ASSERT_GE(control, 0);
    int getPolicy = 0;
    ASSERT_EQ(brisel_get_number(control, driver::kReqGetPolicyNumber, &getPolicy), 0);
    int32_t off = -1, tcpIn = -1;
    EXPECT_EQ(brisel_get_policy(getPolicy, SEL_FIREWALL_OFF, &off), 0);
    EXPECT_EQ(brisel_get_policy(getPolicy, SEL_TCP_IN, &tcpIn), 0);
    brisel_close_device(control);
    EXPECT_EQ(off, 0);
    EXPECT_EQ(tcpIn, POLICY_DENY);
    RunResult verdict = runProgram(buildDir() + "/driver/brsdriverctl",
                                   {"--root", system_.root().path(), "packet", "tcp", "in", "10.77.0.2:40000",
                                    "10.77.0.1:2751", "eth0", "syn"});
    EXPECT_EQ(verdict.output.rfind("deny", 0), 0u) << verdict.output;
}

TEST_F(DaemonLogsLocationTest, AUsersLockOnALogHoldsUpNeitherAFlushNorALocationSwitch) {
    writeLocations("H");
    writeSettings("<key>logFlushMode</key><integer>1</integer><key>logExportOnFlush</key><true/>"
                  "<key>logFlushDate</key><date>2004-03-15T22:12:01Z</date>");
    packet_log_record record;
    record.flags = EVT_ALLOWED | EVT_TCP;
    system_.root().writeFile(paths::kFirewallLog, recordBytes(record));
    // The logs are readable by every user, and so lockable by every user.
    int held = open(system_.root().real(paths::kFirewallLog).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    startDaemon();

    // The flush due at start reads the locked log after a short wait.
    EXPECT_TRUE(system_.log().waitForContaining("is locked by another process, read without the lock", 20s));
    EXPECT_TRUE(waitForFileSize(paths::kFirewallLog, 0));
    const std::string archive =
        system_.root().real(daemon::LogArchivePaths::forDate(std::time(nullptr)).firewall);
    EXPECT_TRUE(waitFor([&] { return fs::exists(archive); }));
    // The thread that ran it goes on serving the location switch.
    writeLocations("O");
    EXPECT_TRUE(system_.log().waitForText("Location changed from Home to Office", 20s));
    auto daemon = daemonLink();
    ASSERT_TRUE(daemon);
    EXPECT_EQ(daemon->call<uchar>(QStringLiteral("getLogFlushMode")), 1);
    close(held);
}

TEST_F(DaemonLogsLocationTest, FlushModesAreKeptAndADueFlushGoesToTheRunningPane) {
    const auto now = std::time(nullptr);
    writeSettings("<key>logFlushMode</key><integer>1</integer><key>logFlushDate</key><date>" +
                  QDateTime::fromSecsSinceEpoch(now + 12, Qt::UTC).toString(Qt::ISODate).toStdString() +
                  "</date>");
    startDaemon();
    auto daemon = daemonLink();
    ASSERT_TRUE(daemon);
    FakePane pane;
    auto service = registerPaneLog(pane);
    ASSERT_TRUE(service);
    announce(*daemon, "prefsIsRunningNotification");
    system_.inject({makeEntry(EVT_LOG | EVT_TCP | EVT_NO_DISPATCH, 1)});
    ASSERT_TRUE(waitForFileSize(paths::kFirewallLog, packet_log_record::kSize));

    // The pane empties the logs itself; the daemon leaves them.
    ASSERT_TRUE(waitFor([&] { return pane.count("flushLogs") == 1; }, 25s));
    EXPECT_EQ(fs::file_size(system_.root().real(paths::kFirewallLog)), packet_log_record::kSize);

    daemon->call(QStringLiteral("setLogFlushMode"), uchar{2});
    EXPECT_EQ(daemon->call<uchar>(QStringLiteral("getLogFlushMode")), 2);
    auto date = daemon->call<QList<double>>(QStringLiteral("getLogFlushDate"));
    ASSERT_EQ(date.size(), 1);
    EXPECT_NEAR(date[0], static_cast<double>(std::time(nullptr) + 7 * 86400), 60);

    daemon->call(QStringLiteral("setLogFlushMode"), uchar{0});
    EXPECT_TRUE(daemon->call<QList<double>>(QStringLiteral("getLogFlushDate")).isEmpty());
    plistfile::NodePtr stored = plistfile::readNode(system_.root().real(paths::kDaemonSettings));
    ASSERT_TRUE(stored);
    EXPECT_EQ(plist_dict_get_item(stored.get(), settings::kLogFlushDate), nullptr);
    EXPECT_EQ(plistfile::integerValue(stored.get(), settings::kLogFlushMode), 0);
}

TEST_F(DaemonLogsLocationTest, AFlushDueAtStartArchivesAndEmptiesTheLogsWithoutAPane) {
    writeSettings("<key>logFlushMode</key><integer>3</integer><key>logExportOnFlush</key><true/>"
                  "<key>logFlushDate</key><date>2004-03-15T22:12:01Z</date>");
    packet_log_record record;
    record.flags = EVT_ALLOWED | EVT_TCP;
    record.interface_name.set("en");
    system_.root().writeFile(paths::kFirewallLog, recordBytes(record));
    startDaemon();

    ASSERT_TRUE(waitForFileSize(paths::kFirewallLog, 0));
    // The log moved aside is exported, then deleted.
    EXPECT_TRUE(waitFor([&] { return !fs::exists(system_.root().real(paths::kFirewallLog) + ".flush"); }));
    const std::string archive = system_.root().real(daemon::LogArchivePaths::forDate(std::time(nullptr)).firewall);
    gzFile file = gzopen(archive.c_str(), "rb");
    ASSERT_NE(file, nullptr) << archive;
    char text[4096];
    const int length = gzread(file, text, sizeof text);
    gzclose(file);
    // The byte-order mark and one line of UTF-16 text ending in a line feed.
    ASSERT_GT(length, 4);
    EXPECT_EQ(std::string(text, 2), "\xFE\xFF");
    EXPECT_EQ(std::string(text + length - 2, 2), std::string("\0\n", 2));
}

}  // namespace
}  // namespace brs::test
