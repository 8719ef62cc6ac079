// brsctl's commands against the real daemon and driver.
#include <algorithm>
#include <fstream>

#include "brsctl_fixture.h"

namespace brs::test {
namespace {

using ::testing::HasSubstr;

void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
}

TEST_F(BrsctlTest, StatusAndSwitchingFilteringOffAndOn) {
    RunResult status = a_.brsctl({"status"});
    ASSERT_EQ(status.status, 0) << status.output;
    EXPECT_THAT(status.output, HasSubstr("filtering: on\n"));
    EXPECT_THAT(status.output, HasSubstr("rules: tcp 0, udp 0, icmp 0, applications 0\n"));
    EXPECT_THAT(status.output, HasSubstr("daemon version: " BRS_VERSION "\n"));

    RunResult off = a_.brsctl({"off"});
    EXPECT_EQ(off.status, 0) << off.output;
    EXPECT_EQ(off.output, "");  // quiet on success
    EXPECT_THAT(a_.brsctl({"status"}).output, HasSubstr("filtering: off\n"));
    EXPECT_EQ(a_.brsctl({"on"}).status, 0);
    EXPECT_THAT(a_.brsctl({"status"}).output, HasSubstr("filtering: on\n"));
}

TEST_F(BrsctlTest, RulesAreAddedListedAndDeleted) {
    const std::string ssh =
        "allow tcp in from 10.0.0.0/8 port all to any port 22 log keep-state device eth0 until 2037-01-31T12:00Z "
        "comment 'ssh from the office'";
    const std::string dns = "deny udp out from any port all to 192.168.1.x port 53";
    const std::string ping = "allow icmp in from any type 8 to any";
    for (const std::string& rule : {ssh, dns, ping}) {
        RunResult r = a_.brsctl({"rules", "add", rule});
        ASSERT_EQ(r.status, 0) << rule << ": " << r.output;
    }
    RunResult list = a_.brsctl({"rules", "list"});
    ASSERT_EQ(list.status, 0) << list.output;
    EXPECT_EQ(list.output, "    1 " + ssh + "\n    2 " + dns + "\n    3 " + ping + "\n");
    EXPECT_EQ(a_.brsctl({"rules", "list", "udp"}).output, "    2 " + dns + "\n");
    EXPECT_EQ(a_.brsctl({"rules", "list", "icmp", "--json"}).output,
              "[{\"hits\":0,\"index\":3,\"rule\":\"" + ping + "\"}]\n");

    RunResult again = a_.brsctl({"rules", "add", dns});
    EXPECT_EQ(again.status, 1);
    EXPECT_THAT(again.output, HasSubstr("Rule already exists."));

    // A rule typed as separate words is the same rule.
    EXPECT_EQ(a_.brsctl({"rules", "delete", "deny", "udp", "out", "from", "any", "to", "192.168.1.x", "port", "53"}).status, 0);
    EXPECT_EQ(a_.brsctl({"rules", "delete", "--index", "2"}).status, 0);
    EXPECT_EQ(a_.brsctl({"rules", "list"}).output, "    1 " + ssh + "\n");
    RunResult missing = a_.brsctl({"rules", "delete", dns});
    EXPECT_EQ(missing.status, 1);
    EXPECT_THAT(missing.output, HasSubstr("no such rule"));
}

TEST_F(BrsctlTest, BadRulesAreRefusedWithTheSheetsMessages) {
    struct Case {
        const char* rule;
        const char* message;
    } cases[] = {
        {"allow tcp in from 10.0.0.300 to any", "Bad IP address."},
        {"allow tcp in from any port 70000 to any", "Bad port number."},
        {"allow tcp in from any port 90-80 to any", "Bad port number."},
        {"allow icmp in from any type x to any", "Bad ICMP type."},
        {"ask udp in from any to any", "only incoming TCP rules can ask"},
        {"deny tcp in from any to any keep-state", "only incoming allow rules keep state"},
        {"allow tcp in from any to any until 2001-01-01T00:00", "Expiration date has passed."},
        {"allow tcp in from any to any comment 'open", "unterminated quoted text"},
        {"allow tcp sideways from any to any", "the direction is in or out"},
    };
    for (const Case& c : cases) {
        RunResult r = a_.brsctl({"rules", "add", c.rule});
        EXPECT_EQ(r.status, 1) << c.rule;
        EXPECT_THAT(r.output, HasSubstr(c.message)) << c.rule;
    }
    EXPECT_THAT(a_.brsctl({"status"}).output, HasSubstr("rules: tcp 0, udp 0, icmp 0"));
}

TEST_F(BrsctlTest, PoliciesSwitchesUsersAndApplicationRules) {
    for (std::vector<std::string> words : std::vector<std::vector<std::string>>{
             {"policy", "set", "tcpIn", "ask", "alert", "keep-state"},
             {"policy", "set", "udpOut", "deny", "log"},
             {"switch", "set", "stealth", "on-log"},
             {"switch", "set", "loopback", "on"},
             {"switch", "set", "floodSensitivity", "40"},
             {"users", "add", "--keep-front", "alert", "alice"},
             {"users", "add", "status", "bob"},
             {"apps", "add", "allow", "/usr/bin/curl", "to", "10.x.x.x", "log"}}) {
        RunResult r = a_.brsctl(words);
        EXPECT_EQ(r.status, 0) << words[0] << " " << words[2] << ": " << r.output;
    }
    const std::string policies = a_.brsctl({"policy", "show"}).output;
    EXPECT_THAT(policies, HasSubstr("tcpIn ask alert keep-state\n"));
    EXPECT_THAT(policies, HasSubstr("udpOut deny log\n"));
    const std::string switches = a_.brsctl({"switch", "show"}).output;
    EXPECT_THAT(switches, HasSubstr("stealth on-log\n"));
    EXPECT_THAT(switches, HasSubstr("loopback on\n"));
    EXPECT_THAT(switches, HasSubstr("floodSensitivity 40\n"));
    const std::string users = a_.brsctl({"users", "list"}).output;
    EXPECT_THAT(users, HasSubstr("alert alice keep-front\n"));
    EXPECT_THAT(users, HasSubstr("status bob\n"));
    EXPECT_EQ(a_.brsctl({"apps", "list"}).output, "allow '/usr/bin/curl' to 10.x.x.x log\n");
    EXPECT_EQ(a_.brsctl({"apps", "delete", "allow", "/usr/bin/curl", "to", "10.x.x.x", "log"}).status, 0);
    EXPECT_EQ(a_.brsctl({"apps", "list"}).output, "");
    // Stealth mode stays when a policy changes.
    EXPECT_EQ(a_.brsctl({"policy", "set", "udpIn", "allow"}).status, 0);
    EXPECT_THAT(a_.brsctl({"switch", "show"}).output, HasSubstr("stealth on-log\n"));
}

TEST_F(BrsctlTest, ReportIsPrintedWithLineFeeds) {
    ASSERT_EQ(a_.brsctl({"rules", "add", "deny tcp in from any to any port 23 comment 'telnet'"}).status, 0);
    RunResult report = a_.brsctl({"report"});
    ASSERT_EQ(report.status, 0) << report.output;
    EXPECT_EQ(report.output.find('\r'), std::string::npos);
    EXPECT_THAT(report.output, HasSubstr("----BEGIN REPORT-----\n"));
    EXPECT_THAT(report.output, HasSubstr("Deny any:0-65535 to any:23-23 in via all0 expiring 0 with options  (telnet)\n"));
    EXPECT_THAT(report.output, HasSubstr("Brisel X 2 Version: " BRS_VERSION "\n"));
}

TEST_F(BrsctlTest, LogShowsTheLastRecordsAndClears) {
    a_.system.inject({makeEntry(EVT_LOG | EVT_TCP | EVT_DENIED | EVT_NO_DISPATCH, 51000),
                      makeEntry(EVT_LOG | EVT_TCP | EVT_DENIED | EVT_NO_DISPATCH, 51001),
                      makeEntry(EVT_LOG | EVT_TCP | EVT_DENIED | EVT_NO_DISPATCH, 51002)});
    auto lines = [](const std::string& text) { return std::count(text.begin(), text.end(), '\n'); };
    ASSERT_TRUE(waitFor([&] { return lines(a_.brsctl({"log", "show"}).output) == 3; }))
        << a_.brsctl({"log", "show"}).output;
    RunResult last = a_.brsctl({"log", "show", "firewall", "-n", "1", "--json"});
    ASSERT_EQ(last.status, 0) << last.output;
    EXPECT_EQ(lines(last.output), 1);
    EXPECT_THAT(last.output, HasSubstr("\"sourcePort\":51002"));
    EXPECT_THAT(last.output, HasSubstr("\"source\":\"10.0.0.5\""));
    EXPECT_EQ(a_.brsctl({"log", "clear", "firewall"}).status, 0);
    EXPECT_TRUE(waitFor([&] { return lines(a_.brsctl({"log", "show"}).output) == 0; }));
}

TEST_F(BrsctlTest, UsersTheDaemonDoesNotAdmitAreRefusedPlainly) {
    if (a_.accountCount() < 2) GTEST_SKIP() << "this machine has fewer than two unprivileged accounts";
    writeText(a_.system.root().path() + "/config.json", "{\"rules\": []}");
    const std::vector<std::vector<std::string>> changes = {
        {"off"},
        {"rules", "add", "allow tcp in from any to any port 22"},
        {"rules", "delete", "--index", "1"},
        {"apps", "add", "allow", "/usr/bin/curl"},
        {"policy", "set", "tcpOut", "deny"},
        {"switch", "set", "loopback", "on"},
        {"users", "add", "authorized", "alice"},
        {"log", "clear"},
        {"apply", a_.system.root().path() + "/config.json"},
    };
    a_.brsctl({"rules", "add", "deny tcp in from any to any port 23"});
    const std::string before = a_.driverState();
    for (const auto& words : changes) {
        RunResult r = a_.brsctlAsAlice(words);
        EXPECT_EQ(r.status, 1) << words[0] << ": " << r.output;
        EXPECT_THAT(r.output, HasSubstr("brsctl: not authorized to ")) << words[0];
        EXPECT_THAT(r.output, HasSubstr("(run as root or unlock the pane)")) << words[0];
    }
    EXPECT_EQ(a_.driverState(), before);
    // Reading is open to every local user.
    RunResult list = a_.brsctlAsAlice({"rules", "list"});
    EXPECT_EQ(list.status, 0) << list.output;
    EXPECT_EQ(list.output, "    1 deny tcp in from any port all to any port 23\n");
    // An authorized user may change what the pane may change.
    ASSERT_EQ(a_.brsctl({"users", "add", "authorized", "alice"}).status, 0);
    RunResult authorized = a_.brsctlAsAlice({"rules", "add", "allow tcp in from any to any port 22"});
    EXPECT_EQ(authorized.status, 0) << authorized.output;
}

}  // namespace
}  // namespace brs::test
