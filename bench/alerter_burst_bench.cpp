// A burst of 100,000 events while an alert window is up: the daemon's
// packet loop (driver read, log write, dispatch) against the real
// BRSAlerter, which holds its first notice on screen (no auto-respond) and
// must only queue the rest. Reports, side by side, the loop's rate without
// an alert application, with a connected one that shows nothing (a
// counting stand-in that answers at once) and with the real one holding an
// alert on screen, and the alert application's resident memory before and
// after the burst (its queues are bounded, so it stays flat).
//   BRS_BUILD_DIR=build/default build/default/bench/alerter_burst_bench
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>

#include "loop_system.h"
#include "paths.h"
#include "records/codes.h"

namespace {

using namespace brs;

constexpr std::size_t kBurst = 100000;

long residentKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

// The root holds one alert user, the account running the benchmark.
void prepareRoot(test::TempRoot& root) {
    std::filesystem::create_directories(root.real("/Users/u/" + std::string(paths::kUserPreferencesDir)));
    std::filesystem::create_directories(root.real(paths::kPrefsDir));
    root.writeFile(paths::kPasswdFile, "u:x:" + std::to_string(getuid()) + ":0::/Users/u:/bin/sh\n");
    root.writeFile(paths::kDaemonSettings,
                   "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>alertUsers</key>"
                   "<array><string>u</string></array></dict></plist>");
}

struct Burst : bench::LoopSystem {
    std::unique_ptr<test::ChildProcess> alerter;
    std::vector<uint8_t> batch;

    Burst() : bench::LoopSystem("alerter_burst_bench", kBurst + 10, prepareRoot) {
        // Distinct notices, so none is dropped as a repeat: every one of
        // them reaches the alert application's queue.
        for (uint32_t n = 0; n < kBurst; ++n) {
            brisel_message_entry entry;
            entry.flags = EVT_LOG | EVT_ALERT | EVT_TCP | EVT_DENIED;
            entry.src_port = {static_cast<uint16_t>(n), 0};
            entry.dst_port = {22, 0};
            entry.src_addr = 0x0A000000u + (n >> 16);
            entry.dst_addr = 0x0A000001;
            entry.interface_name.set("en");
            auto bytes = encodeRecord(entry);
            batch.insert(batch.end(), bytes.begin(), bytes.end());
        }
    }

    void startAlerter() {
        alerter = std::make_unique<test::ChildProcess>(
            test::buildDir() + "/alerter/BRSAlerter", std::vector<std::string>{"--root", root.path()},
            std::map<std::string, std::string>{{"QT_QPA_PLATFORM", "offscreen"}});
        if (!log->waitForText("Connected to the daemon", std::chrono::seconds(60))) {
            throw std::runtime_error("the alert application did not connect: " + alerter->output());
        }
    }
};

Burst& theBurst() {
    static Burst burst;
    return burst;
}

// afterEach runs, untimed, after each burst.
void timedBurst(benchmark::State& state, Burst& burst, const std::function<void()>& afterEach = {}) {
    for (auto _ : state) {
        burst.timedPass(state, burst.batch, kBurst);
        if (afterEach) {
            state.PauseTiming();
            afterEach();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kBurst));
}

void BM_BurstWithoutAlerter(benchmark::State& state) {
    Burst& burst = theBurst();
    burst.messenger->alerterIsClosingNotification();
    timedBurst(state, burst);
}
BENCHMARK(BM_BurstWithoutAlerter)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Every event goes over the bus to a connected alert application that
// shows nothing: the loop's normal rate with an alert application.
void BM_BurstToAnAlerterShowingNothing(benchmark::State& state) {
    Burst& burst = theBurst();
    bench::CountingAlerter alerter;
    auto service = burst.connectAlerter(alerter);
    if (!service) {
        state.SkipWithError("the counting alerter's service did not register");
        return;
    }
    timedBurst(state, burst);
    burst.disconnectAlerter(service.get());
}
BENCHMARK(BM_BurstToAnAlerterShowingNothing)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_BurstWhileAnAlertIsUp(benchmark::State& state) {
    Burst& burst = theBurst();
    burst.startAlerter();
    // The alert application's memory before the first burst and after each
    // one, once it has taken in what was still on the bus: bounded queues
    // keep it flat from one burst to the next.
    std::vector<long> resident{residentKb(burst.alerter->pid())};
    timedBurst(state, burst, [&] {
        test::waitFor([] { return false; }, std::chrono::seconds(5));
        resident.push_back(residentKb(burst.alerter->pid()));
    });
    for (std::size_t i = 0; i < resident.size(); ++i) {
        state.counters["alerter_rss_kB_" + std::to_string(i)] = static_cast<double>(resident[i]);
    }
    burst.messenger->alerterIsClosingNotification();
}
BENCHMARK(BM_BurstWhileAnAlertIsUp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
