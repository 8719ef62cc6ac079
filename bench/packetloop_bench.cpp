// Events per second through the daemon's packet loop: read from the driver
// (brisel_get_packet over its device socket), written to the firewall log
// and dispatched by MachMessenger, with no alert application and with one
// connected. The driver and a private bus run in a temporary root.
//   BRS_BUILD_DIR=build/default build/default/bench/packetloop_bench
#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>

#include "driver/driver_client.h"
#include "driver/driver_protocol.h"
#include "loop_system.h"
#include "paths.h"
#include "records/codes.h"

namespace {

using namespace brs;

constexpr std::size_t kBatch = 4096;

// Bus, driver, logs and the service object, made once for all runs, and a
// batch of logged and alerted events.
struct System : bench::LoopSystem {
    std::vector<uint8_t> batch;
    System() : bench::LoopSystem("packetloop_bench", 2 * kBatch) {
        brisel_message_entry entry;
        entry.flags = EVT_LOG | EVT_ALERT | EVT_TCP | EVT_DENIED;
        entry.src_port = {51000, 0};
        entry.dst_port = {22, 0};
        entry.src_addr = 0x0A000005;
        entry.dst_addr = 0x0A000001;
        entry.interface_name.set("en0");
        entry.timestamp.tv_sec = 1700000000;
        batch = bench::repeatedEvents(entry, kBatch);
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
    for (auto _ : state) {
        system.timedPass(state, system.batch, kBatch, single ? std::function<void()>([&] {
            system.run(kBatch, std::ref(*single));
        }) : std::function<void()>());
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
    bench::CountingAlerter alerter;
    auto service = system.connectAlerter(alerter);
    if (!service) {
        state.SkipWithError("the alerter's service did not register");
        return;
    }
    run(state, system);
    system.disconnectAlerter(service.get());
    state.counters["alerts_received"] = static_cast<double>(alerter.received.load());
}
BENCHMARK(BM_PacketLoopWithAlerter)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
