// One stream of generated packets, decided twice: sent for real between
// the namespaces through a driver with the netfilter source, and handed to
// a second driver with the simulated source by `brsdriverctl packet`. Both
// drivers hold the same rules and policies; the verdicts and the events
// they queue must be the same.
//
// The second case sends connections rather than single packets: the kernel
// carries them once the driver has allowed them, and rules, policies and
// the firewall switch change in the middle of them. Every packet sent after
// a change must still get the verdict `brsdriverctl packet` gives at that
// moment. Its streams come from a seed that a failure prints; setting
// BRS_DIFFERENTIAL_SEED replays one.
//
// Real verdicts are read off the network: an accepted packet reaches a raw
// socket on the receiving side (its IP id names it), a rejected one counts
// on the driver's REJECT rules, a stealth drop does neither. The stream's
// packets leave with a TTL of their own; the namespaces' own answers
// (resets, unreachables, echo replies) leave with the usual one and are
// dropped before connection tracking sees them, so that only the stream's
// packets meet the driver.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "netfilter_fixture.h"
#include "paths.h"
#include "records/codes.h"

namespace brs::test {
namespace {

using namespace std::chrono_literals;

constexpr uint8_t kStreamTtl = 63;  // the namespaces' own packets leave with 64
constexpr uint16_t kFirstPort = 40000;  // stream packet i comes from port 40000 + i (ICMP: id i)

struct StreamPacket {
    int protocol;  // IPPROTO_TCP, _UDP, _ICMP
    bool inbound;
    const char* peer;
    uint16_t port;  // the service port; ICMP: the type
    uint8_t tcpFlags;
    uint16_t id;
    std::string words() const {
        std::string local = std::string(kHostAddress);
        std::string remote = peer;
        std::string src = inbound ? remote : local, dst = inbound ? local : remote;
        std::string dir = inbound ? " in " : " out ";
        if (protocol == IPPROTO_ICMP)
            return "icmp" + dir + src + ":" + std::to_string(port) + " " + dst + " brsv0";
        std::string text = std::string(protocol == IPPROTO_TCP ? "tcp" : "udp") + dir + src + ":" +
                           std::to_string(kFirstPort + id) + " " + dst + ":" +
                           std::to_string(port) + " brsv0";
        if (protocol == IPPROTO_TCP && tcpFlags == 0x02) text += " syn";
        if (protocol == IPPROTO_TCP && tcpFlags == 0x12) text += " synack";
        return text;
    }
};

std::vector<StreamPacket> generateStream(unsigned seed, int count) {
    std::mt19937 random(seed);
    auto pick = [&](auto const& choices) { return choices[random() % std::size(choices)]; };
    const int protocols[] = {IPPROTO_TCP, IPPROTO_TCP, IPPROTO_UDP, IPPROTO_ICMP};
    const uint16_t ports[] = {22, 80, 443, 53, 5000, 5001, 5002, 7000};
    const uint16_t icmpTypes[] = {8, 13, 0, 17};
    const uint8_t tcpFlags[] = {0x02, 0x02, 0x10, 0x12};
    const char* peers[] = {kPeerAddress, kPeerAddress2};
    std::vector<StreamPacket> stream;
    for (int i = 0; i < count; ++i) {
        StreamPacket p{pick(protocols),         random() % 3 != 0, pick(peers), 0, 0,
                       static_cast<uint16_t>(i)};
        p.port = p.protocol == IPPROTO_ICMP ? pick(icmpTypes) : pick(ports);
        if (p.protocol == IPPROTO_TCP) p.tcpFlags = pick(tcpFlags);
        stream.push_back(p);
    }
    return stream;
}

uint16_t checksum(const std::vector<uint8_t>& data, uint32_t sum = 0) {
    for (std::size_t i = 0; i + 1 < data.size(); i += 2) sum += (data[i] << 8) | data[i + 1];
    if (data.size() % 2) sum += data.back() << 8;
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}

void put16(std::vector<uint8_t>& b, std::size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v >> 8);
    b[at + 1] = static_cast<uint8_t>(v);
}

// One packet as the stream sends it; ipId names it when it arrives.
struct WirePacket {
    int protocol;  // IPPROTO_TCP, _UDP, _ICMP
    in_addr src, dst;
    uint16_t srcPort, dstPort;  // ICMP: the type in srcPort
    uint8_t tcpFlags;
    uint16_t icmpId;
    uint16_t ipId;  // never 0, which the kernel would replace
};

// The packet as it goes on the wire (the kernel fills in the IP header's
// length and checksum).
std::vector<uint8_t> wireBytes(const WirePacket& p) {
    std::vector<uint8_t> transport;
    if (p.protocol == IPPROTO_TCP) {
        transport.assign(20, 0);
        put16(transport, 0, p.srcPort);
        put16(transport, 2, p.dstPort);
        transport[7] = 1;  // sequence number
        transport[12] = 0x50;
        transport[13] = p.tcpFlags;
        put16(transport, 14, 1024);
    } else if (p.protocol == IPPROTO_UDP) {
        transport.assign(12, 'x');
        put16(transport, 0, p.srcPort);
        put16(transport, 2, p.dstPort);
        put16(transport, 4, 12);
        put16(transport, 6, 0);
    } else {
        transport.assign(20, 0);
        transport[0] = static_cast<uint8_t>(p.srcPort);
        put16(transport, 4, p.icmpId);
        put16(transport, 6, 1);
        put16(transport, 2, checksum(transport));
    }
    if (p.protocol != IPPROTO_ICMP) {
        std::vector<uint8_t> pseudo(12, 0);
        std::memcpy(pseudo.data(), &p.src, 4);
        std::memcpy(pseudo.data() + 4, &p.dst, 4);
        pseudo[9] = static_cast<uint8_t>(p.protocol);
        put16(pseudo, 10, static_cast<uint16_t>(transport.size()));
        pseudo.insert(pseudo.end(), transport.begin(), transport.end());
        put16(transport, p.protocol == IPPROTO_TCP ? 16 : 6, checksum(pseudo));
    }
    std::vector<uint8_t> packet(20, 0);
    packet[0] = 0x45;
    put16(packet, 4, p.ipId);
    packet[8] = kStreamTtl;
    packet[9] = static_cast<uint8_t>(p.protocol);
    std::memcpy(packet.data() + 12, &p.src, 4);
    std::memcpy(packet.data() + 16, &p.dst, 4);
    packet.insert(packet.end(), transport.begin(), transport.end());
    return packet;
}

in_addr ipv4(const char* text) {
    in_addr a{};
    inet_pton(AF_INET, text, &a);
    return a;
}

// Raw sockets on both sides that note which stream packets arrived.
class Arrivals {
public:
    Arrivals(const std::string& host, const std::string& peer) {
        for (const std::string& ns : {host, peer}) {
            for (int proto : {IPPROTO_TCP, IPPROTO_UDP, IPPROTO_ICMP}) {
                int fd = NetNamespaces::socketIn(ns, AF_INET, SOCK_RAW, proto);
                if (fd >= 0) fds_.push_back({fd, POLLIN, 0});
            }
        }
        if (::pipe(wake_) == 0) fds_.push_back({wake_[0], POLLIN, 0});
        thread_ = std::thread([this] { run(); });
    }
    ~Arrivals() {
        (void)!::write(wake_[1], "x", 1);
        thread_.join();
        for (auto& p : fds_) ::close(p.fd);
        ::close(wake_[1]);
    }
    bool ready() const { return fds_.size() == 7; }
    bool arrived(uint16_t id) {
        std::lock_guard lock(mutex_);
        return ids_.count(id) != 0;
    }

private:
    void run() {
        uint8_t buf[2048];
        for (;;) {
            if (::poll(fds_.data(), fds_.size(), -1) < 0) continue;
            if (fds_.back().revents) return;
            for (std::size_t i = 0; i + 1 < fds_.size(); ++i) {
                if (!fds_[i].revents) continue;
                ssize_t n = ::recv(fds_[i].fd, buf, sizeof buf, MSG_DONTWAIT);
                if (n < 20 || buf[8] != kStreamTtl) continue;
                std::lock_guard lock(mutex_);
                ids_.insert(static_cast<uint16_t>(buf[4] << 8 | buf[5]));
            }
        }
    }
    std::vector<pollfd> fds_;
    int wake_[2] = {-1, -1};
    std::thread thread_;
    std::mutex mutex_;
    std::set<uint16_t> ids_;
};

// What became of a packet sent for real.
struct Outcome {
    std::string kind;  // "accepted", "rejected" or "dropped"
    bool queued;       // it reached the driver
    bool carried;      // the kernel's cache rules accepted it
};

class NetfilterDifferential : public NetfilterDriver {
protected:
    void SetUp() override {
        NetfilterDriver::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        simulatedRoot_ = "/tmp/brs-simulated-" + std::to_string(getpid());
        for (std::string_view dir : {paths::kRunDir, paths::kDriverDbDir})
            std::filesystem::create_directories(simulatedRoot_ + std::string(dir));
        simulated_ = std::make_unique<ChildProcess>(
            BRSDRIVER_PATH, std::vector<std::string>{"--root", simulatedRoot_});
        ASSERT_TRUE(waitFor([&] { return simulatedCtl({"dump"}).status == 0; }))
            << simulated_->output();
        // The namespaces' own answers stay off the wire.
        const std::string ttl = std::to_string(kStreamTtl);
        ASSERT_EQ(net_->run(net_->host(), {"iptables", "-w", "-t", "raw", "-A", "OUTPUT", "-m", "ttl",
                                           "!", "--ttl-eq", ttl, "-j", "DROP"})
                      .status,
                  0);
        ASSERT_EQ(net_->run(net_->peer(), {"iptables", "-w", "-A", "OUTPUT", "-m", "ttl", "!",
                                           "--ttl-eq", ttl, "-j", "DROP"})
                      .status,
                  0);
        arrivals_ = std::make_unique<Arrivals>(net_->host(), net_->peer());
        ASSERT_TRUE(arrivals_->ready());
        hostRaw_ = NetNamespaces::socketIn(net_->host(), AF_INET, SOCK_RAW, IPPROTO_RAW);
        peerRaw_ = NetNamespaces::socketIn(net_->peer(), AF_INET, SOCK_RAW, IPPROTO_RAW);
        ASSERT_GE(hostRaw_, 0);
        ASSERT_GE(peerRaw_, 0);
    }
    void TearDown() override {
        for (int fd : {hostRaw_, peerRaw_}) {
            if (fd >= 0) close(fd);
        }
        arrivals_.reset();
        simulated_.reset();
        if (!simulatedRoot_.empty()) std::filesystem::remove_all(simulatedRoot_);
        NetfilterDriver::TearDown();
    }

    RunResult simulatedCtl(std::vector<std::string> args) {
        args.insert(args.begin(), {"--root", simulatedRoot_});
        return runProgram(BRSDRIVERCTL_PATH, args);
    }
    // Both drivers get the same command (its words).
    void both(const std::string& command) {
        std::vector<std::string> args;
        std::istringstream words(command);
        for (std::string w; words >> w;) args.push_back(w);
        auto a = ctl(args);
        ASSERT_EQ(a.status, 0) << command << ": " << a.output;
        auto b = simulatedCtl(args);
        ASSERT_EQ(b.status, 0) << command << ": " << b.output;
        counted_.reset();
    }

    // The simulated driver's verdict on a packet given by its words, as
    // the network would show it.
    std::string simulatedVerdict(const std::string& packetWords) {
        std::vector<std::string> args = {"packet"};
        std::istringstream words(packetWords);
        for (std::string w; words >> w;) args.push_back(w);
        auto verdict = simulatedCtl(args);
        EXPECT_EQ(verdict.status, 0) << packetWords << ": " << verdict.output;
        return verdict.output.rfind("allow", 0) == 0          ? "accepted"
               : verdict.output.rfind("deny stealth", 0) == 0 ? "dropped"
                                                              : "rejected";
    }

    // Sends the packet from the peer (inbound) or the host and waits until
    // its fate shows: it arrived, the REJECT rules answered it, or (when a
    // drop is expected) the driver decided it and it did not arrive.
    Outcome sendForReal(const WirePacket& p, bool inbound, const std::string& expected) {
        // Every change of the rules starts the chains' counters anew.
        const ChainCounts before = counted_ ? *counted_ : chainCounts();
        const long sequenceBefore = queueState().first;
        auto bytes = wireBytes(p);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr = p.dst;
        EXPECT_EQ(sendto(inbound ? peerRaw_ : hostRaw_, bytes.data(), bytes.size(), 0,
                         reinterpret_cast<sockaddr*>(&to), sizeof to),
                  static_cast<ssize_t>(bytes.size()));
        auto arrived = [&] { return arrivals_->arrived(p.ipId); };
        if (expected == "accepted") {
            waitFor(arrived);
        } else if (expected == "rejected") {
            waitFor([&] { return arrived() || chainCounts().rejected > before.rejected; });
        } else {
            waitFor([&] {
                auto [sequence, waiting] = queueState();
                return arrived() || (sequence > sequenceBefore && waiting == 0);
            });
            // A packet the driver accepted after all would arrive by now.
            std::this_thread::sleep_for(100ms);
        }
        const ChainCounts after = chainCounts();
        counted_ = after;
        Outcome o;
        o.kind = arrived() ? "accepted" : after.rejected > before.rejected ? "rejected" : "dropped";
        o.queued = queueState().first > sequenceBefore;
        o.carried = after.carried > before.carried;
        return o;
    }

    // The driver's queues: packets queued so far and still waiting.
    std::pair<long, long> queueState() {
        auto queues = boundQueues();
        if (queues.empty()) return {-1, -1};
        std::pair<long, long> state{0, 0};
        for (const auto& [number, queue] : queues) {
            state.first += static_cast<long>(queue.queued);
            state.second += static_cast<long>(queue.waiting);
        }
        return state;
    }

    std::vector<std::string> allEvents(bool simulated) {
        auto dump = simulated ? simulatedCtl({"dump"}) : ctl({"dump"});
        auto at = dump.output.find("Events: ");
        long queued = at == std::string::npos ? 0 : std::atol(dump.output.c_str() + at + 8);
        std::vector<std::string> events;
        if (queued == 0) return events;
        auto r = simulated ? simulatedCtl({"events", std::to_string(queued)})
                           : ctl({"events", std::to_string(queued)});
        std::istringstream lines(r.output);
        for (std::string line; std::getline(lines, line);) events.push_back(line);
        return events;
    }

    std::string simulatedRoot_;
    std::unique_ptr<ChildProcess> simulated_;
    std::unique_ptr<Arrivals> arrivals_;
    int hostRaw_ = -1, peerRaw_ = -1;
    std::optional<ChainCounts> counted_;  // the counters after the last packet
};

TEST_F(NetfilterDifferential, realAndSimulatedPacketsGetTheSameVerdictsAndEvents) {
    for (const char* rule :
         {"tcp in allow any any:22 log", "tcp in deny 10.77.0.3 any:80 alert",
          "tcp in allow any any:80", "tcp in ask any any:443 log", "udp in deny any any:53 log",
          "udp in allow 10.77.0.2 any:5000-5003", "udp out deny any 10.77.0.3 log",
          "tcp out deny any any:5001 alert", "icmp in deny any:8 any log",
          "icmp out allow any any on brsv0 log", "tcp in deny any any:5002 on eth1"}) {
        both(std::string("rule add ") + rule);
    }
    for (auto [sel, value] : std::vector<std::pair<int, int32_t>>{
             {SEL_TCP_IN, POLICY_DENY | POLICY_LOG},
             {SEL_UDP_IN, POLICY_ALLOW | POLICY_STEALTH | POLICY_STEALTH_LOG},
             {SEL_ICMP_OUT, POLICY_DENY | POLICY_LOG},
             {SEL_FLOOD_INFO, 1}}) {
        both("policy " + std::to_string(sel) + " " + std::to_string(value));
    }

    constexpr unsigned kSeed = 2207;
    auto stream = generateStream(kSeed, 64);
    std::vector<std::string> expected, real;
    for (const auto& p : stream) {
        std::string kind = simulatedVerdict(p.words());
        expected.push_back(p.words() + ": " + kind);
        in_addr host = ipv4(kHostAddress), peer = ipv4(p.peer);
        const uint16_t local = p.protocol == IPPROTO_ICMP ? p.port : kFirstPort + p.id;
        WirePacket wire{p.protocol, p.inbound ? peer : host, p.inbound ? host : peer, local,
                        p.port, p.tcpFlags, p.id, static_cast<uint16_t>(p.id + 1)};
        Outcome o = sendForReal(wire, p.inbound, kind);
        // Each packet opens a connection of its own: the driver decides it.
        EXPECT_TRUE(o.queued) << p.words();
        real.push_back(p.words() + ": " + o.kind);
    }
    EXPECT_EQ(real, expected) << "seed " << kSeed;
    // The stream meets every kind of verdict.
    for (const char* kind : {": accepted", ": rejected", ": dropped"}) {
        EXPECT_TRUE(std::any_of(expected.begin(), expected.end(), [&](const std::string& e) {
            return e.ends_with(kind);
        })) << kind;
    }

    auto simulatedEvents = allEvents(true);
    EXPECT_FALSE(simulatedEvents.empty());
    EXPECT_EQ(allEvents(false), simulatedEvents);
}

// A connection of a generated stream: its packets go both ways, most of
// them the way it was opened.
struct Flow {
    int protocol;  // IPPROTO_TCP or IPPROTO_UDP
    bool opensInbound;
    const char* peer;
    uint16_t hostPort, peerPort;

    // The packet's words for `brsdriverctl packet` (TCP: an acknowledgement).
    std::string words(bool inbound) const {
        const std::string host = std::string(kHostAddress) + ":" + std::to_string(hostPort);
        const std::string remote = std::string(peer) + ":" + std::to_string(peerPort);
        return std::string(protocol == IPPROTO_TCP ? "tcp" : "udp") +
               (inbound ? " in " + remote + " " + host : " out " + host + " " + remote) + " brsv0";
    }
    WirePacket wire(bool inbound, uint16_t ipId) const {
        const in_addr host = ipv4(kHostAddress), remote = ipv4(peer);
        return inbound ? WirePacket{protocol, remote, host, peerPort, hostPort, 0x10, 0, ipId}
                       : WirePacket{protocol, host, remote, hostPort, peerPort, 0x10, 0, ipId};
    }
};

// One step of a generated run: a packet of a flow, or (change >= 0) the
// scenario's next change.
struct Step {
    int flow = -1;
    bool inbound = false;
    int change = -1;
};

struct GeneratedRun {
    std::vector<Flow> flows;
    std::size_t prelude = 0;  // the first steps: every flow opened and carried
    std::vector<Step> steps;
};

// Flows of both protocols opened both ways (each pair at least once), on
// ports the tables treat differently; two packets of each to start with,
// then packets of random flows with the changes at random points between
// them.
GeneratedRun generateRun(unsigned seed, int changes, uint16_t firstLocalPort) {
    std::mt19937 random(seed);
    auto pick = [&](auto const& choices) { return choices[random() % std::size(choices)]; };
    const uint16_t tcpServed[] = {22, 80, 8022, 8080};
    const uint16_t udpServed[] = {5000, 5003, 5004, 6000};
    const uint16_t tcpRemote[] = {80, 443};
    const uint16_t udpRemote[] = {53, 123};
    const char* peers[] = {kPeerAddress, kPeerAddress2};
    GeneratedRun run;
    constexpr int kFlows = 5, kPackets = 14;
    for (int i = 0; i < kFlows; ++i) {
        const int protocol = (i < 4 ? i / 2 : static_cast<int>(random() % 2)) == 0 ? IPPROTO_TCP : IPPROTO_UDP;
        const bool inbound = i < 4 ? i % 2 == 0 : random() % 2 == 0;
        const uint16_t service = protocol == IPPROTO_TCP ? (inbound ? pick(tcpServed) : pick(tcpRemote))
                                                         : (inbound ? pick(udpServed) : pick(udpRemote));
        const uint16_t local = static_cast<uint16_t>(firstLocalPort + i);
        run.flows.push_back({protocol, inbound, pick(peers), inbound ? service : local, inbound ? local : service});
    }
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < kFlows; ++i) run.steps.push_back({i, run.flows[i].opensInbound, -1});
    }
    run.prelude = run.steps.size();
    std::vector<int> points;
    for (int c = 0; c < changes; ++c) points.push_back(static_cast<int>(random() % kPackets));
    std::sort(points.begin(), points.end());
    int next = 0;
    for (int i = 0; i < kPackets; ++i) {
        while (next < changes && points[next] == i) run.steps.push_back({-1, false, next++});
        const int flow = static_cast<int>(random() % kFlows);
        const bool opening = random() % 4 != 0;
        run.steps.push_back({flow, opening == run.flows[flow].opensInbound, -1});
    }
    return run;
}

// The run's steps, one a line, for a failure's message.
std::string describe(const GeneratedRun& run, const std::vector<std::string>& changes) {
    std::string text;
    for (std::size_t i = 0; i < run.steps.size(); ++i) {
        const Step& step = run.steps[i];
        text += std::to_string(i) + " " +
                (step.change >= 0 ? changes[static_cast<std::size_t>(step.change)]
                                  : run.flows[static_cast<std::size_t>(step.flow)].words(step.inbound)) +
                "\n";
    }
    return text;
}

unsigned replaySeedOr(unsigned fresh) {
    const char* text = std::getenv("BRS_DIFFERENTIAL_SEED");
    return text != nullptr ? static_cast<unsigned>(std::strtoul(text, nullptr, 10)) : fresh;
}

// Connections the kernel carries, with rules, policies and the firewall
// switch changed in the middle of them: after each change, each packet
// gets the verdict the simulated driver gives it at that moment.
TEST_F(NetfilterDifferential, carriedConnectionsFollowChangesAsTheSimulatedDriverDoes) {
    const std::string keepStateDeny = std::to_string(POLICY_DENY | POLICY_KEEP_STATE);
    const std::string stealthDeny = std::to_string(POLICY_DENY | POLICY_STEALTH | POLICY_KEEP_STATE);
    const std::string allow = std::to_string(POLICY_ALLOW);
    const std::string deny = std::to_string(POLICY_DENY);
    const std::string tcpIn = std::to_string(SEL_TCP_IN), tcpOut = std::to_string(SEL_TCP_OUT);
    const std::string udpIn = std::to_string(SEL_UDP_IN), udpOut = std::to_string(SEL_UDP_OUT);
    const std::string firewallOff = std::to_string(SEL_FIREWALL_OFF);
    // Replies of the host's own connections pass by kept state; other
    // inbound packets meet the rules, then a denying policy.
    const std::vector<std::string> baseline = {
        "policy " + tcpIn + " " + keepStateDeny, "policy " + tcpOut + " " + allow,
        "policy " + udpIn + " " + stealthDeny, "policy " + udpOut + " " + allow};
    for (const auto& command : baseline) both(command);
    for (const char* rule :
         {"tcp in allow any any:22", "tcp in allow 10.77.0.2 any:80", "tcp in allow any any:8022 keep-state",
          "udp in allow any any:5000-5003", "udp in allow any any:5004 log", "udp out deny any 10.77.0.3:123"}) {
        both(std::string("rule add ") + rule);
    }
    struct Scenario {
        const char* name;
        std::vector<std::string> changes;  // in their order; the last ones undo the first ones
    };
    const Scenario scenarios[] = {
        {"deny rules added and removed",
         {"rule add tcp out deny any any:443", "rule add udp out deny any 10.77.0.3",
          "rule add tcp out deny any 10.77.0.2", "rule delete tcp out deny any any:443",
          "rule delete udp out deny any 10.77.0.3", "rule delete tcp out deny any 10.77.0.2"}},
        {"allow rules removed and added again",
         {"rule delete tcp in allow any any:22", "rule delete udp in allow any any:5000-5003",
          "rule add tcp in allow any any:22", "rule add udp in allow any any:5000-5003"}},
        {"policies switched both ways",
         {"policy " + tcpOut + " " + deny, "policy " + udpIn + " " + allow, "policy " + tcpIn + " " + allow,
          "policy " + udpOut + " " + deny, "policy " + tcpOut + " " + allow, "policy " + udpIn + " " + stealthDeny,
          "policy " + tcpIn + " " + keepStateDeny, "policy " + udpOut + " " + allow}},
        {"firewall switched off and on", {"policy " + firewallOff + " 1", "policy " + firewallOff + " 0"}},
    };

    const unsigned seed = replaySeedOr(std::random_device{}());
    SCOPED_TRACE("seed " + std::to_string(seed) + " (replay with BRS_DIFFERENTIAL_SEED=" + std::to_string(seed) +
                 ")");
    uint16_t ipId = 1;
    uint16_t firstLocalPort = 41000;
    for (std::size_t s = 0; s < std::size(scenarios); ++s) {
        const Scenario& scenario = scenarios[s];
        SCOPED_TRACE(scenario.name);
        const GeneratedRun run =
            generateRun(seed + static_cast<unsigned>(s), static_cast<int>(scenario.changes.size()), firstLocalPort);
        firstLocalPort = static_cast<uint16_t>(firstLocalPort + run.flows.size());
        std::string mismatches;
        uint64_t carriedInPrelude = 0, carriedAfterChanges = 0;
        bool changed = false;
        for (std::size_t i = 0; i < run.steps.size(); ++i) {
            const Step& step = run.steps[i];
            if (step.change >= 0) {
                both(scenario.changes[static_cast<std::size_t>(step.change)]);
                changed = true;
                continue;
            }
            const Flow& flow = run.flows[static_cast<std::size_t>(step.flow)];
            const std::string words = flow.words(step.inbound);
            const std::string kind = simulatedVerdict(words);
            Outcome o = sendForReal(flow.wire(step.inbound, ipId++), step.inbound, kind);
            if (o.kind != kind) {
                mismatches += "step " + std::to_string(i) + ": " + words + ": " + o.kind + ", simulated " + kind +
                              (o.queued ? "" : " (not queued)") + "\n";
            }
            if (o.carried && i < run.prelude) ++carriedInPrelude;
            if (o.carried && changed) ++carriedAfterChanges;
        }
        EXPECT_EQ(mismatches, "") << carriedAfterChanges << " packets carried after a change; the run:\n"
                                  << describe(run, scenario.changes);
        // The kernel carried the flows the changes met.
        EXPECT_GT(carriedInPrelude, 0u);
    }
    EXPECT_EQ(allEvents(false), allEvents(true));
}

// A rule that expires is a change too: connections the kernel carried
// because the rule allowed them are decided again once it is gone. A
// packet whose moment of decision met the expiry in either driver is not
// compared (the two drivers' clocks tick apart).
TEST_F(NetfilterDifferential, connectionsCarriedForAnExpiringRuleAreDecidedAgainWhenItExpires) {
    both("policy " + std::to_string(SEL_TCP_IN) + " " + std::to_string(POLICY_DENY));
    both("policy " + std::to_string(SEL_UDP_IN) + " " + std::to_string(POLICY_DENY));
    both("rule add tcp in allow any any:8080 expires +4");
    both("rule add udp in allow any any:6000 expires +4");
    auto expiring = [&] {
        return ctl({"dump"}).output.find(" expires ") != std::string::npos ||
               simulatedCtl({"dump"}).output.find(" expires ") != std::string::npos;
    };
    const Flow flows[] = {{IPPROTO_TCP, true, kPeerAddress, 8080, 41100},
                          {IPPROTO_UDP, true, kPeerAddress2, 6000, 41101}};
    uint16_t ipId = 1;
    std::string mismatches;
    uint64_t carriedBefore = 0;
    auto sendRound = [&](bool beforeExpiry) {
        for (const Flow& flow : flows) {
            const bool ruleBefore = expiring();
            const std::string kind = simulatedVerdict(flow.words(true));
            Outcome o = sendForReal(flow.wire(true, ipId++), true, kind);
            if (beforeExpiry && o.carried) ++carriedBefore;
            if (ruleBefore != expiring()) continue;
            if (o.kind != kind)
                mismatches += flow.words(true) + ": " + o.kind + ", simulated " + kind + "\n";
        }
    };
    for (int round = 0; round < 2; ++round) sendRound(true);
    ASSERT_TRUE(waitFor([&] { return !expiring(); }, 20s));
    counted_.reset();
    for (int round = 0; round < 2; ++round) sendRound(false);
    EXPECT_EQ(mismatches, "");
    EXPECT_GT(carriedBefore, 0u) << "the kernel carried none of the connections the rules allowed";
}

}  // namespace
}  // namespace brs::test
