// The alert application's enqueue path, as the daemon listener runs it for
// every event: the comparison with the event on screen, the repeat filter
// and the bounded queue. Three streams: every event new (the filter full
// at 1000 records, the queue at its bound), every event a repeat of one
// seen, and a burst in which each event is new once and then repeated.
#include <benchmark/benchmark.h>

#include <vector>

#include "alertqueues.h"
#include "records/codes.h"

namespace {

using brs::brisel_message_entry;
using brs::alerter::AlertQueues;
using brs::alerter::RecentEventFilter;

brisel_message_entry eventNumber(uint32_t n) {
    brisel_message_entry e;
    e.flags = brs::EVT_ASK | brs::EVT_ALERT | brs::EVT_TCP;
    e.uid = 501;
    e.src_addr = 0x0A000000u + (n >> 16);
    e.src_port = {static_cast<uint16_t>(n), 0};
    e.dst_addr = 0x0A000001;
    e.dst_port = {22, 0};
    e.interface_name.set("en");
    e.app_path.set("/usr/bin/ssh");
    return e;
}

std::vector<brisel_message_entry> stream(std::size_t distinct) {
    std::vector<brisel_message_entry> events;
    for (uint32_t n = 0; n < distinct; ++n) events.push_back(eventNumber(n));
    return events;
}

// A clock that never moves: every record stays recent, the worst case of
// the walk through the filter.
int64_t frozenClock() {
    return 1000;
}

void enqueue(benchmark::State& state, std::size_t distinct) {
    const auto events = stream(distinct);
    RecentEventFilter filter(frozenClock);
    AlertQueues queues(filter);
    queues.setOnScreen(brs::alerter::AlertKind::Ask, eventNumber(0xFFFFFF));
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(queues.enqueuePacket(events[i], true, false));
        if (++i == events.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["queued"] = static_cast<double>(queues.size(brs::alerter::AlertKind::Ask));
}

// 100,000 distinct events: each one new to the filter, which stays full.
void BM_EnqueueAllNew(benchmark::State& state) {
    enqueue(state, 100000);
}
// One event over and over: each a repeat, found among the records.
void BM_EnqueueRepeats(benchmark::State& state) {
    enqueue(state, 1);
}
// 1000 distinct events cycled: every one a repeat of a record that is there.
void BM_EnqueueFullFilterRepeats(benchmark::State& state) {
    enqueue(state, 1000);
}

BENCHMARK(BM_EnqueueAllNew);
BENCHMARK(BM_EnqueueRepeats);
BENCHMARK(BM_EnqueueFullFilterRepeats);

}  // namespace

BENCHMARK_MAIN();
