/*
 * Test fixture that runs the driver program with its netfilter source inside network namespaces,
 * and gives tests helpers to steer and observe it. SetUp skips the test when namespaces are
 * unavailable, then starts the driver and waits until it is serving and its INPUT and OUTPUT jumps
 * exist for both iptables and ip6tables. Rules, policies and events go through the control program
 * against the same root directory, while app rules are sent straight to the control device.
 * Clients are copies of the peer program installed under the root, run in the net_->host()
 * namespace, optionally as user nobody. Counters come from the driver's nfnetlink_queue proc file
 * and from iptables listings.
 */
#include "netfilter_fixture.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "driver/driver_client.h"
#include "paths.h"
#include "records/codes.h"

namespace brs::test {

using namespace std::chrono_literals;

void NetfilterDriver::SetUp() {
    // GTEST_SKIP returns from SetUp, so net_ and driver_ stay null and TearDown's resets do
    // nothing.
    if (auto why = NetNamespaces::unavailable()) GTEST_SKIP() << "skipped: " << *why;
    net_ = std::make_unique<NetNamespaces>();
    startDriver();
}

void NetfilterDriver::TearDown() {
    // The driver is reset before net_ because its process runs inside the namespaces net_ owns.
    driver_.reset();  // ended by its pid: SIGTERM, then SIGKILL
    net_.reset();
}

std::vector<std::string> NetfilterDriver::driverCommand(std::vector<std::string> args) const {
    // Fixed options go first and the caller's arguments follow, so {"x"} becomes {BRSDRIVER_PATH,
    // "--root", root, "--source", "netfilter", "x"}.
    args.insert(args.begin(), {BRSDRIVER_PATH, "--root", root_.path(), "--source", "netfilter"});
    return args;
}

void NetfilterDriver::startDriver(std::map<std::string, std::string> env, std::vector<std::string> args) {
    // The wait also ends when the driver exits, so a failed start is reported at once rather than
    // after 60s. The next assert then tells the two cases apart.
    driver_ = std::make_unique<ChildProcess>(
        kIpTool, NetNamespaces::inside(net_->host(), driverCommand(std::move(args))), std::move(env));
    // It says it serves once its rules are in place.
    ASSERT_TRUE(waitFor(
        [&] { return driver_->output().find("BRSDriver: Serving") != std::string::npos || !driver_->running(); },
        60s))
        << driver_->output();
    ASSERT_TRUE(driver_->running()) << driver_->output();
    // The driver must have hooked both address families before any test runs.
    ASSERT_TRUE(hooked());
    // The device sockets are served before the rules go in.
    ASSERT_EQ(ctl({"dump"}).status, 0);
}

void NetfilterDriver::stopDriver(int signal) {
    driver_->signal(signal);
    auto status = driver_->wait(60s);
    ASSERT_TRUE(status) << "the driver did not end";
    // Only SIGTERM must give a clean exit status of 0. Other signals just have to end the process
    // within 60s.
    if (signal == SIGTERM) {
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << driver_->output();
    }
}

RunResult NetfilterDriver::runDriver(std::vector<std::string> args) {
    return net_->run(net_->host(), driverCommand(std::move(args)));
}

RunResult NetfilterDriver::ctl(std::vector<std::string> args) {
    args.insert(args.begin(), {"--root", root_.path()});
    return runProgram(BRSDRIVERCTL_PATH, args);
}

void NetfilterDriver::addRule(const std::string& words) {
    std::vector<std::string> args = {"rule", "add"};
    std::size_t start = 0;
    // Splits on single spaces and skips empty pieces, so "a  b " yields "a" and "b".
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

void NetfilterDriver::addAppRule(const std::string& appPath, int32_t action) {
    app_rule_entry rule;
    rule.app_path.set(appPath);
    // The action bits are combined with APP_ALL_USERS. The record is then encoded and sent as a
    // kReqAddAppRule request, bypassing the control program.
    rule.flags = action | APP_ALL_USERS;
    rule.uid = -1;
    rule.addr = 0xFFFFFFFF;
    int control = brisel_open_device(paths::kControlDevice);
    ASSERT_GE(control, 0);
    auto bytes = encodeRecord(rule);
    EXPECT_EQ(brisel_control(control, driver::kReqAddAppRule, bytes.data(), bytes.size()), 0);
    brisel_close_device(control);
}

void NetfilterDriver::installClients(const std::vector<std::string>& systemPaths) {
    // Reachable by user nobody too.
    chmod(root_.path().c_str(), 0755);
    for (const auto& name : systemPaths) {
        std::filesystem::create_directories(std::filesystem::path(root_.real(name)).parent_path());
        // copy_file with default options fails if the target already exists, so installing the
        // same name twice throws.
        std::filesystem::copy_file(BRS_NETPEER_PATH, root_.real(name));
        chmod(root_.real(name).c_str(), 0755);
    }
}

namespace {

std::vector<std::string> asUser(std::vector<std::string> command, bool asNobody) {
    if (asNobody) {
        // setpriv switches the real and effective uid and gid to 65534 and drops supplementary
        // groups before running the command.
        command.insert(command.begin(),
                       {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"});
    }
    return command;
}

}  // namespace

std::unique_ptr<ChildProcess> NetfilterDriver::startClient(std::vector<std::string> command, bool asNobody) {
    return std::make_unique<ChildProcess>(kIpTool,
                                          NetNamespaces::inside(net_->host(), asUser(std::move(command), asNobody)));
}

std::string NetfilterDriver::runClient(std::vector<std::string> command, bool asNobody) {
    std::string text = net_->run(net_->host(), asUser(std::move(command), asNobody)).output;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

std::string NetfilterDriver::attempt(const std::string& program, const std::string& address, uint16_t port,
                                     bool asNobody, bool undumpable) {
    std::vector<std::string> command = {root_.real(program), "connect", address, std::to_string(port), "3000"};
    if (undumpable) command.push_back("undumpable");
    return runClient(command, asNobody);
}

std::string NetfilterDriver::ping(const std::string& program, const std::string& address, bool raw) {
    std::vector<std::string> command = {root_.real(program), "ping", address, "2000"};
    if (raw) command.push_back("raw");
    // Raw pings run with the fixture's own rights, and all others run as nobody.
    return runClient(command, !raw);
}

std::string NetfilterDriver::nextEvent() {
    auto r = ctl({"events", "1"});
    // A failing control call gives an empty string, the same as no output.
    if (r.status != 0) return {};
    while (!r.output.empty() && r.output.back() == '\n') r.output.pop_back();
    return r.output;
}

std::map<int, NetfilterDriver::BoundQueue> NetfilterDriver::boundQueues() {
    // "queue portid waiting copy-mode copy-range dropped user-dropped id-sequence 1"
    std::ifstream lines("/proc/" + std::to_string(driver_->pid()) + "/net/netfilter/nfnetlink_queue");
    std::map<int, BoundQueue> queues;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        int number = 0;
        uint64_t portid, waiting, mode, range, dropped, userDropped, sequence;
        // Lines that do not parse into all eight numbers, such as malformed ones, are skipped. The
        // dropped total sums both drop columns.
        if (fields >> number >> portid >> waiting >> mode >> range >> dropped >> userDropped >> sequence)
            queues[number] = {sequence, waiting, dropped + userDropped};
    }
    return queues;
}

NetfilterDriver::ChainCounts NetfilterDriver::chainCounts(const std::string& onlyChain) {
    // One listing of every chain: "Chain NAME ..." heads each, then a line
    // per rule that starts with its packet count and target.
    std::string listing = net_->run(net_->host(), {"iptables", "-w", "-L", "-v", "-x", "-n"}).output;
    ChainCounts counts;
    bool counted = false;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string first, second;
        if (!(words >> first >> second)) continue;
        if (first == "Chain") {
            // An empty onlyChain counts every chain whose name starts with BRS_, and otherwise
            // only the named chain is counted.
            counted = onlyChain.empty() ? second.starts_with("BRS_") : second == onlyChain;
            continue;
        }
        uint64_t packets = 0, bytes = 0;
        std::string target;
        // Rule lines start with their packet and byte counts, so the column header line fails the
        // numeric parse and is skipped.
        if (!counted || !(std::istringstream(line) >> packets >> bytes >> target)) continue;
        if (target == "REJECT") counts.rejected += packets;
        // Only ACCEPT rules with a connmark match add to carried, and REJECT rules in any counted
        // chain add to rejected.
        if (target == "ACCEPT" && line.find("connmark match") != std::string::npos) counts.carried += packets;
    }
    return counts;
}

std::string NetfilterDriver::ruleList(bool ipv6) {
    return net_->run(net_->host(), {ipv6 ? "ip6tables" : "iptables", "-w", "-S"}).output;
}

bool NetfilterDriver::hooked() {
    // Both families must have both jumps, and the first one missing returns false.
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
