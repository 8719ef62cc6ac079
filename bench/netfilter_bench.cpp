// The netfilter source on real traffic, side by side in one run: UDP round
// trips and packets per second between two network namespaces with no
// firewall, with the driver and no rules, and with the driver and 1,000
// rules in the table the packets meet (none of them matching, so every
// packet is checked against all 1,000 and then falls to the policy).
//
// Then the verdict latency while application rules need every flow's
// owner: UDP round trips with the driver idle, and while 500 processes of
// another user hold 20,000 sockets and one of them opens new flows as fast
// as it can (50th and 99th percentiles).
//
// Runs as root where network namespaces are allowed; it makes its own
// namespaces and removes them at the end.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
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
enum Setup { noFirewall = 0, driverNoRules = 1, driverThousandRules = 2, driverApplications = 3 };

sockaddr_in hostAddress(uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, kHostAddress, &a.sin_addr);
    return a;
}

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
        driver_ = std::make_unique<ChildProcess>(
            kIpTool, NetNamespaces::inside(
                         net_->host(), {BRSDRIVER_PATH, "--root", root_, "--source", "netfilter"}));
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
        if (setup == driverThousandRules) {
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
bool roundTrip(benchmark::State& state) {
    int fd = Bench::get().peerSocket();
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

// Round trips while every flow's owner is looked up, idle (0) and under
// another user's load (1): the latency percentiles of the driver's verdicts
// (two per round trip).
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
        auto started = std::chrono::steady_clock::now();
        if (!roundTrip(state)) break;
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - started).count());
    }
    if (micros.empty()) return;
    std::sort(micros.begin(), micros.end());
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}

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
