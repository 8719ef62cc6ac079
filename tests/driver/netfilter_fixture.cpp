#include "netfilter_fixture.h"

#include <sys/wait.h>

#include <csignal>

namespace brs::test {

using namespace std::chrono_literals;

void NetfilterDriver::SetUp() {
    if (auto why = NetNamespaces::unavailable()) GTEST_SKIP() << "skipped: " << *why;
    net_ = std::make_unique<NetNamespaces>();
    startDriver();
}

void NetfilterDriver::TearDown() {
    driver_.reset();  // ended by its pid: SIGTERM, then SIGKILL
    net_.reset();
}

void NetfilterDriver::startDriver() {
    driver_ = std::make_unique<ChildProcess>(
        kIpTool, NetNamespaces::inside(net_->host(), {BRSDRIVER_PATH, "--root", root_.path(),
                                                      "--source", "netfilter"}));
    ASSERT_TRUE(waitFor([&] { return hooked() || !driver_->running(); }, 60s)) << driver_->output();
    ASSERT_TRUE(driver_->running()) << driver_->output();
    // The device sockets are served before the rules go in.
    ASSERT_EQ(ctl({"dump"}).status, 0);
}

void NetfilterDriver::stopDriver(int signal) {
    driver_->signal(signal);
    auto status = driver_->wait(60s);
    ASSERT_TRUE(status) << "the driver did not end";
    if (signal == SIGTERM) {
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << driver_->output();
    }
}

RunResult NetfilterDriver::ctl(std::vector<std::string> args) {
    args.insert(args.begin(), {"--root", root_.path()});
    return runProgram(BRSDRIVERCTL_PATH, args);
}

void NetfilterDriver::addRule(const std::string& words) {
    std::vector<std::string> args = {"rule", "add"};
    std::size_t start = 0;
    while (start < words.size()) {
        std::size_t end = words.find(' ', start);
        if (end == std::string::npos) end = words.size();
        if (end > start) args.push_back(words.substr(start, end - start));
        start = end + 1;
    }
    auto r = ctl(args);
    ASSERT_EQ(r.status, 0) << words << ": " << r.output;
}

void NetfilterDriver::setPolicy(int selector, int32_t value) {
    auto r = ctl({"policy", std::to_string(selector), std::to_string(value)});
    ASSERT_EQ(r.status, 0) << r.output;
}

std::string NetfilterDriver::nextEvent() {
    auto r = ctl({"events", "1"});
    if (r.status != 0) return {};
    while (!r.output.empty() && r.output.back() == '\n') r.output.pop_back();
    return r.output;
}

std::string NetfilterDriver::ruleList(bool ipv6) {
    return net_->run(net_->host(), {ipv6 ? "ip6tables" : "iptables", "-w", "-S"}).output;
}

bool NetfilterDriver::hooked() {
    for (bool ipv6 : {false, true}) {
        std::string rules = ruleList(ipv6);
        if (rules.find("-A INPUT -j BRS_INPUT") == std::string::npos ||
            rules.find("-A OUTPUT -j BRS_OUTPUT") == std::string::npos) {
            return false;
        }
    }
    return true;
}

}  // namespace brs::test
