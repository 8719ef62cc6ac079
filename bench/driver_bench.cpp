// The driver's hot paths: deciding a packet against a rule table of 10,
// 1,000 and 10,000 rules, and events through brisel_get_packet over the
// device socket.
#include <benchmark/benchmark.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "device_server.h"
#include "driver/driver_client.h"
#include "event_queue.h"
#include "filter_engine.h"
#include "paths.h"
#include "records/codes.h"
#include "records/listing.h"
#include "request_handler.h"

namespace {

using namespace brs;
using namespace brs::driver;

// The file-lookup callback for the engine: it returns no file id for any path.
std::optional<uint32_t> noFile(const std::string&) { return std::nullopt; }

// Rules of varied masks and ports, none of which the benchmark packet meets,
// so every decision scans the whole table and falls to the policy.
void fillTable(FilterEngine& engine, int count) {
    // Two rules in three allow and the third denies. Source addresses step by 256, masks cycle
    // through 24 to 32, and destination ports start at 1 + i % 60000 and span up to i % 3 more
    // ports. If any rule is refused, the table would be incomplete, so the program aborts.
    for (int i = 0; i < count; ++i) {
        rule_entry r;
        r.flags = RULE_TCP | RULE_IN | ((i % 3) ? RULE_ALLOW : RULE_DENY);
        r.src_addr = 0x0A000000u + static_cast<uint32_t>(i) * 256u;
        r.src_mask = static_cast<uint16_t>(24 + i % 9);
        r.dst_addr = 0xFFFFFFFF;
        r.src_port = kAllPorts;
        auto port = static_cast<uint16_t>(1 + i % 60000);
        r.dst_port = {port, static_cast<uint16_t>(port + i % 3)};
        if (engine.addRule(r) != 0) std::abort();
    }
}

// An inbound TCP packet on interface "en", used unchanged by both table benchmarks.
Packet benchPacket() {
    Packet p;
    p.protocol = Protocol::tcp;
    p.inbound = true;
    p.src_addr = 0xC0A80105;  // 192.168.1.5
    p.dst_addr = 0x0A000001;
    p.src_port = 51000;
    p.dst_port = 443;
    p.tcp_flags = 0x10;
    p.interface_name.set("en");
    return p;
}

// The table sizes are 10, 1,000 and 10,000 rules. Any event queued during the loop means the
// packet took a path that reports, so the run is marked as an error.
void BM_DecidePacket(benchmark::State& state) {
    EventQueue events;
    FilterEngine engine(events, noFile);
    fillTable(engine, static_cast<int>(state.range(0)));
    Packet p = benchPacket();
    for (auto _ : state) {
        Verdict v = engine.filterPacket(p);
        benchmark::DoNotOptimize(v.allowed);
    }
    if (events.size() != 0) state.SkipWithError("the benchmark packet queued events");
    state.SetItemsProcessed(state.iterations());
    // kIsRate divides the iteration count by the elapsed time, giving decisions per second.
    state.counters["decisions/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                       benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecidePacket)->Arg(10)->Arg(1000)->Arg(10000);

// The table's matcher alone, walking the table or through its index, on
// the same rules and packet.
void BM_MatchTable(benchmark::State& state) {
    // The second argument picks index (1) or walk (0). ArgsProduct crosses it with the three
    // sizes, giving six runs.
    const auto matching = state.range(1) ? RuleTable::Matching::index : RuleTable::Matching::walk;
    EventQueue events;
    FilterEngine engine(events, noFile);
    fillTable(engine, static_cast<int>(state.range(0)));
    std::vector<uint8_t> stream;
    // The table is rebuilt from the engine's own TCP-in listing, so both matchers see exactly the
    // rules that fillTable added.
    engine.listing(SEL_TCP_IN, stream);
    RuleTable table(matching);
    const auto listing = decodeRuleTableListing(stream);  // kept alive while its rules are read
    for (const auto& r : listing->rules) table.append(r, kAnyInterface);
    const Packet p = benchPacket();
    // The key carries kUnknownInterface, while every rule was appended with kAnyInterface.
    const MatchKey key{p.src_addr, p.dst_addr, p.src_port, p.dst_port, kUnknownInterface};
    for (auto _ : state) benchmark::DoNotOptimize(table.match(key));
    state.SetLabel(state.range(1) ? "index" : "walk");
    state.counters["decisions/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                       benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MatchTable)->ArgsProduct({{10, 1000, 10000}, {0, 1}});

// Events queued by the driver and read one at a time by a client, as the
// daemon's packet loop reads them.
void BM_EventPath(benchmark::State& state) {
    // std::string::data() is writable, so mkdtemp can fill in the name in place.
    std::string root = "/tmp/brs-bench.XXXXXX";
    if (mkdtemp(root.data()) == nullptr) {
        state.SkipWithError("no temporary root");
        return;
    }
    paths::setRoot(root);
    // The queue takes up to 4096 events. The producer keeps it under 1024, so "dropped" shows
    // whether the reader still falls behind.
    EventQueue events(4096);
    FilterEngine engine(events, noFile);
    RequestHandler handler(engine, events, 1);
    DeviceServer server(handler);
    if (!server.start()) {
        state.SkipWithError("the device sockets could not be created");
        return;
    }
    // The get-packet call needs the number the device reports for kReqGetPacketNumber, so it is
    // fetched before any event is read.
    int fd = brisel_open_device(paths::kControlDevice);
    int number = 0;
    if (fd < 0 || brisel_get_number(fd, kReqGetPacketNumber, &number) != 0) {
        state.SkipWithError("no get-packet number");
        return;
    }
    brisel_message_entry entry;
    entry.flags = EVT_ASK | EVT_ALERT | EVT_TCP | EVT_DENIED;
    entry.src_addr = 0x0A000005;
    entry.dst_addr = 0x0A000001;
    const EventBytes bytes = encodeRecord(entry);
    std::atomic<bool> stop{false};
    // Refills the queue while the timed loop drains it one event at a time, and yields whenever
    // 1024 are already waiting.
    std::thread producer([&] {
        while (!stop) {
            if (events.size() < 1024) events.push(bytes);
            else std::this_thread::yield();
        }
    });
    RecordBytes<brisel_message_entry> out{};
    for (auto _ : state) {
        if (brisel_get_packet(number, out) != 0) {
            state.SkipWithError("brisel_get_packet failed");
            break;
        }
    }
    // The producer stops before the queue is closed and the server stopped, so it never pushes
    // onto a closed queue.
    stop = true;
    producer.join();
    state.counters["events/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
    state.counters["dropped"] = static_cast<double>(events.dropped());
    brisel_close_device(fd);
    events.close();
    server.stop();
    // Resets the shared root so that later benchmarks do not build paths under the removed
    // directory.
    paths::setRoot("");
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}
BENCHMARK(BM_EventPath)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
