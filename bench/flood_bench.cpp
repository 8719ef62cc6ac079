// The flood watcher's hot path: the check and the history update per packet.
//
//   Portable/Full, Vector*/Full: packets per second at full history (10000
//     records; the vector history's 1021 slots), on a stream of many sources
//     and on one source's bulk transfer (every packet to one port).
//   Portable/History:N, Walk/History:N: per-packet cost with N records in
//     the history, for the indexed check and the record-by-record walk.
//   Watcher*: the whole detector - queueing, wake-up, watcher thread, check.
#include <benchmark/benchmark.h>

#include <atomic>
#include <vector>

#include "flood_reference.h"
#include "flood_stream.h"
#include "flooddetector.h"
#include "floodhistory.h"
#include "floodvector.h"

namespace brs::daemon {
namespace {

using floodtest::PacketStream;
using floodtest::StreamShape;

constexpr int64_t kNow = 1086084000;

const StreamShape kManySources{"ManySources", 0, 2000, 1000, 4, 0.0, 0.0, 0.0, {{30, 120}}, 7};
const StreamShape kOneSource{"OneSource", 0, 1, 1, 1, 0.0, 0.0, 0.0, {{30, 120}}, 8};

std::vector<brisel_flood_packet> records(const StreamShape& shape, int n) {
    PacketStream stream(shape);
    std::vector<brisel_flood_packet> out;
    for (int i = 0; i < n; ++i) {
        auto entry = stream.next().entry;
        if (&shape == &kOneSource) {
            entry.flags = EVT_INFO | EVT_TCP;  // a bulk transfer: TCP without SYN
            entry.tcp_flags = 0x10;
        }
        out.push_back(floodRecordFrom(entry));
    }
    return out;
}

// The portable check at full history; the clock stands still, so the
// history stays at its cap and every addition drops the oldest record.
void PortableFull(benchmark::State& state, const StreamShape* shape) {
    auto packets = records(*shape, 1 << 16);
    ScalarFloodHistory history;
    std::size_t i = 0;
    auto step = [&] {
        brisel_flood_packet n = packets[i++ & 0xFFFF];
        benchmark::DoNotOptimize(history.check(n, 30, 120, kNow));
        n.date = static_cast<int32_t>(kNow);
        history.addItem(n);
    };
    while (history.count() < ArchiveQueue::kLimit) step();
    for (auto _ : state) step();
    state.SetItemsProcessed(state.iterations());
    state.counters["history"] = static_cast<double>(history.count());
}
BENCHMARK_CAPTURE(PortableFull, ManySources, &kManySources);
BENCHMARK_CAPTURE(PortableFull, OneSourceBulk, &kOneSource);

void VectorFull(benchmark::State& state, VectorFloodHistory::Unit unit, const StreamShape* shape) {
    auto packets = records(*shape, 1 << 16);
    uint32_t start = 0;
    VectorFloodHistory history(start, unit);
    std::size_t i = 0;
    auto step = [&] {
        auto p = vectorRecordFrom(packets[i++ & 0xFFFF], static_cast<uint32_t>(kNow));
        benchmark::DoNotOptimize(history.check(p, 30, 120, static_cast<uint32_t>(kNow)));
    };
    for (int k = 0; k < 20000; ++k) step();
    for (auto _ : state) step();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(VectorFull, UnitManySources, VectorFloodHistory::bestUnit(), &kManySources);
BENCHMARK_CAPTURE(VectorFull, FallbackManySources, VectorFloodHistory::Unit::portable,
                  &kManySources);
BENCHMARK_CAPTURE(VectorFull, UnitOneSourceBulk, VectorFloodHistory::bestUnit(), &kOneSource);

// N records in the history: about N / 21 packets a second, so the 20-second
// window holds N of them (capped at 10000).
template <typename History>
void GrowingHistory(benchmark::State& state) {
    const int target = static_cast<int>(state.range(0));
    const int perSecond = std::max(1, target / 21);
    auto packets = records(kManySources, 1 << 16);
    History history;
    int64_t now = kNow;
    std::size_t i = 0;
    auto step = [&] {
        if (i % perSecond == 0) ++now;
        brisel_flood_packet n = packets[i++ & 0xFFFF];
        benchmark::DoNotOptimize(history.check(n, 30, 120, now));
        n.date = static_cast<int32_t>(now);
        history.addItem(n);
    };
    for (int k = 0; k < 3 * 21 * perSecond; ++k) step();
    for (auto _ : state) step();
    state.SetItemsProcessed(state.iterations());
    if constexpr (requires { history.count(); })
        state.counters["history"] = double(history.count());
}

struct Walk : reference::ScalarHistory {
    std::size_t count() const { return history.count(); }
};
void PortableHistory(benchmark::State& state) { GrowingHistory<ScalarFloodHistory>(state); }
void WalkHistory(benchmark::State& state) { GrowingHistory<Walk>(state); }
BENCHMARK(PortableHistory)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(WalkHistory)->Arg(100)->Arg(1000)->Arg(10000);

// The whole detector in batches that fit the work queue.
class NullSwitch : public FloodInfoSwitch {
public:
    void setFloodInfo(bool) override {}
};
class CountingSink : public FloodAlertSink {
public:
    bool ensureConnection() override {
        checks.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    void sendFloodAlert(const brisel_message_entry&) override {}
    void sendScanAlert(const brisel_message_entry&) override {}
    void dropConnection() override {}
    std::atomic<long> checks{0};
};

void Watcher(benchmark::State& state, bool vector) {
    constexpr int kBatch = 5000;
    PacketStream stream(kManySources);
    std::vector<brisel_message_entry> entries;
    for (int i = 0; i < 1 << 14; ++i) entries.push_back(stream.next().entry);
    NullSwitch driver;
    CountingSink sink;
    FloodDetector detector(driver, sink, nullptr, vector, [] { return kNow; });
    detector.setFloodCheckStatus(1);
    std::size_t i = 0;
    auto batch = [&] {
        for (int k = 0; k < kBatch; ++k) detector.processInfoPacket(&entries[i++ & 0x3FFF]);
        detector.waitUntilIdle();
    };
    batch();
    batch();  // the history is full from here on
    const long before = sink.checks.load();
    for (auto _ : state) batch();
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.counters["checked"] =
        double(sink.checks.load() - before) / double(state.iterations() * kBatch);
    detector.setFloodCheckStatus(0);
}
BENCHMARK_CAPTURE(Watcher, Portable, false)->UseRealTime();
BENCHMARK_CAPTURE(Watcher, Vector, true)->UseRealTime();

}  // namespace
}  // namespace brs::daemon

BENCHMARK_MAIN();
