// A burst of 100,000 events while an alert window is up: the daemon's
// packet loop (driver read, log write, dispatch) against the real
// BRSAlerter, which holds its first notice on screen (no auto-respond) and
// must only queue the rest. Reports the loop's rate with the alert
// application and without one, and the alert application's resident memory
// before and after the burst (its queues are bounded, so it stays flat).
//   BRS_BUILD_DIR=build/default build/default/bench/alerter_burst_bench
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QtCore/QCoreApplication>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "child_process.h"
#include "driver/driver_client.h"
#include "driver/driver_protocol.h"
#include "log.h"
#include "log_listener.h"
#include "machmessenger.h"
#include "packetloop.h"
#include "paths.h"
#include "private_buses.h"
#include "records/codes.h"
#include "temp_root.h"
#include "worker.h"

namespace {

using namespace brs;
namespace fs = std::filesystem;

constexpr std::size_t kBurst = 100000;

long residentKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

struct Burst {
    test::TempRoot root;
    std::unique_ptr<test::LogListener> log;
    std::unique_ptr<test::ChildProcess> bus;
    std::unique_ptr<test::ChildProcess> driver;
    std::unique_ptr<test::ChildProcess> alerter;
    daemon::DriverAccess access;
    std::unique_ptr<daemon::EventLog> eventLog;
    std::unique_ptr<daemon::MachMessenger> messenger;
    std::vector<uint8_t> batch;
    std::string busAddress;

    Burst() {
        static int argc = 1;
        static char name[] = "alerter_burst_bench";
        static char* argv[] = {name, nullptr};
        static QCoreApplication application(argc, argv);
        for (auto dir : {"/dev", "/var/log", "/var/run/dbus", "/etc", "/Users/u/Library/Preferences",
                         "/Library/Preferences/BriselX"}) {
            fs::create_directories(root.real(dir));
        }
        const std::string user = "u";
        root.writeFile(paths::kPasswdFile, user + ":x:" + std::to_string(getuid()) + ":0::/Users/u:/bin/sh\n");
        root.writeFile(paths::kDaemonSettings,
                       "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>alertUsers</key>"
                       "<array><string>u</string></array></dict></plist>");
        log = std::make_unique<test::LogListener>(root.real(paths::kLogSocket));
        const std::string socket = root.real(paths::kSystemBusSocket);
        busAddress = "unix:path=" + socket;
        bus = std::make_unique<test::ChildProcess>(
            "/usr/bin/dbus-daemon", std::vector<std::string>{"--config-file=" + test::dbusConfigDir() +
                                                                 "/private-system-bus.conf",
                                                             "--nofork", "--address=" + busAddress});
        if (!test::waitFor([&] { return fs::exists(socket); })) throw std::runtime_error("no bus");
        setenv("DBUS_SYSTEM_BUS_ADDRESS", busAddress.c_str(), 1);
        driver = std::make_unique<test::ChildProcess>(
            test::buildDir() + "/driver/BRSDriver",
            std::vector<std::string>{"--root", root.path(), "--queue-size", std::to_string(kBurst + 10)});
        if (!log->waitForContaining("BRSDriver: Serving")) throw std::runtime_error("no driver");
        daemon::openDriverDevices(access);
        daemon::readSystemCallNumbers(access);
        eventLog = std::make_unique<daemon::EventLog>([] { throw std::runtime_error("log"); });
        eventLog->openLogs();
        messenger = std::make_unique<daemon::MachMessenger>(access, *eventLog, [] { std::abort(); });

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

    void queueBurst() {
        const std::size_t chunk = (driver::kMaxRequestPayload / brisel_message_entry::kSize) *
                                  brisel_message_entry::kSize;
        std::vector<uint8_t> reply;
        for (std::size_t at = 0; at < batch.size(); at += chunk) {
            const std::size_t n = std::min(chunk, batch.size() - at);
            if (brisel_tool_request(driver::kToolInject, {batch.data() + at, n}, reply) != 0) {
                throw std::runtime_error("inject failed");
            }
        }
    }

    void runBurst() {
        RecordBytes<brisel_message_entry> buffer{};
        for (std::size_t i = 0; i < kBurst; ++i) {
            buffer.fill(0);
            if (brisel_get_packet(access.getPacketNumber, buffer) != 0) throw std::runtime_error("read");
            auto entry = decodeRecord<brisel_message_entry>(buffer);
            daemon::handleEvent(*entry, *eventLog, *messenger);
        }
    }
};

Burst& theBurst() {
    static Burst burst;
    return burst;
}

void timedBurst(benchmark::State& state, Burst& burst) {
    for (auto _ : state) {
        state.PauseTiming();
        burst.queueBurst();
        burst.eventLog->truncateFirewallLog();
        state.ResumeTiming();
        burst.runBurst();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kBurst));
}

void BM_BurstWithoutAlerter(benchmark::State& state) {
    Burst& burst = theBurst();
    burst.messenger->alerterIsClosingNotification();
    timedBurst(state, burst);
}
BENCHMARK(BM_BurstWithoutAlerter)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_BurstWhileAnAlertIsUp(benchmark::State& state) {
    Burst& burst = theBurst();
    burst.startAlerter();
    const long before = residentKb(burst.alerter->pid());
    timedBurst(state, burst);
    // Let the alert application take in what is still on the bus.
    test::waitFor([] { return false; }, std::chrono::seconds(5));
    const long after = residentKb(burst.alerter->pid());
    state.counters["alerter_rss_before_kB"] = static_cast<double>(before);
    state.counters["alerter_rss_after_kB"] = static_cast<double>(after);
    burst.messenger->alerterIsClosingNotification();
}
BENCHMARK(BM_BurstWhileAnAlertIsUp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
