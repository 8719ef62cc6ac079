// One stream of generated packets, decided twice: sent for real between
// the namespaces through a driver with the netfilter source, and handed to
// a second driver with the simulated source by `brsdriverctl packet`. Both
// drivers hold the same rules and policies; the verdicts and the events
// they queue must be the same.
//
// Real verdicts are read off the network: an accepted packet reaches a raw
// socket on the receiving side, a rejected one counts on the driver's
// REJECT rules, a stealth drop does neither. The namespaces' own answers
// (resets, echo replies) are kept off the wire so that only the stream's
// packets meet the driver.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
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

constexpr uint32_t kStreamMark = 0x77;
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

// The packet as it goes on the wire (the kernel fills in the IP header's
// length, id and checksum).
std::vector<uint8_t> wireBytes(const StreamPacket& p, in_addr src, in_addr dst) {
    std::vector<uint8_t> transport;
    if (p.protocol == IPPROTO_TCP) {
        transport.assign(20, 0);
        put16(transport, 0, static_cast<uint16_t>(kFirstPort + p.id));
        put16(transport, 2, p.port);
        transport[7] = 1;  // sequence number
        transport[12] = 0x50;
        transport[13] = p.tcpFlags;
        put16(transport, 14, 1024);
    } else if (p.protocol == IPPROTO_UDP) {
        transport.assign(12, 'x');
        put16(transport, 0, static_cast<uint16_t>(kFirstPort + p.id));
        put16(transport, 2, p.port);
        put16(transport, 4, 12);
        put16(transport, 6, 0);
    } else {
        transport.assign(20, 0);
        transport[0] = static_cast<uint8_t>(p.port);
        put16(transport, 4, p.id);
        put16(transport, 6, 1);
        put16(transport, 2, checksum(transport));
    }
    if (p.protocol != IPPROTO_ICMP) {
        std::vector<uint8_t> pseudo(12, 0);
        std::memcpy(pseudo.data(), &src, 4);
        std::memcpy(pseudo.data() + 4, &dst, 4);
        pseudo[9] = static_cast<uint8_t>(p.protocol);
        put16(pseudo, 10, static_cast<uint16_t>(transport.size()));
        pseudo.insert(pseudo.end(), transport.begin(), transport.end());
        put16(transport, p.protocol == IPPROTO_TCP ? 16 : 6, checksum(pseudo));
    }
    std::vector<uint8_t> packet = {0x45, 0, 0, 0, 0, 0, 0, 0, 64, static_cast<uint8_t>(p.protocol),
                                   0,    0};
    packet.resize(20);
    std::memcpy(packet.data() + 12, &src, 4);
    std::memcpy(packet.data() + 16, &dst, 4);
    packet.insert(packet.end(), transport.begin(), transport.end());
    return packet;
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
                if (n < 28) continue;
                std::size_t ihl = (buf[0] & 0x0F) * 4u;
                uint8_t proto = buf[9];
                if (static_cast<std::size_t>(n) < ihl + 8) continue;
                const uint8_t* t = buf + ihl;
                int id =
                    proto == IPPROTO_ICMP ? (t[4] << 8 | t[5]) : (t[0] << 8 | t[1]) - kFirstPort;
                if (id < 0 || id > 0xFFFF) continue;
                std::lock_guard lock(mutex_);
                ids_.insert(static_cast<uint16_t>(id));
            }
        }
    }
    std::vector<pollfd> fds_;
    int wake_[2] = {-1, -1};
    std::thread thread_;
    std::mutex mutex_;
    std::set<uint16_t> ids_;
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
    }
    void TearDown() override {
        simulated_.reset();
        if (!simulatedRoot_.empty()) std::filesystem::remove_all(simulatedRoot_);
        NetfilterDriver::TearDown();
    }

    RunResult simulatedCtl(std::vector<std::string> args) {
        args.insert(args.begin(), {"--root", simulatedRoot_});
        return runProgram(BRSDRIVERCTL_PATH, args);
    }
    // Both drivers get the same command.
    void both(const std::vector<std::string>& args) {
        auto a = ctl(args);
        ASSERT_EQ(a.status, 0) << a.output;
        auto b = simulatedCtl(args);
        ASSERT_EQ(b.status, 0) << b.output;
    }

    // Packets the real driver's REJECT rules have answered so far.
    long rejected() {
        long total = 0;
        for (const char* chain : {"BRS_INPUT", "BRS_OUTPUT"}) {
            auto r = net_->run(net_->host(), {"iptables", "-w", "-L", chain, "-v", "-x", "-n"});
            std::istringstream lines(r.output);
            for (std::string line; std::getline(lines, line);) {
                std::istringstream words(line);
                long packets = 0;
                std::string bytes, target;
                if (words >> packets >> bytes >> target && target == "REJECT") total += packets;
            }
        }
        return total;
    }
    // The driver's queue: packets queued so far and still waiting.
    std::pair<long, long> queueState() {
        std::ifstream in("/proc/" + std::to_string(driver_->pid()) +
                         "/net/netfilter/nfnetlink_queue");
        long number, portid, waiting, mode, range, dropped, userDropped, sequence;
        if (in >> number >> portid >> waiting >> mode >> range >> dropped >> userDropped >>
            sequence) {
            return {sequence, waiting};
        }
        return {-1, -1};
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
};

TEST_F(NetfilterDifferential, realAndSimulatedPacketsGetTheSameVerdictsAndEvents) {
    // The namespaces' own answers stay off the wire.
    ASSERT_EQ(net_->run(net_->host(), {"iptables", "-w", "-t", "raw", "-A", "OUTPUT", "-m", "mark",
                                       "!", "--mark", std::to_string(kStreamMark), "-j", "DROP"})
                  .status,
              0);
    ASSERT_EQ(net_->run(net_->peer(), {"iptables", "-w", "-A", "OUTPUT", "-m", "mark", "!",
                                       "--mark", std::to_string(kStreamMark), "-j", "DROP"})
                  .status,
              0);
    for (const char* rule :
         {"tcp in allow any any:22 log", "tcp in deny 10.77.0.3 any:80 alert",
          "tcp in allow any any:80", "tcp in ask any any:443 log", "udp in deny any any:53 log",
          "udp in allow 10.77.0.2 any:5000-5003", "udp out deny any 10.77.0.3 log",
          "tcp out deny any any:5001 alert", "icmp in deny any:8 any log",
          "icmp out allow any any on brsv0 log", "tcp in deny any any:5002 on eth1"}) {
        std::vector<std::string> args = {"rule", "add"};
        std::istringstream words(rule);
        for (std::string w; words >> w;) args.push_back(w);
        both(args);
    }
    for (auto [sel, value] : std::vector<std::pair<int, int32_t>>{
             {SEL_TCP_IN, POLICY_DENY | POLICY_LOG},
             {SEL_UDP_IN, POLICY_ALLOW | POLICY_STEALTH | POLICY_STEALTH_LOG},
             {SEL_ICMP_OUT, POLICY_DENY | POLICY_LOG},
             {SEL_FLOOD_INFO, 1}}) {
        both({"policy", std::to_string(sel), std::to_string(value)});
    }

    Arrivals arrivals(net_->host(), net_->peer());
    ASSERT_TRUE(arrivals.ready());
    int hostRaw = NetNamespaces::socketIn(net_->host(), AF_INET, SOCK_RAW, IPPROTO_RAW);
    int peerRaw = NetNamespaces::socketIn(net_->peer(), AF_INET, SOCK_RAW, IPPROTO_RAW);
    ASSERT_GE(hostRaw, 0);
    ASSERT_GE(peerRaw, 0);
    for (int fd : {hostRaw, peerRaw})
        setsockopt(fd, SOL_SOCKET, SO_MARK, &kStreamMark, sizeof kStreamMark);

    constexpr unsigned kSeed = 2207;
    auto stream = generateStream(kSeed, 64);
    std::vector<std::string> expected, real;
    for (const auto& p : stream) {
        std::vector<std::string> packetArgs = {"packet"};
        std::istringstream words(p.words());
        for (std::string w; words >> w;) packetArgs.push_back(w);
        auto verdict = simulatedCtl(packetArgs);
        ASSERT_EQ(verdict.status, 0) << p.words() << ": " << verdict.output;
        std::string kind = verdict.output.rfind("allow", 0) == 0          ? "accepted"
                           : verdict.output.rfind("deny stealth", 0) == 0 ? "dropped"
                                                                          : "rejected";
        expected.push_back(p.words() + ": " + kind);

        in_addr host{}, peer{};
        inet_pton(AF_INET, kHostAddress, &host);
        inet_pton(AF_INET, p.peer, &peer);
        auto bytes = p.inbound ? wireBytes(p, peer, host) : wireBytes(p, host, peer);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr = p.inbound ? host : peer;
        long rejectsBefore = rejected();
        long sequenceBefore = queueState().first;
        ASSERT_EQ(sendto(p.inbound ? peerRaw : hostRaw, bytes.data(), bytes.size(), 0,
                         reinterpret_cast<sockaddr*>(&to), sizeof to),
                  static_cast<ssize_t>(bytes.size()));
        // Decided: the queue took it and holds nothing more.
        EXPECT_TRUE(waitFor([&] {
            auto [sequence, waiting] = queueState();
            return sequence > sequenceBefore && waiting == 0;
        })) << p.words();
        bool accepted = kind == "accepted"
                            ? waitFor([&] { return arrivals.arrived(p.id); })
                            : (std::this_thread::sleep_for(100ms), arrivals.arrived(p.id));
        long rejects = rejected() - rejectsBefore;
        real.push_back(p.words() + ": " +
                       (accepted      ? "accepted"
                        : rejects > 0 ? "rejected"
                                      : "dropped"));
    }
    close(hostRaw);
    close(peerRaw);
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

}  // namespace
}  // namespace brs::test
