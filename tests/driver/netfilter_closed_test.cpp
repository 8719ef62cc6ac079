// The netfilter source never lets through what its rules and policies deny:
// not while the driver restarts, stops or cannot start, not for IP
// protocols it does not queue, and not after another program removed its
// rules.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include "driver/driver_client.h"
#include "netfilter_fixture.h"
#include "paths.h"
#include "records/codes.h"

namespace brs::test {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

// Opens connections from the peer to a host port as fast as it can and
// counts the ones that got through.
class Hammer {
public:
    // The loop starts with the object. Each pass makes one attempt from the namespace to the host
    // port with a 200 ms limit, so attempts_ grows about five times a second when nothing answers.
    // Only a completed connect counts in through_.
    Hammer(const std::string& ns, uint16_t port)
        : thread_([this, ns, port] {
              while (!stop_) {
                  if (connectFrom(ns, kHostAddress, port, 200ms) == ConnectResult::connected) ++through_;
                  ++attempts_;
              }
          }) {}
    // Joining here stops the thread even when an ASSERT leaves the test early. finish() can run
    // twice: after the first join the thread is no longer joinable.
    ~Hammer() { finish(); }
    void finish() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    int through() const { return through_; }
    int attempts() const { return attempts_; }

private:
    // The atomics are declared before thread_, so they exist before the lambda that uses them
    // starts running.
    std::atomic<bool> stop_{false};
    std::atomic<int> through_{0};
    std::atomic<int> attempts_{0};
    std::thread thread_;
};

// With the TCP input policy denying, every attempt must fail in each phase: while the driver runs,
// while it is gone, and while it starts again.
TEST_F(NetfilterDriver, noConnectionPassesWhileTheDriverRestarts) {
    Listener listener(listenIn(net_->host(), kHostAddress, 2701));
    ASSERT_GE(listener.fd, 0);
    setPolicy(SEL_TCP_IN, POLICY_DENY);
    Hammer hammer(net_->peer(), 2701);
    // Killed and started again, as a crash and the unit's restart do; then
    // stopped and started, as the unit's stop and start commands do.
    for (int signal : {SIGKILL, SIGKILL, SIGKILL, SIGTERM, SIGTERM}) {
        SCOPED_TRACE(signal == SIGKILL ? "killed" : "stopped");
        // The pauses around each stop and start let the hammer make attempts in every phase.
        std::this_thread::sleep_for(300ms);
        stopDriver(signal);
        std::this_thread::sleep_for(300ms);
        startDriver();
        // A fatal failure inside a helper only returns from that helper, so the test checks for
        // one here and ends itself.
        if (HasFatalFailure()) return;
    }
    std::this_thread::sleep_for(300ms);
    hammer.finish();
    // Without enough attempts, a through count of zero would prove nothing.
    EXPECT_GT(hammer.attempts(), 10);
    EXPECT_EQ(hammer.through(), 0);
}

TEST_F(NetfilterDriver, noConnectionPassesWhileAWholeSetReplacesTheRules) {
    Listener listener(listenIn(net_->host(), kHostAddress, 2751));
    ASSERT_GE(listener.fd, 0);
    setPolicy(SEL_TCP_IN, POLICY_DENY);
    // Two sets of 10,000 allow rules each, for other ports, under a
    // denying default.
    std::vector<uint8_t> sets[2];
    // Set 0 allows ports 10000–19999 and set 1 allows 30000–39999 (s=1, i=9999 gives 39999).
    // Neither set covers 2751, so the denying default decides it in every round.
    for (int s = 0; s < 2; ++s) {
        for (int i = 0; i < 10000; ++i) {
            rule_entry r;
            r.flags = RULE_TCP | RULE_IN | RULE_ALLOW;
            r.src_addr = r.dst_addr = 0xFFFFFFFF;
            r.src_port = kAllPorts;
            auto port = static_cast<uint16_t>(10000 + s * 20000 + i);
            r.dst_port = {port, port};
            auto bytes = encodeRecord(r);
            sets[s].insert(sets[s].end(), bytes.begin(), bytes.end());
        }
    }
    // Each load also sends these policies, so TCP and UDP input stay denying across every
    // replacement.
    const std::vector<std::pair<int, int32_t>> policies = {{SEL_TCP_IN, POLICY_DENY}, {SEL_UDP_IN, POLICY_DENY}};
    int control = brisel_open_device(paths::kControlDevice);
    ASSERT_GE(control, 0);
    Hammer hammer(net_->peer(), 2751);
    // The rounds alternate set 0, set 1, set 0 and so on, so each load replaces all 10,000 rules
    // with a different 10,000.
    for (int round = 0; round < 6; ++round) {
        std::vector<int> results;
        ASSERT_EQ(brisel_load_set(control, policies, sets[round % 2], {}, results), 0);
        // Every entry in results must be 0.
        EXPECT_EQ(std::count(results.begin(), results.end(), 0), static_cast<long>(results.size()));
    }
    brisel_close_device(control);
    std::this_thread::sleep_for(300ms);
    hammer.finish();
    EXPECT_GT(hammer.attempts(), 10);
    EXPECT_EQ(hammer.through(), 0);
}

TEST_F(NetfilterDriver, anOrderlyStopLeavesTheNetworkClosedUntilOpened) {
    Listener listener(listenIn(net_->host(), kHostAddress, 2601));
    Listener loopback(listenIn(net_->host(), "127.0.0.1", 2602));
    ASSERT_GE(listener.fd, 0);
    ASSERT_GE(loopback.fd, 0);
    // The connection must pass before the stop, so the later timeout comes from the closed network
    // and not from a missing listener.
    ASSERT_EQ(connectFrom(net_->peer(), kHostAddress, 2601, 3000ms), ConnectResult::connected);
    stopDriver(SIGTERM);
    // ruleList(false) lists the IPv4 tables and ruleList(true) the IPv6 ones. Both must end
    // BRS_INPUT in a DROP.
    EXPECT_THAT(ruleList(false), HasSubstr("-A BRS_INPUT -j DROP"));
    EXPECT_THAT(ruleList(true), HasSubstr("-A BRS_INPUT -j DROP"));
    EXPECT_THAT(driver_->output(), HasSubstr("The network is closed"));
    // A timeout, not a refusal: the DROP discards the SYN without an answer.
    EXPECT_EQ(connectFrom(net_->peer(), kHostAddress, 2601, 1000ms), ConnectResult::timedOut);
    // Loopback inside the host still connects while the network is closed.
    EXPECT_EQ(connectFrom(net_->host(), "127.0.0.1", 2602, 3000ms), ConnectResult::connected);
    // What the package's removal runs once the driver is gone.
    auto opened = runDriver({"--open-network"});
    EXPECT_EQ(opened.status, 0) << opened.output;
    EXPECT_THAT(ruleList(false), Not(HasSubstr("BRS_")));
    EXPECT_THAT(ruleList(true), Not(HasSubstr("BRS_")));
    EXPECT_EQ(connectFrom(net_->peer(), kHostAddress, 2601, 3000ms), ConnectResult::connected);
    // What runs before the network comes up at boot.
    auto closed = runDriver({"--close-network"});
    EXPECT_EQ(closed.status, 0) << closed.output;
    EXPECT_EQ(connectFrom(net_->peer(), kHostAddress, 2601, 1000ms), ConnectResult::timedOut);
}

TEST_F(NetfilterDriver, aDriverThatCannotInstallItsRulesLeavesTheNetworkClosed) {
    Listener listener(listenIn(net_->host(), kHostAddress, 2801));
    Listener loopback(listenIn(net_->host(), "127.0.0.1", 2802));
    ASSERT_GE(listener.fd, 0);
    ASSERT_GE(loopback.fd, 0);
    // The test first sets up an open network, so any closing that follows comes from the failed
    // start.
    stopDriver(SIGKILL);
    ASSERT_EQ(runDriver({"--open-network"}).status, 0);
    ASSERT_EQ(connectFrom(net_->peer(), kHostAddress, 2801, 3000ms), ConnectResult::connected);
    // An ip6tables-restore that refuses the driver's filtering rules (and
    // takes anything else).
    std::string bin = root_.real("/refusing-bin");
    std::filesystem::create_directories(bin);
    {
        // The wrapper fails on any input that contains NFQUEUE and passes all other input on to
        // the real tool. Rules without NFQUEUE, such as the DROP chains, still get installed.
        std::ofstream tool(bin + "/ip6tables-restore");
        tool << "#!/bin/sh\n"
                "input=$(cat)\n"
                "case \"$input\" in *NFQUEUE*) echo refused >&2; exit 1;; esac\n"
                "printf '%s\\n' \"$input\" | exec /usr/sbin/ip6tables-restore \"$@\"\n";
    }
    chmod((bin + "/ip6tables-restore").c_str(), 0755);
    const char* path = std::getenv("PATH");
    // The refusing directory goes first in PATH, so the driver finds the wrapper before the real
    // tool. If PATH is unset, the default directories follow it.
    driver_ = std::make_unique<ChildProcess>(
        kIpTool,
        NetNamespaces::inside(net_->host(), {BRSDRIVER_PATH, "--root", root_.path(), "--source", "netfilter"}),
        std::map<std::string, std::string>{{"PATH", bin + ":" + (path ? path : "/usr/bin:/bin")}});
    // The wait returns an empty status if the driver has not ended within 60 s.
    auto status = driver_->wait(60s);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) != 0) << driver_->output();
    EXPECT_THAT(driver_->output(), HasSubstr("the network stays closed"));
    for (bool ipv6 : {false, true}) {
        EXPECT_THAT(ruleList(ipv6), HasSubstr("-A BRS_INPUT -j DROP")) << ipv6;
        EXPECT_THAT(ruleList(ipv6), HasSubstr("-A BRS_OUTPUT -j DROP")) << ipv6;
    }
    EXPECT_TRUE(hooked());
    EXPECT_EQ(connectFrom(net_->peer(), kHostAddress, 2801, 1000ms), ConnectResult::timedOut);
    // IPv6 is closed too, even though the wrapper refused the IPv6 NFQUEUE rules.
    EXPECT_EQ(connectFrom(net_->peer(), kHostAddress6, 2801, 1000ms), ConnectResult::timedOut);
    EXPECT_EQ(connectFrom(net_->host(), "127.0.0.1", 2802, 3000ms), ConnectResult::connected);
}

// Sends one datagram of IP protocol 253 (set aside for experiments, never
// assigned) from one namespace and says whether the other received it.
bool protocol253Passes(const std::string& from, const std::string& to, const char* toAddress) {
    // 253 is an IP protocol that the driver does not queue, so only the rules and defaults decide
    // it.
    constexpr int kProtocol = 253;
    Listener receiver(NetNamespaces::socketIn(to, AF_INET, SOCK_RAW, kProtocol));
    Listener sender(NetNamespaces::socketIn(from, AF_INET, SOCK_RAW, kProtocol));
    if (receiver.fd < 0 || sender.fd < 0) {
        ADD_FAILURE() << "no raw sockets";
        return false;
    }
    // The one-second receive timeout bounds the loop below. A recv that times out returns -1, and
    // the function returns false.
    timeval timeout{1, 0};
    setsockopt(receiver.fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    inet_pton(AF_INET, toAddress, &address.sin_addr);
    const char payload[] = "brs-253";
    if (sendto(sender.fd, payload, sizeof payload, 0, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0) {
        // Refused on the way out by the sender's own rules.
        return false;
    }
    char buf[256];
    // The raw receiver gets every protocol-253 packet in its namespace. Packets whose payload does
    // not match are skipped until the timeout.
    for (;;) {
        ssize_t n = recv(receiver.fd, buf, sizeof buf, 0);
        if (n <= 0) return false;
        // After the IPv4 header.
        std::size_t header = (static_cast<unsigned char>(buf[0]) & 0x0F) * 4u;
        // sizeof payload includes the terminating NUL, so 8 bytes are compared.
        if (static_cast<std::size_t>(n) >= header + sizeof payload &&
            std::string_view(buf + header, sizeof payload) == std::string_view(payload, sizeof payload)) {
            return true;
        }
    }
}

TEST_F(NetfilterDriver, otherIpProtocolsFollowTheDefaults) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, int32_t>> policies;
        bool outbound;
        bool passes;
    };
    const Case cases[] = {
        {"allowing defaults let it in", {}, false, true},
        {"allowing defaults let it out", {}, true, true},
        {"the TCP input deny keeps it out", {{SEL_TCP_IN, POLICY_DENY}}, false, false},
        {"the UDP input deny keeps it out", {{SEL_UDP_IN, POLICY_DENY}}, false, false},
        {"TCP input asking keeps it out", {{SEL_TCP_ASK_IN, POLICY_ASK | POLICY_DENY}}, false, false},
        {"the UDP output deny keeps it in", {{SEL_UDP_OUT, POLICY_DENY}}, true, false},
        {"an output deny leaves input alone", {{SEL_TCP_OUT, POLICY_DENY}}, false, true},
        {"the firewall switched off lets it in",
         {{SEL_TCP_IN, POLICY_DENY}, {SEL_FIREWALL_OFF, 1}},
         false,
         true},
    };
    // These values are restored after every case, so each case starts from allowing TCP and UDP, a
    // denying TCP ask setting and the firewall switched on.
    const std::vector<std::pair<int, int32_t>> defaults = {{SEL_TCP_IN, POLICY_ALLOW},
                                                           {SEL_TCP_OUT, POLICY_ALLOW},
                                                           {SEL_UDP_IN, POLICY_ALLOW},
                                                           {SEL_UDP_OUT, POLICY_ALLOW},
                                                           {SEL_TCP_ASK_IN, POLICY_DENY},
                                                           {SEL_FIREWALL_OFF, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's policies are set before the packet is sent.
        for (auto [sel, value] : c.policies) setPolicy(sel, value);
        bool passed = c.outbound ? protocol253Passes(net_->host(), net_->peer(), kPeerAddress)
                                 : protocol253Passes(net_->peer(), net_->host(), kHostAddress);
        EXPECT_EQ(passed, c.passes);
        for (auto [sel, value] : defaults) setPolicy(sel, value);
    }
}

TEST_F(NetfilterDriver, rulesRemovedByAnotherProgramAreBackWithinThreeSeconds) {
    Listener listener(listenIn(net_->host(), kHostAddress, 2901));
    ASSERT_GE(listener.fd, 0);
    setPolicy(SEL_TCP_IN, POLICY_DENY);
    // Two removals flush whole tables and one removes only the jump into BRS_INPUT. A full nft
    // flush is added where nft is installed.
    std::vector<std::vector<std::string>> removals = {{"iptables", "-w", "-F"},
                                                      {"ip6tables", "-w", "-F"},
                                                      {"iptables", "-w", "-D", "INPUT", "-j", "BRS_INPUT"}};
    if (access("/usr/sbin/nft", X_OK) == 0) removals.push_back({"/usr/sbin/nft", "flush", "ruleset"});
    int repaired = 0;
    for (const auto& removal : removals) {
        SCOPED_TRACE(removal[0] + " " + removal.back());
        ASSERT_EQ(net_->run(net_->host(), removal).status, 0);
        // Repair counts as done only when hooked() holds and both the IPv4 and IPv6 listings hold
        // NFQUEUE again.
        auto done = [&] {
            std::string v4 = ruleList(false), v6 = ruleList(true);
            return hooked() && v4.find("NFQUEUE") != std::string::npos &&
                   v6.find("NFQUEUE") != std::string::npos;
        };
        EXPECT_TRUE(waitFor(done, 3000ms));
        // The listener is there, so a packet that slipped through would connect. Refused shows the
        // restored deny answered the SYN.
        EXPECT_EQ(connectFrom(net_->peer(), kHostAddress, 2901, 3000ms), ConnectResult::refused);
        ++repaired;
        EXPECT_TRUE(waitFor(
            [&] {
                std::string out = driver_->output();
                int n = 0;
                // Every occurrence is counted, and ++at moves past each match so the same match is
                // not found again. The count must reach the number of repairs so far, so each
                // removal needs a message of its own.
                for (std::size_t at = 0; (at = out.find("putting them back", at)) != std::string::npos; ++at) ++n;
                return n >= repaired;
            },
            1000ms))
            << driver_->output();
    }
}

}  // namespace
}  // namespace brs::test
