// The driver's netfilter source on real traffic between two network
// namespaces: verdicts, answers to denied connections, ask events,
// application rules, IPv6, and what the network does when the driver dies.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sched.h>

#include <csignal>
#include <filesystem>

#include "driver/driver_client.h"
#include "netfilter_fixture.h"
#include "paths.h"
#include "records/codes.h"

namespace brs::test {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

// Long enough for any loaded machine to finish a handshake; an attempt
// that is dropped waits this long.
constexpr auto kAttempt = 3000ms;

struct VerdictCase {
    const char* name;
    std::vector<std::pair<int, int32_t>> policies;
    bool outbound;  // from the host to the peer, else from the peer to the host
    const char* address;
    uint16_t port;
    ConnectResult expected;
};

// Rules: 2001 allowed in, 2002 denied in, 2005 denied out.
const VerdictCase kVerdictCases[] = {
    {"an allowed port connects", {}, false, kHostAddress, 2001, ConnectResult::connected},
    {"a denied port is refused at once", {}, false, kHostAddress, 2002, ConnectResult::refused},
    {"a denied port times out in stealth",
     {{SEL_TCP_IN, POLICY_ALLOW | POLICY_STEALTH}},
     false,
     kHostAddress,
     2002,
     ConnectResult::timedOut},
    {"the deny policy refuses a port without rule",
     {{SEL_TCP_IN, POLICY_DENY}},
     false,
     kHostAddress,
     2003,
     ConnectResult::refused},
    {"the allow rule holds against the deny policy",
     {{SEL_TCP_IN, POLICY_DENY}},
     false,
     kHostAddress,
     2001,
     ConnectResult::connected},
    {"an outbound deny refuses the local program",
     {},
     true,
     kPeerAddress,
     2005,
     ConnectResult::refused},
    {"outbound without rule follows the policy",
     {},
     true,
     kPeerAddress,
     2006,
     ConnectResult::connected},
    {"the outbound deny policy refuses",
     {{SEL_TCP_OUT, POLICY_DENY}},
     true,
     kPeerAddress,
     2006,
     ConnectResult::refused},
    {"the firewall switched off lets the denied port through",
     {{SEL_FIREWALL_OFF, 1}},
     false,
     kHostAddress,
     2002,
     ConnectResult::connected},
    {"IPv6 follows the input policy: allow",
     {},
     false,
     kHostAddress6,
     2002,
     ConnectResult::connected},
    {"IPv6 follows the input policy: deny",
     {{SEL_TCP_IN, POLICY_DENY}},
     false,
     kHostAddress6,
     2001,
     ConnectResult::refused},
    {"IPv6 follows the input policy: stealth",
     {{SEL_TCP_IN, POLICY_DENY | POLICY_STEALTH}},
     false,
     kHostAddress6,
     2001,
     ConnectResult::timedOut},
    {"IPv6 counts ask as deny",
     {{SEL_TCP_ASK_IN, POLICY_ASK | POLICY_DENY}},
     false,
     kHostAddress6,
     2001,
     ConnectResult::refused},
    {"IPv6 follows the output policy",
     {{SEL_TCP_OUT, POLICY_DENY}},
     true,
     kPeerAddress6,
     2006,
     ConnectResult::refused},
};

TEST_F(NetfilterDriver, connectionsGetTheVerdictsOfTheRuleTables) {
    addRule("tcp in allow any any:2001");
    addRule("tcp in deny any any:2002");
    addRule("tcp out deny any any:2005");
    std::vector<std::unique_ptr<Listener>> listeners;
    for (uint16_t port : {2001, 2002, 2003}) {
        for (const char* address : {kHostAddress, kHostAddress6}) {
            listeners.push_back(std::make_unique<Listener>(listenIn(net_->host(), address, port)));
            ASSERT_GE(listeners.back()->fd, 0);
        }
    }
    for (uint16_t port : {2005, 2006}) {
        for (const char* address : {kPeerAddress, kPeerAddress6}) {
            listeners.push_back(std::make_unique<Listener>(listenIn(net_->peer(), address, port)));
            ASSERT_GE(listeners.back()->fd, 0);
        }
    }
    const std::vector<std::pair<int, int32_t>> defaults = {{SEL_TCP_IN, POLICY_ALLOW},
                                                           {SEL_TCP_OUT, POLICY_ALLOW},
                                                           {SEL_TCP_ASK_IN, POLICY_DENY},
                                                           {SEL_FIREWALL_OFF, 0}};
    for (const auto& c : kVerdictCases) {
        SCOPED_TRACE(c.name);
        for (auto [sel, value] : c.policies) setPolicy(sel, value);
        auto started = std::chrono::steady_clock::now();
        auto result =
            connectFrom(c.outbound ? net_->host() : net_->peer(), c.address, c.port, kAttempt);
        EXPECT_EQ(connectResultName(result), std::string(connectResultName(c.expected)));
        if (c.expected == ConnectResult::refused) {
            // Answered, not left to time out.
            EXPECT_LT(std::chrono::steady_clock::now() - started, kAttempt / 2);
        }
        for (auto [sel, value] : defaults) setPolicy(sel, value);
    }
}

// The driver serves a queue per processor, and connections to many
// addresses are spread over all of them: each is decided (answered, not
// dropped), and every queue takes some.
TEST_F(NetfilterDriver, connectionsAreSpreadOverEveryQueue) {
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    auto before = boundQueues();
    ASSERT_EQ(before.size(), static_cast<std::size_t>(std::min(CPU_COUNT(&allowed), 8))) << "bound queues";
    // Forty addresses of the peer: with two queues, all of them on one
    // queue would happen once in 2^39 runs.
    for (int i = 0; i < 40; ++i) {
        const std::string address = "10.77.0." + std::to_string(100 + i);
        ASSERT_EQ(net_->run(net_->peer(), {"ip", "addr", "add", address + "/24", "dev", "brsp0"}).status, 0);
        SCOPED_TRACE(address);
        // No listener there: the peer's reset reaches the host through the
        // queue too.
        EXPECT_EQ(connectResultName(connectFrom(net_->host(), address, 2010, kAttempt)),
                  std::string("refused"));
    }
    for (auto [number, after] : boundQueues()) {
        SCOPED_TRACE("queue " + std::to_string(number));
        EXPECT_GT(after.queued, before[number].queued);
        EXPECT_EQ(after.dropped, 0u);
    }
}

TEST_F(NetfilterDriver, aDeniedDatagramIsAnsweredPortUnreachable) {
    addRule("udp in deny any any:2101");
    int fd = NetNamespaces::socketIn(net_->peer(), AF_INET, SOCK_DGRAM);
    ASSERT_GE(fd, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(2101);
    inet_pton(AF_INET, kHostAddress, &to.sin_addr);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    timeval timeout{3, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ASSERT_EQ(send(fd, "x", 1, 0), 1);
    char c;
    EXPECT_EQ(recv(fd, &c, 1, 0), -1);
    EXPECT_EQ(errno, ECONNREFUSED);
    close(fd);
}

TEST_F(NetfilterDriver, anAskRuleBlocksTheFirstAttemptAndReportsIt) {
    Listener listener(listenIn(net_->host(), kHostAddress, 2201));
    ASSERT_GE(listener.fd, 0);
    addRule("tcp in ask any any:2201");
    EXPECT_EQ(connectFrom(net_->peer(), kHostAddress, 2201, kAttempt), ConnectResult::refused);
    std::string event = nextEvent();
    EXPECT_THAT(
        event,
        ::testing::MatchesRegex(
            "ask,tcp,denied,alert 10\\.77\\.0\\.2:[1-9][0-9]* -> 10\\.77\\.0\\.1:2201 brsv0"));
    // The user's answer: an allow rule, which table 2 holds before the asks.
    addRule("tcp in allow 10.77.0.2 any:2201");
    EXPECT_EQ(connectFrom(net_->peer(), kHostAddress, 2201, kAttempt), ConnectResult::connected);
}

TEST_F(NetfilterDriver, applicationRulesTellProgramsApart) {
    installClients({"/bin/allowed-client", "/bin/denied-client"});
    Listener listener(listenIn(net_->peer(), kPeerAddress, 2301));
    ASSERT_GE(listener.fd, 0);
    // The test runs as root: system processes must meet the rules too.
    setPolicy(SEL_APP_SYSTEM, 0);
    addAppRule("/bin/denied-client", APP_DENY);
    EXPECT_EQ(attempt("/bin/allowed-client", kPeerAddress, 2301), "connected");
    EXPECT_EQ(attempt("/bin/denied-client", kPeerAddress, 2301), "refused");
    // With the system switch on, a root program passes without rules.
    setPolicy(SEL_APP_SYSTEM, 1);
    EXPECT_EQ(attempt("/bin/denied-client", kPeerAddress, 2301), "connected");
}

TEST_F(NetfilterDriver, applicationRulesHoldAUsersProgramOverBothFamilies) {
    installClients({"/bin/allowed-client", "/bin/denied-client"});
    Listener listener(listenIn(net_->peer(), kPeerAddress, 2311));
    Listener listener6(listenIn(net_->peer(), kPeerAddress6, 2311));
    ASSERT_GE(listener.fd, 0);
    ASSERT_GE(listener6.fd, 0);
    addAppRule("/bin/denied-client", APP_DENY);
    for (const char* address : {kPeerAddress, kPeerAddress6}) {
        SCOPED_TRACE(address);
        EXPECT_EQ(attempt("/bin/allowed-client", address, 2311, true), "connected");
        EXPECT_EQ(attempt("/bin/denied-client", address, 2311, true), "refused");
    }
}

TEST_F(NetfilterDriver, aProgramThatCannotBeNamedMeetsTheApplicationPolicy) {
    installClients({"/bin/allowed-client", "/bin/other-client"});
    Listener listener(listenIn(net_->peer(), kPeerAddress, 2321));
    Listener listener6(listenIn(net_->peer(), kPeerAddress6, 2321));
    ASSERT_GE(listener.fd, 0);
    ASSERT_GE(listener6.fd, 0);
    addAppRule("/bin/allowed-client", APP_ALLOW);
    // Programs without a rule are denied.
    setPolicy(SEL_APP_POLICY, POLICY_DENY);
    for (const char* address : {kPeerAddress, kPeerAddress6}) {
        SCOPED_TRACE(address);
        EXPECT_EQ(attempt("/bin/allowed-client", address, 2321, true), "connected");
        EXPECT_EQ(attempt("/bin/other-client", address, 2321, true), "refused");
        // Undumpable, its /proc folder is root's: still named, never skipped.
        EXPECT_EQ(attempt("/bin/other-client", address, 2321, true, true), "refused");
        EXPECT_EQ(attempt("/bin/allowed-client", address, 2321, true, true), "connected");
    }
}

// Accepts leave the driver in batches, and a batch verdict accepts every
// packet of its queue up to its last one: a packet that waits for its
// program meanwhile must not be among them. With one queue, a denied
// program's connection attempts wait for their owner while a stream of
// datagrams (decided one by one while application rules matter) is
// accepted beside them.
TEST_F(NetfilterDriver, aPacketWaitingForItsProgramIsNotAcceptedWithTheOthers) {
    driver_.reset();
    startDriver({}, {"--queues", "1"});
    installClients({"/bin/streaming-client", "/bin/denied-client"});
    Listener listener(listenIn(net_->peer(), kPeerAddress, 2331));
    Listener sink(NetNamespaces::socketIn(net_->peer(), AF_INET, SOCK_DGRAM));
    ASSERT_GE(listener.fd, 0);
    ASSERT_GE(sink.fd, 0);
    const sockaddr_in sinkAddress = ipv4Address(kPeerAddress, 2332);
    ASSERT_EQ(bind(sink.fd, reinterpret_cast<const sockaddr*>(&sinkAddress), sizeof sinkAddress), 0);
    addAppRule("/bin/denied-client", APP_DENY);
    const auto queues = boundQueues();
    ASSERT_EQ(queues.size(), 1u);
    const uint64_t queuedBefore = queues.begin()->second.queued;

    auto stream = startClient({root_.real("/bin/streaming-client"), "stream", kPeerAddress, "2332", "20000"}, true);
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(attempt("/bin/denied-client", kPeerAddress, 2331, true), "refused");
    }
    // The stream went through the driver all along: far more packets than
    // the attempts' own few.
    EXPECT_TRUE(stream->running()) << stream->output();
    EXPECT_GT(boundQueues().begin()->second.queued - queuedBefore, 200u);
}

// A packet whose program no walk has named when its wait is over is
// dropped, never decided as a program that cannot be named (which the
// application policy lets through): with no wait at all, a first SYN is
// dropped; the client sends it again a second later and is decided by the
// program the walk found meanwhile.
TEST_F(NetfilterDriver, aPacketWhoseProgramIsNotNamedInTimeIsDropped) {
    driver_.reset();
    startDriver({}, {"--owner-wait", "0"});
    installClients({"/bin/allowed-client", "/bin/denied-client"});
    Listener listener(listenIn(net_->peer(), kPeerAddress, 2341));
    ASSERT_GE(listener.fd, 0);
    addAppRule("/bin/denied-client", APP_DENY);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(attempt("/bin/denied-client", kPeerAddress, 2341, true), "refused");
        EXPECT_EQ(attempt("/bin/allowed-client", kPeerAddress, 2341, true), "connected");
    }
    EXPECT_THAT(driver_->output(), HasSubstr("could not name in time"));
}

// Ping sockets (an ordinary user's, as the namespace's ping group range
// allows) and raw sockets have no ports for the socket diagnostics; their
// echoes still name the program that sent them.
TEST_F(NetfilterDriver, applicationRulesNamePingAndRawSockets) {
    installClients({"/bin/allowed-pinger", "/bin/denied-pinger"});
    ASSERT_EQ(net_->run(net_->host(), {"/usr/sbin/sysctl", "-q", "-w", "net.ipv4.ping_group_range=0 65534"}).status,
              0);
    addAppRule("/bin/denied-pinger", APP_DENY);
    struct Case {
        const char* name;
        bool raw;  // a raw socket, opened by root
    };
    for (Case c : {Case{"ping socket of user nobody", false}, Case{"raw socket of root", true}}) {
        // Root's programs meet the rules only with the system switch off.
        setPolicy(SEL_APP_SYSTEM, c.raw ? 0 : 1);
        for (const char* address : {kPeerAddress, kPeerAddress6}) {
            SCOPED_TRACE(std::string(c.name) + " to " + address);
            EXPECT_EQ(ping("/bin/allowed-pinger", address, c.raw), "replied");
            EXPECT_EQ(ping("/bin/denied-pinger", address, c.raw), "timed out");
        }
    }
}

TEST_F(NetfilterDriver, theLoopbackSwitchDecidesWhetherLoopbackIsFiltered) {
    Listener listener(listenIn(net_->host(), "127.0.0.1", 2401));
    ASSERT_GE(listener.fd, 0);
    addRule("tcp in deny any any:2401");
    EXPECT_THAT(ruleList(false), HasSubstr("-A BRS_INPUT -i lo -j ACCEPT"));
    EXPECT_EQ(connectFrom(net_->host(), "127.0.0.1", 2401, kAttempt), ConnectResult::connected);
    setPolicy(SEL_LOOPBACK, 0);
    EXPECT_THAT(ruleList(false), Not(HasSubstr("-i lo")));
    EXPECT_THAT(ruleList(true), Not(HasSubstr("-i lo")));
    EXPECT_EQ(connectFrom(net_->host(), "127.0.0.1", 2401, kAttempt), ConnectResult::refused);
    setPolicy(SEL_LOOPBACK, 1);
    EXPECT_EQ(connectFrom(net_->host(), "127.0.0.1", 2401, kAttempt), ConnectResult::connected);
}

TEST_F(NetfilterDriver, aKilledDriverBlocksTrafficUntilItIsBack) {
    Listener listener(listenIn(net_->host(), kHostAddress, 2501));
    ASSERT_GE(listener.fd, 0);
    ASSERT_EQ(connectFrom(net_->peer(), kHostAddress, 2501, kAttempt), ConnectResult::connected);
    stopDriver(SIGKILL);
    // Its rules stay and queue to nobody: the traffic is dropped.
    EXPECT_TRUE(hooked());
    EXPECT_EQ(connectFrom(net_->peer(), kHostAddress, 2501, kAttempt), ConnectResult::timedOut);
    startDriver();
    EXPECT_EQ(connectFrom(net_->peer(), kHostAddress, 2501, kAttempt), ConnectResult::connected);
    // The new driver replaced the old rules rather than adding to them.
    std::string rules = ruleList(false);
    EXPECT_EQ(rules.find("-A INPUT -j BRS_INPUT"), rules.rfind("-A INPUT -j BRS_INPUT"));
}

}  // namespace
}  // namespace brs::test
