// Archive throughput: firewall log records turned into archive lines and
// written gzip-compressed, as a log flush with export does.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "logexport.h"
#include "paths.h"
#include "records/codes.h"

namespace {

constexpr std::time_t kNow = 1079388721;

// Writes `records` encoded packet records back to back into path, truncating any earlier file, and
// returns the path so the call can sit directly inside the LogSources initializer.
std::string makeFirewallLog(const std::string& path, int64_t records) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    brs::packet_log_record r;
    r.interface_name.set("en");
    r.date = static_cast<int32_t>(kNow);
    for (int64_t i = 0; i < records; ++i) {
        // Odd and even records alternate between allowed TCP and denied UDP, so the export formats
        // both kinds of line.
        r.flags = brs::EVT_LOG | ((i & 1) ? brs::EVT_ALLOWED | brs::EVT_TCP : brs::EVT_DENIED | brs::EVT_UDP);
        r.src_addr = 0x0A000000u | static_cast<uint32_t>(i & 0xFFFF);
        // The source port cycles through 1024 to 51023: i = 50000 gives 1024 again.
        r.src_port = static_cast<uint16_t>(1024 + (i % 50000));
        r.dst_addr = 0x0A000001u;
        r.dst_port = 80;
        // The date advances one second every 1000 records, so 1,000,000 records span 1000 seconds
        // after kNow.
        r.date = static_cast<int32_t>(kNow + i / 1000);
        auto bytes = brs::encodeRecord(r);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    return path;
}

void BM_ExportFirewallLog(benchmark::State& state) {
    char folder[] = "/tmp/brs-export-bench.XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    // From here until setRoot("") at the end, paths resolve under the temporary folder.
    brs::paths::setRoot(folder);
    std::filesystem::create_directories(brs::paths::real(brs::paths::kLogDir));
    std::filesystem::create_directories(brs::paths::real(brs::paths::kPrefsDir));
    brs::daemon::LogSources sources{makeFirewallLog(brs::paths::real(brs::paths::kFirewallLog), state.range(0)),
                                    brs::paths::real(brs::paths::kAppLog)};
    // Creates the app log empty, so that source exists for the exporter.
    std::ofstream(sources.appLog).flush();
    brs::daemon::LogExporter exporter(brs::daemon::LogLineComposer(
        brs::daemon::LogDateFormats::from("%m/%d/%y", "%I:%M:%S %p"), nullptr));
    for (auto _ : state) benchmark::DoNotOptimize(exporter.exportLogs(sources, kNow));
    // Items processed count records, not export calls.
    state.SetItemsProcessed(state.iterations() * state.range(0));
    std::filesystem::remove_all(folder);
    brs::paths::setRoot("");
}
BENCHMARK(BM_ExportFirewallLog)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
