// A location switch with 10,000 rules loaded: the old location's rules saved
// to its file, the new one's loaded into the driver (the real BRSDriver in a
// temporary root).
#include <benchmark/benchmark.h>

#include <fstream>

#include "child_process.h"
#include "driver/driver_client.h"
#include "drivercontrol.h"
#include "location_change.h"
#include "paths.h"
#include "records/codes.h"
#include "settings.h"
#include "temp_root.h"

namespace {

using namespace brs;

// Writes a plist with two sets, A ("Home") and B ("Office"), whose CurrentSet names the given one.
void writeLocations(const test::TempRoot& root, const char* current) {
    root.writeFile(paths::kNetworkPreferences,
                   std::string("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Sets</key><dict>"
                               "<key>A</key><dict><key>UserDefinedName</key><string>Home</string></dict>"
                               "<key>B</key><dict><key>UserDefinedName</key><string>Office</string></dict>"
                               "</dict><key>CurrentSet</key><string>/Sets/") +
                       current + "</string></dict></plist>");
}

void BM_SwitchLocation(benchmark::State& state) {
    test::TempRoot root;
    root.makeParents(paths::kLocationsDir);
    root.makeParents(paths::kNetworkPreferences);
    // The driver runs as a child process under the temporary root. The control device is polled
    // until it opens, and only then are the request numbers fetched.
    test::ChildProcess driver(BRSDRIVER_PATH, {"--root", root.path()});
    daemon::DriverAccess access;
    test::waitFor([&] { return (access.controlFd = brisel_open_device(paths::kControlDevice)) >= 0; });
    brisel_get_number(access.controlFd, driver::kReqStatNumber, &access.statNumber);
    brisel_get_number(access.controlFd, driver::kReqSetPolicyNumber, &access.setPolicyNumber);
    brisel_get_number(access.controlFd, driver::kReqGetPolicyNumber, &access.getPolicyNumber);
    daemon::DriverControl control(access);
    // Destination ports run from 1 to 10,000, so every rule is distinct. All of them go into the
    // driver before the location change exists.
    for (int i = 0; i < state.range(0); ++i) {
        rule_entry r;
        r.flags = RULE_TCP | RULE_IN | RULE_ALLOW;
        r.src_addr = r.dst_addr = 0xFFFFFFFF;
        r.src_port = kAllPorts;
        r.dst_port = {static_cast<uint16_t>(i + 1), static_cast<uint16_t>(i + 1)};
        control.processRule(encodeRecord(r), true);
    }
    daemon::SettingsFile settings;
    std::mutex lock;
    writeLocations(root, "A");
    auto provider = platform::makeDefaultLocationProvider();
    // A is written as current before this is constructed, so the change starts out at A.
    daemon::LocationChange change(control, settings, lock, *provider, {}, std::nullopt);
    // Both locations get the same rules; each switch saves one and loads the other.
    bool home = true;
    // home starts true and flips first, so the first iteration switches to B and the following
    // ones alternate.
    for (auto _ : state) {
        home = !home;
        writeLocations(root, home ? "A" : "B");
        change.newLocationNotice();
    }
    // Counts the TCP-in rules in the driver after the last switch.
    state.counters["rules"] = static_cast<double>(control.ruleTable(SEL_TCP_IN)->rules.size());
    brisel_close_device(access.controlFd);
}
// Four iterations give two switches each way.
BENCHMARK(BM_SwitchLocation)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(4);

}  // namespace

BENCHMARK_MAIN();
