// The netfilter source on real traffic, side by side in one run: UDP round
// trips and packets per second between two network namespaces with no
// firewall, with the driver and no rules, and with the driver and 1,000
// rules in the table the packets meet (none of them matching, so every
// packet is checked against all 1,000 and then falls to the policy).
//
// Then the verdict latency while application rules need every flow's
// owner: UDP round trips, each a new flow, with the driver idle, and while
// 500 processes of another user hold 20,000 sockets and one of them opens
// new flows as fast as it can (50th and 99th percentiles, and the loaded
// 99th over the idle one).
//
// And the packet path at line rate, with and without the driver and its
// 1,000 rules (which allow the traffic): bulk TCP with iperf3, the round
// trip of one byte on an established TCP connection, new connections per
// second with the median time of connect(), and how long a new deny rule
// takes to stop an established transfer.
//
// Runs as root where network namespaces are allowed; it makes its own
// namespaces and removes them at the end. On a shared machine compare the
// setups with --benchmark_repetitions=5 --benchmark_enable_random_interleaving
// (each repetition of each setup in turn, so a change of load falls on both).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "child_process.h"
#include "driver/driver_client.h"
#include "driver/driver_protocol.h"
#include "netns.h"
#include "paths.h"
#include "records/codes.h"

namespace {

using namespace brs;
using namespace brs::test;
using namespace std::chrono_literals;

constexpr uint16_t kEchoPort = 7001, kSinkPort = 7002;
enum Setup {
    noFirewall = 0,
    driverNoRules = 1,
    driverThousandRules = 2,
    driverApplications = 3,
    // The 1,000 rules with a single queue, against a queue per processor.
    driverOneQueue = 4
};

sockaddr_in hostAddress(uint16_t port) { return ipv4Address(kHostAddress, port); }

// A UDP socket of the host namespace on port, served by a thread until the
// object goes: echoing each datagram back, or counting it.
class HostUdp {
public:
    HostUdp(const std::string& ns, uint16_t port, bool echo) : echo_(echo) {
        fd_ = NetNamespaces::socketIn(ns, AF_INET, SOCK_DGRAM);
        sockaddr_in at = hostAddress(port);
        int size = 4 << 20;
        setsockopt(fd_, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size);
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) std::abort();
        thread_ = std::thread([this] { run(); });
    }
    ~HostUdp() {
        stop_ = true;
        thread_.join();
        close(fd_);
    }
    uint64_t count() const { return count_.load(); }

private:
    void run() {
        char buf[64];
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            for (;;) {
                sockaddr_in from{};
                socklen_t len = sizeof from;
                ssize_t n = recvfrom(fd_, buf, sizeof buf, MSG_DONTWAIT,
                                     reinterpret_cast<sockaddr*>(&from), &len);
                if (n <= 0) break;
                ++count_;
                if (echo_)
                    sendto(fd_, buf, static_cast<std::size_t>(n), 0,
                           reinterpret_cast<sockaddr*>(&from), len);
            }
        }
    }
    int fd_ = -1;
    bool echo_;
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> count_{0};
    std::thread thread_;
};

// The namespaces, the host's UDP services and the driver in its current
// setup, made once and kept across the benchmarks.
class Bench {
public:
    static Bench& get() {
        static Bench bench;
        return bench;
    }
    std::optional<std::string> error;

    bool ensure(Setup setup) {
        if (setup == current_) return true;
        if (driver_) {
            // A stopped driver leaves the network closed: open it again.
            driver_.reset();
            net_->run(net_->host(), {BRSDRIVER_PATH, "--root", root_, "--source", "netfilter", "--open-network"});
        }
        current_ = noFirewall;
        if (setup == noFirewall) return true;
        std::vector<std::string> command = {BRSDRIVER_PATH, "--root", root_, "--source", "netfilter"};
        if (setup == driverOneQueue) command.insert(command.end(), {"--queues", "1"});
        driver_ = std::make_unique<ChildProcess>(kIpTool, NetNamespaces::inside(net_->host(), command));
        if (!waitFor([&] { return hooked(); }, 60s)) return false;
        int control = -1;
        if (!waitFor([&] { return (control = brisel_open_device(paths::kControlDevice)) >= 0; }))
            return false;
        // The tables a driver before it saved are emptied first.
        uint8_t done = 0;
        bool ok = brisel_control(control, driver::kReqEmptyTables, &done, 1) == 0;
        if (setup == driverApplications) {
            // One rule for a program that never runs: every flow's owner is
            // looked up, and every program passes.
            app_rule_entry a;
            a.app_path.set("/nonexistent/program");
            a.flags = APP_DENY | APP_ALL_USERS;
            a.uid = -1;
            a.addr = 0xFFFFFFFF;
            auto bytes = encodeRecord(a);
            ok = ok && brisel_control(control, driver::kReqAddAppRule, bytes.data(), bytes.size()) == 0;
        }
        if (setup == driverThousandRules || setup == driverOneQueue) {
            for (uint32_t i = 0; i < 1000 && ok; ++i) {
                rule_entry r;
                r.flags = RULE_UDP | RULE_IN | RULE_DENY;
                r.src_addr = 0x0A630000u + i;  // 10.99.x.y: never the peer
                r.src_mask = 32;
                r.dst_addr = 0xFFFFFFFF;
                r.src_port = kAllPorts;
                r.dst_port = kAllPorts;
                auto bytes = encodeRecord(r);
                ok = brisel_control(control, driver::kReqAddRule, bytes.data(), bytes.size()) == 0;
            }
        }
        brisel_close_device(control);
        current_ = setup;
        return ok;
    }

    int peerSocket() const { return peer_; }
    // The CPU time the driver process has used so far (all its threads), in
    // microseconds; 0 without a driver.
    double driverCpuMicros() const {
        if (!driver_) return 0;
        std::FILE* f =
            std::fopen(("/proc/" + std::to_string(driver_->pid()) + "/stat").c_str(), "r");
        if (!f) return 0;
        char buf[1024] = {};
        std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
        std::fclose(f);
        std::string text(buf, n);
        auto close = text.rfind(')');
        if (close == std::string::npos) return 0;
        // Fields after the name: state is the 3rd, utime the 14th, stime the 15th.
        std::istringstream rest(text.substr(close + 2));
        std::string field;
        unsigned long long utime = 0, stime = 0;
        for (int i = 3; i <= 15 && rest >> field; ++i) {
            if (i == 14) utime = std::stoull(field);
            if (i == 15) stime = std::stoull(field);
        }
        return static_cast<double>(utime + stime) * 1e6 / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    const HostUdp& sink() const { return *sink_; }
    const std::string& hostNamespace() const { return net_->host(); }
    const std::string& peerNamespace() const { return net_->peer(); }
    NetNamespaces& net() { return *net_; }

private:
    Bench() {
        if (auto why = NetNamespaces::unavailable()) {
            error = *why;
            return;
        }
        root_ = "/tmp/brs-netfilter-bench-" + std::to_string(getpid());
        std::filesystem::create_directories(root_ + "/dev");
        paths::setRoot(root_);
        net_ = std::make_unique<NetNamespaces>();
        echo_ = std::make_unique<HostUdp>(net_->host(), kEchoPort, true);
        sink_ = std::make_unique<HostUdp>(net_->host(), kSinkPort, false);
        peer_ = NetNamespaces::socketIn(net_->peer(), AF_INET, SOCK_DGRAM);
        int size = 4 << 20;
        setsockopt(peer_, SOL_SOCKET, SO_SNDBUFFORCE, &size, sizeof size);
    }
    ~Bench() {
        driver_.reset();
        echo_.reset();
        sink_.reset();
        if (peer_ >= 0) close(peer_);
        net_.reset();
        if (!root_.empty()) std::filesystem::remove_all(root_);
    }
    // The driver's filtering rules are in (not the closed set).
    bool hooked() {
        auto r = net_->run(net_->host(), {"ip6tables", "-w", "-S", "BRS_OUTPUT"});
        return r.output.find("NFQUEUE") != std::string::npos;
    }

    std::string root_;
    std::unique_ptr<NetNamespaces> net_;
    std::unique_ptr<HostUdp> echo_, sink_;
    std::unique_ptr<ChildProcess> driver_;
    int peer_ = -1;
    Setup current_ = noFirewall;
};

const char* setupName(int64_t s) {
    return s == noFirewall            ? "no firewall"
           : s == driverNoRules       ? "driver, no rules"
           : s == driverThousandRules ? "driver, 1000 rules"
           : s == driverOneQueue      ? "driver, 1000 rules, one queue"
                                      : "driver, application rules";
}

bool prepare(benchmark::State& state) {
    Bench& b = Bench::get();
    if (b.error) {
        state.SkipWithError(b.error->c_str());
        return false;
    }
    if (!b.ensure(static_cast<Setup>(state.range(0)))) {
        state.SkipWithError("the driver did not start");
        return false;
    }
    state.SetLabel(setupName(state.range(0)));
    return true;
}

// One datagram from the peer to the host's echo and back; false (the
// benchmark skipped with the reason) when it failed.
bool roundTrip(benchmark::State& state, int fd = Bench::get().peerSocket()) {
    sockaddr_in to = hostAddress(kEchoPort);
    char buf[8] = "ping";
    if (sendto(fd, buf, 4, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) != 4) {
        state.SkipWithError("send failed");
        return false;
    }
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 2000) != 1 || recv(fd, buf, sizeof buf, 0) <= 0) {
        state.SkipWithError("no echo within 2 s");
        return false;
    }
    return true;
}

// One datagram from the peer to the host's echo and back: the host's
// driver decides one inbound and one outbound packet per round trip.
void BM_RoundTrip(benchmark::State& state) {
    if (!prepare(state)) return;
    double cpuBefore = Bench::get().driverCpuMicros();
    for (auto _ : state) {
        if (!roundTrip(state)) break;
    }
    // Two packets per round trip meet the driver: one in, one out.
    state.counters["driver_us_per_packet"] = (Bench::get().driverCpuMicros() - cpuBefore) /
                                             (2.0 * static_cast<double>(state.iterations()));
}

// Bursts of 256 datagrams from the peer, each waited for at the host:
// packets per second through the queue and the engine.
void BM_PacketsPerSecond(benchmark::State& state) {
    if (!prepare(state)) return;
    int fd = Bench::get().peerSocket();
    sockaddr_in to = hostAddress(kSinkPort);
    constexpr int kBurst = 256;
    double cpuBefore = Bench::get().driverCpuMicros();
    for (auto _ : state) {
        uint64_t before = Bench::get().sink().count();
        for (int i = 0; i < kBurst; ++i)
            sendto(fd, "x", 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        // Waited for closely: the burst takes well under a millisecond.
        auto deadline = std::chrono::steady_clock::now() + 5s;
        while (Bench::get().sink().count() < before + kBurst &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(20us);
        }
        if (Bench::get().sink().count() < before + kBurst) {
            state.SkipWithError("datagrams were lost");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kBurst);
    state.counters["driver_us_per_packet"] = (Bench::get().driverCpuMicros() - cpuBefore) /
                                             static_cast<double>(state.iterations() * kBurst);
}

// Another user's processes: 500 holding 40 sockets each, and one in the
// host namespace opening new TCP connections to the peer as fast as it can.
// Ended by their pids when the object goes.
class OwnerLoad {
public:
    explicit OwnerLoad(const std::string& hostNs) {
        constexpr uid_t kNobody = 65534;
        for (int i = 0; i < 500; ++i) {
            pid_t pid = fork();
            if (pid == 0) {
                if (setresgid(kNobody, kNobody, kNobody) != 0 || setresuid(kNobody, kNobody, kNobody) != 0) _exit(1);
                for (int s = 0; s < 40; ++s) socket(AF_INET, SOCK_DGRAM, 0);
                for (;;) pause();
            }
            if (pid > 0) pids_.push_back(pid);
        }
        // The opener is forked from a thread inside the host namespace.
        std::thread([&] {
            int nsfd = open(("/var/run/netns/" + hostNs).c_str(), O_RDONLY | O_CLOEXEC);
            if (nsfd < 0 || setns(nsfd, CLONE_NEWNET) != 0) return;
            close(nsfd);
            pid_t pid = fork();
            if (pid == 0) {
                if (setresgid(kNobody, kNobody, kNobody) != 0 || setresuid(kNobody, kNobody, kNobody) != 0) _exit(1);
                sockaddr_in to{};
                to.sin_family = AF_INET;
                inet_pton(AF_INET, kPeerAddress, &to.sin_addr);
                // Each a TCP connection attempt to a closed port, answered
                // by a reset: as fast as the verdicts let it.
                for (uint16_t port = 20000;; port = port == 29999 ? 20000 : port + 1) {
                    int fd = socket(AF_INET, SOCK_STREAM, 0);
                    to.sin_port = htons(port);
                    connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
                    close(fd);
                }
            }
            if (pid > 0) pids_.push_back(pid);
        }).join();
    }
    ~OwnerLoad() {
        for (pid_t pid : pids_) kill(pid, SIGKILL);
        for (pid_t pid : pids_) waitpid(pid, nullptr, 0);
    }

private:
    std::vector<pid_t> pids_;
};

// The idle run's 99th percentile, which the loaded run (registered after
// it) is measured against.
double idleP99 = 0;

// Round trips while every flow's owner is looked up, idle (0) and under
// another user's load (1): the latency percentiles of the driver's verdicts
// (two per round trip); the loaded run also gives its 99th percentile over
// the idle one's (p99_vs_idle, to stay within 2).
void BM_OwnerRoundTrip(benchmark::State& state) {
    if (!prepare(state)) return;
    std::unique_ptr<OwnerLoad> load;
    if (state.range(1) == 1) {
        load = std::make_unique<OwnerLoad>(Bench::get().hostNamespace());
        std::this_thread::sleep_for(1s);
    }
    state.SetLabel(state.range(1) == 1 ? "another user's 20,000 sockets and new flows" : "idle");
    std::vector<double> micros;
    for (auto _ : state) {
        // A new flow each time: the kernel carries a flow's later packets,
        // so only new flows measure the verdicts and their owner look-ups.
        state.PauseTiming();
        int fd = NetNamespaces::socketIn(Bench::get().peerNamespace(), AF_INET, SOCK_DGRAM);
        state.ResumeTiming();
        auto started = std::chrono::steady_clock::now();
        bool ok = roundTrip(state, fd);
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - started).count());
        close(fd);
        if (!ok) break;
    }
    if (micros.empty()) return;
    std::sort(micros.begin(), micros.end());
    state.counters["p50_us"] = micros[micros.size() / 2];
    const double p99 = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
    state.counters["p99_us"] = p99;
    if (state.range(1) == 0) idleP99 = p99;
    else if (idleP99 > 0) state.counters["p99_vs_idle"] = p99 / idleP99;
}

// A TCP service of the host namespace: every connection's bytes are echoed
// back, until the object goes.
class HostTcpEcho {
public:
    explicit HostTcpEcho(const std::string& ns) : listener_(listenIn(ns, kHostAddress, kTcpEchoPort)) {
        thread_ = std::thread([this] {
            std::vector<int> open;
            while (!stop_) {
                std::vector<pollfd> fds = {{listener_, POLLIN, 0}};
                for (int fd : open) fds.push_back({fd, POLLIN, 0});
                if (poll(fds.data(), fds.size(), 50) <= 0) continue;
                if (fds[0].revents) open.push_back(accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC));
                for (std::size_t i = 1; i < fds.size(); ++i) {
                    if (!fds[i].revents) continue;
                    char buf[4096];
                    ssize_t n = recv(fds[i].fd, buf, sizeof buf, 0);
                    if (n > 0) {
                        send(fds[i].fd, buf, static_cast<std::size_t>(n), MSG_NOSIGNAL);
                    } else {
                        close(fds[i].fd);
                        std::erase(open, fds[i].fd);
                    }
                }
            }
            for (int fd : open) close(fd);
        });
    }
    ~HostTcpEcho() {
        stop_ = true;
        thread_.join();
        close(listener_);
    }
    static constexpr uint16_t kTcpEchoPort = 7003;

private:
    int listener_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A connected TCP socket of the peer to the host's echo; -1 on failure.
int connectToEcho() {
    int fd = NetNamespaces::socketIn(Bench::get().peerNamespace(), AF_INET, SOCK_STREAM);
    sockaddr_in to = hostAddress(HostTcpEcho::kTcpEchoPort);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        close(fd);
        return -1;
    }
    int on = 1;
    if (fd >= 0) setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

// Request and response on one established TCP connection (one byte each
// way): the round trip the kernel carries once the connection is decided.
void BM_TcpRoundTrip(benchmark::State& state) {
    if (!prepare(state)) return;
    HostTcpEcho echo(Bench::get().hostNamespace());
    int fd = connectToEcho();
    if (fd < 0) {
        state.SkipWithError("cannot connect");
        return;
    }
    for (auto _ : state) {
        char c = 'r';
        if (send(fd, &c, 1, 0) != 1 || recv(fd, &c, 1, 0) != 1) {
            state.SkipWithError("the connection broke");
            break;
        }
    }
    close(fd);
}

// New connections as fast as a client makes them (connect, close), and the
// time connect() takes (the first packet's verdict each way, SYN and SYN-ACK)
// at the median.
void BM_NewConnections(benchmark::State& state) {
    if (!prepare(state)) return;
    HostTcpEcho echo(Bench::get().hostNamespace());
    std::vector<double> micros;
    for (auto _ : state) {
        auto started = std::chrono::steady_clock::now();
        int fd = connectToEcho();
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - started).count());
        if (fd < 0) {
            state.SkipWithError("cannot connect");
            break;
        }
        // Closed with a reset: tens of thousands of connections in
        // TIME_WAIT would make every connect() search for a free port, and
        // the later runs measure that search, not the path.
        linger abort{1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        close(fd);
    }
    state.SetItemsProcessed(state.iterations());
    if (micros.empty()) return;
    std::sort(micros.begin(), micros.end());
    state.counters["connect_p50_us"] = micros[micros.size() / 2];
}

// Bulk TCP from the peer to the host with iperf3 (5 s), in Gbit/s.
void BM_BulkTcp(benchmark::State& state) {
    if (!prepare(state)) return;
    NetNamespaces& net = Bench::get().net();
    double gbits = 0;
    for (auto _ : state) {
        ChildProcess server(kIpTool, NetNamespaces::inside(net.host(), {"iperf3", "-s", "-1", "-B", kHostAddress}));
        std::this_thread::sleep_for(500ms);
        RunResult client = net.run(net.peer(), {"iperf3", "-c", kHostAddress, "-t", "5", "-f", "g"});
        // "... sender" and "... receiver" summary lines: the receiver's rate.
        std::istringstream lines(client.output);
        for (std::string line; std::getline(lines, line);) {
            if (line.find("receiver") == std::string::npos) continue;
            auto at = line.find(" Gbits/sec");
            if (at == std::string::npos) continue;
            auto start = line.rfind(' ', at - 1);
            gbits = std::stod(line.substr(start + 1, at - start - 1));
        }
        if (gbits == 0) {
            state.SkipWithError(("iperf3 gave no rate: " + client.output).c_str());
            break;
        }
    }
    state.counters["Gbit_s"] = gbits;
}

// How long a new deny rule takes to stop an established flow the kernel
// carries: a bulk transfer from the peer, the rule added, and the time from
// the request to the last byte that arrived.
void BM_RuleChangeReachesFlows(benchmark::State& state) {
    if (!prepare(state)) return;
    NetNamespaces& net = Bench::get().net();
    double worst = 0;
    // A port of its own for every transfer: the deny rules stay.
    static uint16_t port = 7100;
    for (auto _ : state) {
        int listener = listenIn(net.host(), kHostAddress, port);
        int sender = NetNamespaces::socketIn(net.peer(), AF_INET, SOCK_STREAM);
        sockaddr_in to = hostAddress(port);
        if (listener < 0 || sender < 0 || connect(sender, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
            state.SkipWithError("cannot connect");
            break;
        }
        int receiver = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        std::atomic<bool> stop{false};
        std::thread sending([&] {
            static const std::vector<char> chunk(65536, 'b');
            while (!stop && send(sender, chunk.data(), chunk.size(), MSG_NOSIGNAL) > 0) {
            }
        });
        std::atomic<int64_t> lastByteNs{0};
        std::thread receiving([&] {
            char buf[65536];
            while (!stop) {
                pollfd p{receiver, POLLIN, 0};
                if (poll(&p, 1, 20) <= 0) continue;
                if (recv(receiver, buf, sizeof buf, 0) <= 0) break;
                lastByteNs = std::chrono::steady_clock::now().time_since_epoch().count();
            }
        });
        std::this_thread::sleep_for(1s);
        rule_entry r;
        r.flags = RULE_TCP | RULE_IN | RULE_DENY;
        r.src_addr = r.dst_addr = 0xFFFFFFFF;
        r.src_port = kAllPorts;
        r.dst_port = {port, port};
        auto bytes = encodeRecord(r);
        int control = brisel_open_device(paths::kControlDevice);
        auto asked = std::chrono::steady_clock::now().time_since_epoch().count();
        brisel_control(control, driver::kReqAddRule, bytes.data(), bytes.size());
        brisel_close_device(control);
        std::this_thread::sleep_for(1500ms);
        stop = true;
        shutdown(sender, SHUT_RDWR);
        sending.join();
        receiving.join();
        close(sender);
        close(receiver);
        close(listener);
        worst = std::max(worst, static_cast<double>(lastByteNs - asked) / 1e6);
        ++port;
    }
    state.counters["stopped_after_ms"] = worst;
}

BENCHMARK(BM_BulkTcp)->Arg(noFirewall)->Arg(driverThousandRules)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_TcpRoundTrip)->Arg(noFirewall)->Arg(driverThousandRules)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NewConnections)
    ->Arg(noFirewall)
    ->Arg(driverThousandRules)
    ->Arg(driverOneQueue)
    ->Iterations(3000)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RuleChangeReachesFlows)->Arg(driverThousandRules)->Iterations(3)->UseRealTime()->Unit(benchmark::kSecond);

BENCHMARK(BM_OwnerRoundTrip)
    ->Args({driverApplications, 0})
    ->Args({driverApplications, 1})
    ->Iterations(3000)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_RoundTrip)
    ->Arg(noFirewall)
    ->Arg(driverNoRules)
    ->Arg(driverThousandRules)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PacketsPerSecond)
    ->Arg(noFirewall)
    ->Arg(driverNoRules)
    ->Arg(driverThousandRules)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
