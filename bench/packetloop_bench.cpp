// Events per second through the daemon's packet loop: read from the driver
// (brisel_get_packet over its device socket), written to the firewall log
// and dispatched by MachMessenger, with no alert application and with one
// connected. The driver and a private bus run in a temporary root.
//   BRS_BUILD_DIR=build/default build/default/bench/packetloop_bench
#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QObject>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "brsalerterprotocol_adaptor.h"
#include "child_process.h"
#include "driver/driver_client.h"
#include "driver/driver_protocol.h"
#include "hvservice.h"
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

constexpr std::size_t kBatch = 4096;

// Counts the alerts it receives.
class CountingAlerter : public QObject {
    Q_OBJECT
public:
    std::atomic<long> received{0};
    Q_INVOKABLE void processPacket_isAsk_isAppAlert(const QByteArray&, uchar, uchar) { ++received; }
    Q_INVOKABLE void processFloodAlert(const QByteArray&) {}
    Q_INVOKABLE void processScanAlert(const QByteArray&) {}
    Q_INVOKABLE void updateUsers() {}
    Q_INVOKABLE void updateAutoRespond() {}
    Q_INVOKABLE void updateIgnoreList() {}
    Q_INVOKABLE void awakeFromNibFromAPI() {}
};

// Bus, driver, logs and the service object, made once for all runs.
struct System {
    test::TempRoot root;
    std::unique_ptr<test::LogListener> log;
    std::unique_ptr<test::ChildProcess> bus;
    std::unique_ptr<test::ChildProcess> driver;
    daemon::DriverAccess access;
    std::unique_ptr<daemon::EventLog> eventLog;
    std::unique_ptr<daemon::MachMessenger> messenger;
    std::vector<uint8_t> batch;

    System() {
        static int argc = 1;
        static char name[] = "packetloop_bench";
        static char* argv[] = {name, nullptr};
        static QCoreApplication application(argc, argv);
        for (auto dir : {"/dev", "/var/log", "/var/run/dbus", "/etc"}) fs::create_directories(root.real(dir));
        log = std::make_unique<test::LogListener>(root.real(paths::kLogSocket));
        const std::string socket = root.real(paths::kSystemBusSocket);
        const std::string config = test::dbusConfigDir() + "/private-system-bus.conf";
        bus = std::make_unique<test::ChildProcess>(
            "/usr/bin/dbus-daemon",
            std::vector<std::string>{"--config-file=" + config, "--nofork", "--address=unix:path=" + socket});
        if (!test::waitFor([&] { return fs::exists(socket); })) throw std::runtime_error("no bus");
        setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + socket).c_str(), 1);
        driver = std::make_unique<test::ChildProcess>(
            test::buildDir() + "/driver/BRSDriver",
            std::vector<std::string>{"--root", root.path(), "--queue-size", std::to_string(2 * kBatch)});
        if (!log->waitForContaining("BRSDriver: Serving")) throw std::runtime_error("no driver");

        daemon::openDriverDevices(access);
        daemon::readSystemCallNumbers(access);
        eventLog = std::make_unique<daemon::EventLog>([] { throw std::runtime_error("log"); });
        eventLog->openLogs();
        messenger = std::make_unique<daemon::MachMessenger>(access, *eventLog,
                                                            [] { std::abort(); });

        brisel_message_entry entry;
        entry.flags = EVT_LOG | EVT_ALERT | EVT_TCP | EVT_DENIED;
        entry.src_port = {51000, 0};
        entry.dst_port = {22, 0};
        entry.src_addr = 0x0A000005;
        entry.dst_addr = 0x0A000001;
        entry.interface_name.set("en0");
        entry.timestamp.tv_sec = 1700000000;
        auto bytes = encodeRecord(entry);
        for (std::size_t i = 0; i < kBatch; ++i) batch.insert(batch.end(), bytes.begin(), bytes.end());
    }

    void queueBatch() {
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

    // Reads and handles one batch, as the packet loop does.
    template <typename Get>
    void runBatch(Get get) {
        RecordBytes<brisel_message_entry> buffer{};
        for (std::size_t i = 0; i < kBatch; ++i) {
            buffer.fill(0);
            if (get(buffer) != 0) throw std::runtime_error("read");
            auto entry = decodeRecord<brisel_message_entry>(buffer);
            daemon::handleEvent(*entry, *eventLog, *messenger);
        }
    }
};

// One event per round trip to the driver, as brisel_get_packet read them
// before it fetched in batches: the call without a payload.
class OneByOne {
public:
    explicit OneByOne(uint32_t number) : number_(number) {
        fd_ = brisel_open_device(paths::kControlDevice);
        if (fd_ < 0) throw std::runtime_error("no connection");
    }
    ~OneByOne() { brisel_close_device(fd_); }
    int operator()(RecordBytes<brisel_message_entry>& out) {
        using namespace driver;
        if (!sendFrame(fd_, {kFrameMagic, static_cast<uint32_t>(RequestKind::syscall), number_, 0}, {})) return -1;
        uint8_t head[kFrameHeaderSize];
        if (!receiveAll(fd_, head, sizeof head)) return -1;
        FrameHeader h = decodeHeader(head);
        if (h.word1 != 0 || h.length != out.size()) return -1;
        return receiveAll(fd_, out.data(), out.size()) ? 0 : -1;
    }

private:
    uint32_t number_;
    int fd_ = -1;
};

System& theSystem() {
    static System system;
    return system;
}

// Events read in batches (brisel_get_packet), or (oneByOne) one per round trip.
void run(benchmark::State& state, System& system, bool oneByOne = false) {
    const auto number = static_cast<uint32_t>(system.access.getPacketNumber);
    std::unique_ptr<OneByOne> single = oneByOne ? std::make_unique<OneByOne>(number) : nullptr;
    auto batched = [number](RecordBytes<brisel_message_entry>& b) {
        return brisel_get_packet(static_cast<int>(number), b);
    };
    for (auto _ : state) {
        state.PauseTiming();
        system.queueBatch();
        system.eventLog->truncateFirewallLog();
        state.ResumeTiming();
        if (single) system.runBatch(*single);
        else system.runBatch(batched);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kBatch));
    state.SetLabel(oneByOne ? "one event per round trip" : "batched");
}

// Side by side: the same loop reading one event per round trip and in batches.
void BM_PacketLoopNoClient(benchmark::State& state) {
    System& system = theSystem();
    system.messenger->alerterIsClosingNotification();
    run(state, system, state.range(0) == 0);
}
BENCHMARK(BM_PacketLoopNoClient)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The daemon's own share of the loop: decoding, the log record's write and
// dispatch of an event already read (no client), without the driver.
void BM_LogAndDispatchOnly(benchmark::State& state) {
    System& system = theSystem();
    system.messenger->alerterIsClosingNotification();
    RecordBytes<brisel_message_entry> buffer{};
    std::copy_n(system.batch.begin(), buffer.size(), buffer.begin());
    std::size_t written = 0;
    for (auto _ : state) {
        auto entry = decodeRecord<brisel_message_entry>(buffer);
        daemon::handleEvent(*entry, *system.eventLog, *system.messenger);
        if (++written == kBatch) {
            state.PauseTiming();
            system.eventLog->truncateFirewallLog();
            written = 0;
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_LogAndDispatchOnly);

void BM_PacketLoopWithAlerter(benchmark::State& state) {
    System& system = theSystem();
    CountingAlerter alerter;
    auto service = HVService::registerService(
        system.messenger->pnServer(), QStringLiteral("BRSAlerterServerForDaemon"),
        BRSAlerterProtocolAdaptor::staticMetaObject, &alerter, system.messenger->authorizer(),
        HVRetryPolicy::single());
    if (!service) {
        state.SkipWithError("the alerter's service did not register");
        return;
    }
    system.messenger->alerterIsRunningNotification();
    run(state, system);
    system.messenger->alerterIsClosingNotification();
    system.messenger->daemonToAlertConnection().release();
    state.counters["alerts_received"] = static_cast<double>(alerter.received.load());
    service->invalidate();
}
BENCHMARK(BM_PacketLoopWithAlerter)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

#include "packetloop_bench.moc"
