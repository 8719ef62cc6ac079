// brsctl export and apply: whole configurations moved between systems,
// refused whole when anything in them is wrong, and applied only where
// they differ.
#include <fstream>

#include "brsctl_fixture.h"

namespace brs::test {
namespace {

using ::testing::HasSubstr;

// Writes through a temporary stream, which is flushed and closed at the end of the statement, so
// the file is complete before brsctl reads it; an existing file at the path is truncated.
void writeText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// Adds two helpers to the fixture's system a_: file paths inside a_'s test root, and a
// configuration with something in every part.
class BrsctlApplyTest : public BrsctlTest {
protected:
    // The export test's fresh system reads this same absolute path under a_'s root, because brsctl
    // runs as root and takes the full path.
    std::string file(const char* name) const { return a_.system.root().path() + "/" + name; }

    // A system with something in every part of the configuration.
    void configure(const BrsctlSystem& system) {
        const std::vector<std::vector<std::string>> commands = {
            {"rules", "add", "allow tcp in from 10.0.0.0/8 to any port 22 log keep-state comment 'ssh'"},
            {"rules", "add", "ask tcp in from any to any port 8000-8080 alert"},
            {"rules", "add", "deny tcp out from any to 203.0.113.x port 25 device eth1"},
            {"rules", "add", "deny udp in from any port 53 to any"},
            {"rules", "add", "allow icmp out from any type all to any"},
            {"apps", "add", "deny", "/usr/bin/wget", "alert"},
            {"policy", "set", "tcpIn", "deny", "log"},
            {"policy", "set", "icmpOut", "deny"},
            {"policy", "set", "applications", "deny", "alert"},
            {"switch", "set", "stealth", "on"},
            {"switch", "set", "ipfwCompatibility", "on"},
            {"switch", "set", "systemProcesses", "on"},
            {"switch", "set", "floodDetection", "on"},
            {"switch", "set", "floodSensitivity", "25"},
            {"users", "add", "--keep-front", "alert", "alice"},
            {"users", "add", "authorized", "bob"},
            {"users", "add", "status", "alice"},
        };
        // The ASSERT_EQ returns only from configure itself, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop the test at the first refused command.
        for (const auto& words : commands) {
            RunResult r = system.brsctl(words);
            ASSERT_EQ(r.status, 0) << words[0] << " " << words[1] << ": " << r.output;
        }
    }
};

TEST_F(BrsctlApplyTest, ExportedFileReproducesTheConfigurationOnAFreshSystem) {
    ASSERT_NO_FATAL_FAILURE(configure(a_));
    RunResult exported = a_.brsctl({"export", file("config.json")});
    ASSERT_EQ(exported.status, 0) << exported.output;

    // This second system has its own root, driver, bus and daemon, and it is started here because
    // SetUp starts only a_.
    BrsctlSystem fresh;
    fresh.start();
    ASSERT_GT(fresh.worker, 0);
    RunResult first = fresh.brsctl({"apply", file("config.json")});
    // An apply that changed something exits with 2; an apply that found nothing to change exits
    // with 0, as the second apply below shows.
    EXPECT_EQ(first.status, 2) << first.output;
    EXPECT_EQ(fresh.driverState(), a_.driverState());
    EXPECT_EQ(fresh.settingsUsers(), a_.settingsUsers());
    // Comparing the two exports covers, byte for byte, whatever driverState and settingsUsers
    // leave out.
    EXPECT_EQ(fresh.brsctl({"export"}).output, a_.brsctl({"export"}).output);

    RunResult second = fresh.brsctl({"apply", file("config.json")});
    EXPECT_EQ(second.status, 0) << second.output;
    EXPECT_EQ(second.output, "");
}

TEST_F(BrsctlApplyTest, ApplyReplacesTheRulesAndCheckOnlyPrintsTheDifference) {
    ASSERT_EQ(a_.brsctl({"rules", "add", "deny tcp in from any to any port 23"}).status, 0);
    writeText(file("config.json"), R"({
        "rules": ["allow tcp in from any port all to any port 22",
                  "deny udp out from any port all to 10.1.2.3 port 53"],
        "policies": {"udpIn": "deny alert"},
        "switches": {"loopback": false}
    })");
    const std::string before = a_.driverState();
    // Check mode prints each removed item with "-" and each added item with "+". Rules come first,
    // then policies, then switches, all in canonical form: the rule added as "from any to any port
    // 23" shows as "from any port all to any port 23".
    RunResult check = a_.brsctl({"apply", "--check", file("config.json")});
    EXPECT_EQ(check.status, 2) << check.output;
    EXPECT_EQ(check.output,
              "- rule deny tcp in from any port all to any port 23\n"
              "+ rule allow tcp in from any port all to any port 22\n"
              "+ rule deny udp out from any port all to 10.1.2.3 port 53\n"
              "- policy udpIn allow\n"
              "+ policy udpIn deny alert\n"
              "- switch loopback on\n"
              "+ switch loopback off\n");
    // The state captured before the check must be unchanged, so --check writes nothing to the
    // driver.
    EXPECT_EQ(a_.driverState(), before);

    RunResult apply = a_.brsctl({"apply", file("config.json")});
    EXPECT_EQ(apply.status, 2) << apply.output;
    EXPECT_EQ(a_.brsctl({"rules", "list"}).output,
              "    1 allow tcp in from any port all to any port 22\n"
              "    2 deny udp out from any port all to 10.1.2.3 port 53\n");
    EXPECT_THAT(a_.brsctl({"policy", "show"}).output, HasSubstr("udpIn deny alert\n"));
    // What the file leaves out is left as it is.
    EXPECT_THAT(a_.brsctl({"policy", "show"}).output, HasSubstr("tcpOut allow\n"));
    // Once the file is applied, a second check finds no difference and so exits 0 with empty
    // output.
    RunResult recheck = a_.brsctl({"apply", "--check", file("config.json")});
    EXPECT_EQ(recheck.status, 0);
    EXPECT_EQ(recheck.output, "");
}

TEST_F(BrsctlApplyTest, AnInvalidFileChangesNothingAndNamesTheFault) {
    ASSERT_EQ(a_.brsctl({"rules", "add", "deny tcp in from any to any port 23"}).status, 0);
    struct Case {
        const char* name;
        const char* json;
        const char* fault;
    } cases[] = {
        {"bad address", R"({"rules": ["allow tcp in from any to any port 22", "allow tcp in from 10.0.0.999 to any"]})",
         "rules[1] \"allow tcp in from 10.0.0.999 to any\": Bad IP address."},
        {"unknown field", R"({"rules": [], "switches": {"loopback": true, "turbo": true}})",
         "switches.turbo: unknown field"},
        {"rule the driver refuses",
         R"({"rules": ["allow tcp in from any to any port 22", "allow tcp in from any to any port 22"]})",
         "rules[1] \"allow tcp in from any port all to any port 22\": the driver refused the rule"},
        {"bad policy", R"({"policies": {"udpIn": "ask"}})", "policies.udpIn: not a policy"},
        {"unknown user", R"({"users": {"authorized": ["mallory"]}})", "users.authorized[0]: no account named"},
        {"not JSON", "{\"rules\": [", "offset"},
    };
    // Every case below must leave the driver state and the settings file's users exactly as
    // captured here. That includes the cases whose first rule is valid, so no part of a refused
    // file may take effect.
    const std::string before = a_.driverState();
    const std::string users = a_.settingsUsers();
    for (const Case& c : cases) {
        writeText(file("bad.json"), c.json);
        RunResult r = a_.brsctl({"apply", file("bad.json")});
        // A refused file exits with 1, apart from 2 (changed) and 0 (nothing to change).
        EXPECT_EQ(r.status, 1) << c.name << ": " << r.output;
        EXPECT_THAT(r.output, HasSubstr(file("bad.json") + ": " + c.fault)) << c.name;
        EXPECT_EQ(a_.driverState(), before) << c.name;
        EXPECT_EQ(a_.settingsUsers(), users) << c.name;
    }
}

}  // namespace
}  // namespace brs::test
