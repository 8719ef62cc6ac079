// The kernel carries the connections the driver allowed, and gives them
// back to the driver as soon as the tables change: a flow that a new rule
// or policy denies stops; what is logged per packet is still logged per
// packet; what the flood watcher needs still reaches it.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "netfilter_fixture.h"
#include "records/codes.h"
#include "socket_owner.h"

namespace brs::test {
namespace {

using namespace std::chrono_literals;

// A bulk TCP transfer from one namespace to a listener in the other, the
// bytes that arrived counted as they arrive. Its threads end with it.
class BulkTransfer {
public:
    BulkTransfer(const std::string& fromNs, const std::string& toNs, const char* toAddress, uint16_t port)
        : listener_(listenIn(toNs, toAddress, port)),
          sender_(NetNamespaces::socketIn(fromNs, AF_INET, SOCK_STREAM)) {
        if (listener_.fd < 0 || sender_.fd < 0) return;
        sockaddr_in to = ipv4Address(toAddress, port);
        if (connect(sender_.fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) return;
        timeval timeout{0, 200000};
        setsockopt(sender_.fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        receiving_ = std::thread([this] {
            Listener accepted(accept(listener_.fd, nullptr, nullptr));
            char buf[65536];
            while (!stop_ && accepted.fd >= 0) {
                pollfd p{accepted.fd, POLLIN, 0};
                if (poll(&p, 1, 100) <= 0) continue;
                ssize_t n = recv(accepted.fd, buf, sizeof buf, 0);
                if (n <= 0) break;
                received_ += static_cast<uint64_t>(n);
            }
        });
        sending_ = std::thread([this] {
            static const std::vector<char> chunk(65536, 'b');
            while (!stop_) {
                ssize_t n = send(sender_.fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
                if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) break;
            }
        });
        started_ = true;
    }
    ~BulkTransfer() {
        stop_ = true;
        if (sender_.fd >= 0) shutdown(sender_.fd, SHUT_RDWR);
        if (sending_.joinable()) sending_.join();
        if (receiving_.joinable()) receiving_.join();
    }
    bool started() const { return started_; }
    uint64_t received() const { return received_; }

private:
    Listener listener_;
    Listener sender_;
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> received_{0};
    bool started_ = false;
    std::thread receiving_, sending_;
};

class NetfilterCache : public NetfilterDriver {};

struct ChangeCase {
    const char* name;
    bool inbound;  // the transfer goes from the peer to the host
    std::string rule;  // added, or else:
    std::pair<int, int32_t> policy;
};

// Once the flow is carried by the kernel, the change must reach it.
TEST_F(NetfilterCache, aChangeThatDeniesAnEstablishedFlowStopsIt) {
    const ChangeCase cases[] = {
        {"deny rule added during an inbound transfer", true, "tcp in deny any any:3101", {}},
        {"deny rule added during an outbound transfer", false, "tcp out deny any any:3102", {}},
        {"input policy switched to deny", true, "", {SEL_TCP_IN, POLICY_DENY}},
        {"output policy switched to deny", false, "", {SEL_TCP_OUT, POLICY_DENY}},
    };
    uint16_t port = 3101;
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        BulkTransfer transfer(c.inbound ? net_->peer() : net_->host(), c.inbound ? net_->host() : net_->peer(),
                              c.inbound ? kHostAddress : kPeerAddress, port);
        ASSERT_TRUE(transfer.started());
        ASSERT_TRUE(waitFor([&] { return transfer.received() > (8u << 20); }, 30s)) << transfer.received();
        // The kernel carries it: the cache rules count its packets.
        const char* chain = c.inbound ? "BRS_INPUT" : "BRS_OUTPUT";
        EXPECT_GT(chainCounts(chain).carried, 100u);
        if (!c.rule.empty()) addRule(c.rule);
        else setPolicy(c.policy.first, c.policy.second);
        // What was in flight and in the socket's buffer is read first.
        std::this_thread::sleep_for(500ms);
        uint64_t after = transfer.received();
        std::this_thread::sleep_for(1500ms);
        EXPECT_EQ(transfer.received(), after) << "the flow went on after the change";
        if (c.rule.empty()) setPolicy(c.policy.first, POLICY_ALLOW);
        ++port;
    }
}

// A rule that logs logs every packet it meets, carried or not.
TEST_F(NetfilterCache, aLoggingRuleLogsEveryPacket) {
    constexpr int kDatagrams = 40;
    addRule("udp in allow any any:3201 log");
    Listener receiver(NetNamespaces::socketIn(net_->host(), AF_INET, SOCK_DGRAM));
    sockaddr_in at = ipv4Address(kHostAddress, 3201);
    ASSERT_EQ(bind(receiver.fd, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    Listener sender(NetNamespaces::socketIn(net_->peer(), AF_INET, SOCK_DGRAM));
    ASSERT_EQ(connect(sender.fd, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    int received = 0;
    for (int i = 0; i < kDatagrams; ++i) {
        ASSERT_EQ(send(sender.fd, "x", 1, 0), 1);
        pollfd p{receiver.fd, POLLIN, 0};
        char buf[8];
        if (poll(&p, 1, 3000) == 1 && recv(receiver.fd, buf, sizeof buf, 0) == 1) ++received;
    }
    EXPECT_EQ(received, kDatagrams);
    auto r = ctl({"events", std::to_string(kDatagrams)});
    std::istringstream lines(r.output);
    int logged = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("log") != std::string::npos && line.find("udp") != std::string::npos &&
            line.find(":3201 ") != std::string::npos)
            ++logged;
    }
    EXPECT_EQ(logged, kDatagrams) << r.output;
}

// A UDP port passes from one program to another as soon as the first
// closes its socket, while the kernel's connection lives on: once the
// driver has forgotten the flow's owner, the second program's datagrams
// are decided as its own, not carried as the first program's.
TEST_F(NetfilterCache, aUdpPortThatPassesToAnotherProgramIsDecidedForIt) {
    installClients({"/bin/allowed-client", "/bin/denied-client"});
    setPolicy(SEL_APP_SYSTEM, 0);  // the test runs as root
    addAppRule("/bin/denied-client", APP_DENY);
    Listener receiver(NetNamespaces::socketIn(net_->peer(), AF_INET, SOCK_DGRAM));
    sockaddr_in at = ipv4Address(kPeerAddress, 3501);
    ASSERT_EQ(bind(receiver.fd, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    // What arrived so far: once the client has ended and the driver holds
    // none of its datagrams (one may wait for its owner after the client
    // is gone), nothing is on its way.
    auto arrived = [&] {
        EXPECT_TRUE(waitFor([&] {
            for (const auto& [number, queue] : boundQueues())
                if (queue.waiting != 0) return false;
            return true;
        }));
        std::this_thread::sleep_for(100ms);
        int n = 0;
        char buf[16];
        while (recv(receiver.fd, buf, sizeof buf, MSG_DONTWAIT) > 0) ++n;
        return n;
    };
    const struct {
        const char* program;
        int arrives;
    } senders[] = {{"/bin/allowed-client", 3}, {"/bin/denied-client", 0}};
    for (const auto& sender : senders) {
        SCOPED_TRACE(sender.program);
        if (&sender != senders) std::this_thread::sleep_for(driver::SocketOwners::kRemember + 500ms);
        runClient({root_.real(sender.program), "udp", kPeerAddress, "3501", "3601", "3"}, false);
        EXPECT_EQ(arrived(), sender.arrives);
    }
}

// With flood information on, every connection attempt, every new flow and
// every echo request reaches the flood watcher, while established flows
// are carried by the kernel.
TEST_F(NetfilterCache, floodInformationStillSeesAttemptsNewFlowsAndEchoes) {
    setPolicy(SEL_FLOOD_INFO, 1);
    BulkTransfer transfer(net_->peer(), net_->host(), kHostAddress, 3301);
    ASSERT_TRUE(transfer.started());
    ASSERT_TRUE(waitFor([&] { return transfer.received() > (4u << 20); }, 30s));
    // A SYN flood on one port, a scan of 20 closed ports, and echo
    // requests from one raw socket (one ICMP connection for the kernel).
    constexpr int kAttempts = 25, kScanned = 20, kEchoes = 15;
    for (int i = 0; i < kAttempts; ++i) connectFrom(net_->peer(), kHostAddress, 3301, 1000ms);
    for (int i = 0; i < kScanned; ++i)
        connectFrom(net_->peer(), kHostAddress, static_cast<uint16_t>(3400 + i), 1000ms);
    Listener pinger(NetNamespaces::socketIn(net_->peer(), AF_INET, SOCK_RAW, IPPROTO_ICMP));
    ASSERT_GE(pinger.fd, 0);
    sockaddr_in host = ipv4Address(kHostAddress, 0);
    for (int i = 0; i < kEchoes; ++i) {
        uint8_t echo[8] = {8, 0, 0, 0, 0x12, 0x34, 0, static_cast<uint8_t>(i)};
        uint32_t sum = 0x0800 + 0x1234 + static_cast<uint32_t>(i);
        uint16_t check = static_cast<uint16_t>(~sum);
        echo[2] = static_cast<uint8_t>(check >> 8);
        echo[3] = static_cast<uint8_t>(check);
        ASSERT_EQ(sendto(pinger.fd, echo, sizeof echo, 0, reinterpret_cast<sockaddr*>(&host), sizeof host), 8);
        std::this_thread::sleep_for(20ms);
    }
    // Every queued event, read until none comes for the reader's 10 s.
    auto r = ctl({"events", "100000"});
    int syns = 0, echoes = 0;
    std::set<int> scanned;
    std::istringstream lines(r.output);
    const std::regex info(R"(^(tcp|icmp)\S*\binfo\b.* -> [0-9.]+:(\d+) \S+ tcp_flags 0x([0-9a-f]+))");
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (!std::regex_search(line, m, info)) continue;
        int port = std::stoi(m[2]);
        int flags = std::stoi(m[3], nullptr, 16);
        if (m[1] == "tcp" && port == 3301 && (flags & 0x12) == 0x02) ++syns;
        if (m[1] == "tcp" && port >= 3400 && port < 3400 + kScanned) scanned.insert(port);
        if (m[1] == "icmp" && port == 8) ++echoes;
    }
    EXPECT_GE(syns, kAttempts) << r.output.substr(0, 2000);
    EXPECT_EQ(static_cast<int>(scanned.size()), kScanned);
    EXPECT_EQ(echoes, kEchoes);
}

}  // namespace
}  // namespace brs::test
