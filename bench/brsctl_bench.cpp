// brsctl against the real daemon and driver, as an administrator runs it:
// applying a file of 10,000 rules onto a system that holds 10,000 other
// rules, and listing 10,000 rules as JSON. Each iteration is one run of
// the program, start to exit.
#include <benchmark/benchmark.h>

#include <fstream>

#include "child_process.h"
#include "daemon_system.h"

namespace {

using namespace brs;

// A configuration file of count TCP rules on ports first, first+1, ...
std::string writeRules(const std::string& path, int count, int first) {
    std::ofstream out(path);
    out << "{\"rules\": [";
    for (int i = 0; i < count; ++i)
        out << (i ? ",\n" : "") << "\"allow tcp in from 10." << (i / 256) % 256 << "." << i % 256
            << ".0/24 port all to any port " << first + i << "\"";
    out << "]}\n";
    return path;
}

struct System {
    System() {
        test::ensureQtApplication();
        system.startSupervisor();
    }
    test::RunResult brsctl(const std::vector<std::string>& words) {
        return test::runProgram(BRSCTL_PATH, words, {},
                                {{"DBUS_SYSTEM_BUS_ADDRESS", system.busAddress()}, {"BRS_ROOT", system.root().path()}});
    }
    bool ready() {
        return test::waitFor([&] { return brsctl({"status"}).status == 0; }, std::chrono::seconds(15));
    }
    test::DaemonSystem system;
};

void BM_ApplyOntoOtherRules(benchmark::State& state) {
    System s;
    if (!s.ready()) return state.SkipWithError("the daemon did not start");
    const int count = static_cast<int>(state.range(0));
    const std::string a = writeRules(s.system.root().path() + "/a.json", count, 1);
    const std::string b = writeRules(s.system.root().path() + "/b.json", count, 20001);
    if (s.brsctl({"apply", a}).status != 2) return state.SkipWithError("the first file was not applied");
    bool toB = true;
    for (auto _ : state) {
        test::RunResult r = s.brsctl({"apply", toB ? b : a});
        if (r.status != 2) return state.SkipWithError(("apply failed: " + r.output).c_str());
        toB = !toB;
    }
}
BENCHMARK(BM_ApplyOntoOtherRules)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ListRulesAsJson(benchmark::State& state) {
    System s;
    if (!s.ready()) return state.SkipWithError("the daemon did not start");
    const std::string a = writeRules(s.system.root().path() + "/a.json", static_cast<int>(state.range(0)), 1);
    if (s.brsctl({"apply", a}).status != 2) return state.SkipWithError("the rules were not applied");
    for (auto _ : state) {
        test::RunResult r = s.brsctl({"rules", "list", "--json"});
        if (r.status != 0) return state.SkipWithError("rules list failed");
        benchmark::DoNotOptimize(r.output.size());
    }
}
BENCHMARK(BM_ListRulesAsJson)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
