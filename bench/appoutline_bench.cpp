// The application rules outline for 2,000 rules over 500 applications:
// built cold, as at the first start (every application's icon and name
// looked up on disk: 500 programs and 100 desktop entries), and restored
// from the cache file, as at a start with an unchanged table (the file
// read, decompressed and its items restored into the outline). Run with
// QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <QtWidgets/QApplication>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "brsappaddress.h"
#include "brsapplicationspanel.h"
#include "hvappcache.h"
#include "hvoutlinesource.h"
#include "offscreen_app.h"
#include "paths.h"
#include "records/codes.h"

namespace {

namespace fs = std::filesystem;

// The outline holds 500 applications with 4 rules each, 2,000 rules in all, which is the figure
// the cold benchmark reports in its "rules" counter.
constexpr int kApplications = 500;
constexpr int kRulesPerApplication = 4;

// Sets up one temporary root for all three benchmarks: fake programs, desktop entries and the rule
// table that each benchmark feeds to the outline.
struct Scene {
    std::string root;
    std::vector<brs::app_rule_entry> rules;
    std::string cachePath;

    Scene() {
        // mkdtemp replaces the XXXXXX in place, so the name must be a writable array. If it fails
        // there is no root to build the scene in, so the program aborts.
        char folder[] = "/tmp/brs-bench-appoutline.XXXXXX";
        if (mkdtemp(folder) == nullptr) std::abort();
        root = folder;
        brs::paths::setRoot(root);
        const fs::path entries = fs::path(root) / "share/applications";
        fs::create_directories(entries);
        // Under the XDG base directory layout, desktop entries are searched in the applications
        // folder under these directories. Pointing the system list at a path that does not exist
        // leaves only the entries written here.
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString((fs::path(root) / "share").string()));
        qputenv("XDG_DATA_DIRS", "/nonexistent");
        for (int app = 0; app < kApplications; ++app) {
            const std::string system = "/usr/bin/program" + std::to_string(app);
            // Each rule keeps the system path, while the program file itself is written at the
            // path that brs::paths::real gives for it under the root set above.
            const std::string real = brs::paths::real(system);
            fs::create_directories(fs::path(real).parent_path());
            // The literal is split so that the escape \x7F cannot run on into the hex digit E. The
            // file holds only these four bytes.
            std::ofstream(real, std::ios::binary) << "\x7F"
                                                     "ELF";
            ::chmod(real.c_str(), 0755);
            // Every fifth application (0, 5, ..., 495) gets a desktop entry, 100 in all. The other
            // 400 have only the program file.
            if (app % 5 == 0) {
                std::ofstream(entries / ("program" + std::to_string(app) + ".desktop"))
                    << "[Desktop Entry]\nName=Program " << app << "\nExec=" << real
                    << "\nIcon=none\n";
            }
            // Rule n = 0 allows with mask 0. Rules 1 to 3 alternate deny, allow, deny, each with
            // mask 32 and address base + n. file_id runs from 1 to 500.
            for (int n = 0; n < kRulesPerApplication; ++n) {
                brs::app_rule_entry rule{};
                rule.app_path.set(system);
                rule.file_id = static_cast<uint32_t>(app + 1);
                rule.flags = (n % 2 ? brs::APP_DENY : brs::APP_ALLOW) | brs::APP_ALL_USERS;
                rule.uid = -1;
                rule.mask = static_cast<uint16_t>(n == 0 ? 0 : 32);
                rule.addr = n == 0 ? 0xFFFFFFFFu : 0x0A000000u + static_cast<uint32_t>(n);
                rules.push_back(rule);
            }
        }
        cachePath = root + "/" + std::string(brs::paths::kAppCacheFile);
    }
    // Runs when statics are destroyed at exit, so every benchmark's files go with the root.
    ~Scene() { fs::remove_all(root); }
};

// A function-local static, so the scene is built on the first call, inside a benchmark, after main
// has set up the offscreen application.
Scene& scene() {
    static Scene made;
    return made;
}

HVOutlineServices services() {
    HVOutlineServices s = makeAppOutlineServices();
    s.userText = [](const brs::app_rule_entry&) { return QStringLiteral("All users"); };
    s.addressText = [](const brs::app_rule_entry& r) { return appRuleAddressText(r.mask, r.addr); };
    return s;
}

// Each iteration builds a new source from the rule table and sorts it. The run is fixed at three
// iterations.
void BM_OutlineCold(benchmark::State& state) {
    for (auto _ : state) {
        HVOutlineSource source(services());
        source.updateWithAppList(scene().rules);
        source.sortList();
        benchmark::DoNotOptimize(source.getItemsCount());
    }
    state.counters["rules"] = static_cast<double>(scene().rules.size());
}
BENCHMARK(BM_OutlineCold)->Unit(benchmark::kMillisecond)->Iterations(3);

// The outline is built once outside the timed loop, and every iteration rewrites the same cache
// file. After the last write, file_bytes reads that file's size.
void BM_CacheWrite(benchmark::State& state) {
    HVOutlineSource source(services());
    source.updateWithAppList(scene().rules);
    source.sortList();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            saveAppCache(scene().cachePath, QByteArray(16, 'c'), source.getDataPtr()));
    }
    state.counters["file_bytes"] = static_cast<double>(fs::file_size(scene().cachePath));
}
BENCHMARK(BM_CacheWrite)->Unit(benchmark::kMillisecond);

// The setup writes its own cache, so this benchmark does not depend on BM_CacheWrite. The restore
// only counts if updateWithAppList then reports false and the data equals the cold build's;
// otherwise the benchmark is skipped.
void BM_OutlineFromCache(benchmark::State& state) {
    {
        HVOutlineSource source(services());
        source.updateWithAppList(scene().rules);
        source.sortList();
        saveAppCache(scene().cachePath, QByteArray(16, 'c'), source.getDataPtr());
        // The restored outline holds every rule of the unchanged table.
        HVOutlineSource restored(services());
        std::optional<HVAppCache> cache = loadCacheAtPath(scene().cachePath);
        if (!cache) {
            state.SkipWithError("the cache did not load");
            return;
        }
        restored.setItems(std::move(cache->items));
        if (restored.updateWithAppList(scene().rules) ||
            !(restored.getDataPtr() == source.getDataPtr())) {
            state.SkipWithError("the cache does not restore the outline");
            return;
        }
    }
    // Each iteration reads and decompresses the file again. The optional is not checked here
    // because the setup above has already shown that this file loads.
    for (auto _ : state) {
        HVOutlineSource source(services());
        std::optional<HVAppCache> cache = loadCacheAtPath(scene().cachePath);
        source.setItems(std::move(cache->items));
        benchmark::DoNotOptimize(source.getItemsCount());
    }
}
BENCHMARK(BM_OutlineFromCache)->Unit(benchmark::kMillisecond);

}  // namespace

// The offscreen application is created before the benchmark library parses its flags, and it stays
// alive for the whole run.
int main(int argc, char** argv) {
    brs::test::offscreenApp(argv[0]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
