// The Ansible role of packaging/ansible run with ansible-playbook and the
// local connection against a system in a test root: the first run changes
// the firewall to exactly the file's rules, the second changes nothing.
#include <fstream>

#include "brsctl_fixture.h"

namespace brs::test {
namespace {

using ::testing::HasSubstr;

// The program's path on PATH; empty when it is not there.
std::string onPath(const std::string& program) {
    RunResult found = runProgram("/bin/sh", {"-c", "command -v " + program});
    if (found.status != 0) return {};
    return found.output.substr(0, found.output.find('\n'));
}

class BrsctlAnsibleTest : public BrsctlTest {
protected:
    void SetUp() override {
        playbookProgram_ = onPath("ansible-playbook");
        if (playbookProgram_.empty())
            GTEST_SKIP() << "ansible-playbook is not installed (scripts/install-deps.sh installs ansible-core)";
        BrsctlTest::SetUp();
    }

    RunResult playbook(const std::vector<std::string>& extra = {}) {
        const std::string dir = a_.system.root().path();
        std::ofstream(dir + "/site.yml") << "- hosts: all\n  gather_facts: false\n  roles:\n    - brisel_firewall\n";
        // The role's variables, with brsctl pointed at the test root.
        std::ofstream(dir + "/vars.json")
            << "{\"brisel_rules\": [\"allow tcp in from 10.0.0.0/8 port all to any port 22 comment 'ssh'\","
               " \"deny udp out from any port all to 192.168.1.x port 53\"],"
               " \"brisel_policies\": {\"tcpIn\": \"deny log\"},"
               " \"brisel_switches\": {\"stealth\": \"on\"},"
               " \"brisel_config_file\": \"" << dir << "/brsctl.json\","
               " \"brisel_brsctl\": \"" << BRSCTL_PATH << "\","
               " \"brisel_brsctl_environment\": {\"DBUS_SYSTEM_BUS_ADDRESS\": \"" << a_.system.busAddress()
            << "\", \"BRS_ROOT\": \"" << dir << "\"}}";
        std::vector<std::string> args = {"-i", "localhost,", "-c", "local", "-e", "@" + dir + "/vars.json",
                                         dir + "/site.yml"};
        args.insert(args.end(), extra.begin(), extra.end());
        return runProgram(playbookProgram_, args, {},
                          {{"ANSIBLE_ROLES_PATH", std::string(BRS_SOURCE_DIR) + "/packaging/ansible"},
                           {"ANSIBLE_LOCAL_TEMP", dir + "/ansible-tmp"},
                           {"ANSIBLE_REMOTE_TEMP", dir + "/ansible-tmp"},
                           {"ANSIBLE_NOCOLOR", "1"},
                           {"ANSIBLE_PYTHON_INTERPRETER", "auto_silent"}});
    }

    std::string playbookProgram_;
};

TEST_F(BrsctlAnsibleTest, FirstRunChangesTheFirewallAndTheSecondChangesNothing) {
    ASSERT_EQ(a_.brsctl({"rules", "add", "deny tcp in from any to any port 23"}).status, 0);

    // Check mode reports the changes (the file, and the firewall) and makes none.
    const std::string before = a_.driverState();
    RunResult check = playbook({"--check"});
    ASSERT_EQ(check.status, 0) << check.output;
    EXPECT_THAT(check.output, HasSubstr("changed=2"));
    EXPECT_EQ(a_.driverState(), before);

    RunResult first = playbook();
    ASSERT_EQ(first.status, 0) << first.output;
    EXPECT_THAT(first.output, HasSubstr("changed=2"));  // the file kept, and the firewall
    EXPECT_EQ(a_.brsctl({"rules", "list"}).output,
              "    1 allow tcp in from 10.0.0.0/8 port all to any port 22 comment 'ssh'\n"
              "    2 deny udp out from any port all to 192.168.1.x port 53\n");
    EXPECT_THAT(a_.brsctl({"policy", "show"}).output, HasSubstr("tcpIn deny log\n"));
    EXPECT_THAT(a_.brsctl({"switch", "show"}).output, HasSubstr("stealth on\n"));

    RunResult second = playbook();
    ASSERT_EQ(second.status, 0) << second.output;
    EXPECT_THAT(second.output, HasSubstr("changed=0"));
}

}  // namespace
}  // namespace brs::test
