// Calls through the channel layer on a private bus started for the run: a
// service served on its own thread and connection, called through a kept
// link, so every message passes through dbus-daemon as between processes.
// The bus benchmarks count real time: the work is spread over this thread,
// QtDBus's thread, dbus-daemon and the service's thread.
#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>

#include <unistd.h>

#include <memory>

#include "brsdaemonstatusprotocol_adaptor.h"
#include "hvservice.h"
#include "hvservicelink.h"
#include "memberaccess.h"
#include "peer_targets.h"
#include "settings.h"
#include "private_buses.h"
#include "temp_root.h"

namespace {

constexpr quint32 kKey = 0x5a17c0de;

struct Channel {
    StatusTarget target{[](const QString&) {}, 0};
    std::unique_ptr<HVService> service;
    std::shared_ptr<HVServiceLink> link;
    // The same service behind the daemon's access check: the caller's
    // credentials from the bus (cached per caller) and the member's line.
    std::unique_ptr<brs::daemon::SettingsFile> settings;
    std::unique_ptr<brs::daemon::CallerClasses> classes;
    brs::daemon::SentAsks asks;
    std::unique_ptr<brs::daemon::DaemonAccess> access;
    std::unique_ptr<HVService> checkedService;
    std::shared_ptr<HVServiceLink> checkedLink;
};
Channel* channel = nullptr;

const QString kCheckedService = QStringLiteral("BRSDaemonServerForStatusItemChecked");

const QString kSet = QStringLiteral("setFirewallActivePolicyAlerter");
const QString kGet = QStringLiteral("getFirewallActivePolicy");

// One-way calls as the sender sees them: each returns once queued.
void BM_OneWaySend(benchmark::State& state) {
    int value = 0;
    for (auto _ : state) channel->link->call(kSet, ++value);
    // Let the receiver catch up before the next benchmark.
    if (channel->link->call<int>(kGet) != value) state.SkipWithError("one-way calls were lost");
    state.SetItemsProcessed(state.iterations());
}

// One-way calls delivered: each iteration sends a batch and then waits for
// a reply that the service sends only after it has handled the whole batch.
void BM_OneWayDelivered(benchmark::State& state) {
    const int batch = int(state.range(0));
    int value = 0;
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i) channel->link->call(kSet, ++value);
        if (channel->link->call<int>(kGet) != value) {
            state.SkipWithError("one-way calls were lost");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * batch);
}

// A waiting call with an argument and a result.
void BM_WaitingRoundTrip(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            channel->link->call<uchar>(QStringLiteral("checkStatusUser"), QStringLiteral("alice")));
    }
    state.SetItemsProcessed(state.iterations());
}

// The same round trip through the daemon's access check.
void BM_WaitingRoundTripChecked(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(channel->checkedLink->call<uchar>(QStringLiteral("checkStatusUser"),
                                                                   QStringLiteral("alice")));
    }
    state.SetItemsProcessed(state.iterations());
}

// What the check adds on the service's thread, without the bus's noise: the
// cached caller's credentials and the access table's decision, for a
// reading member and for a change made by root.
void BM_AccessCheck(benchmark::State& state) {
    const QDBusConnection bus = HVRegistry::daemonRegistry().clientConnection();
    HVCallerCache callers;
    const QString sender = bus.baseService();
    if (!callers.caller(bus, sender)) state.SkipWithError("the bus does not know this process");
    const QString service = QStringLiteral("BRSDaemonServerForPrefs");
    const QString reading = QStringLiteral("checkStatusUser");
    const QString change = QStringLiteral("setTCPInputDefault");
    const QVariantList user{QStringLiteral("alice")};
    const QVariantList policy{8};
    bool admitted = true;
    for (auto _ : state) {
        const std::optional<HVCaller> caller = callers.caller(bus, sender);
        admitted &= channel->access->admits({service, reading, user, &*caller, bus});
        admitted &= channel->access->admits({service, change, policy, &*caller, bus});
    }
    if (!admitted) state.SkipWithError("the check refused root");
    state.SetItemsProcessed(state.iterations() * 2);
}

// The authentication code of one call, on each side of it.
void BM_CallCode(benchmark::State& state) {
    const HVDaemonAuthorizer authorizer(kKey);
    const QVariantList arguments{QByteArray(1052, 'r'), QVariant::fromValue(uchar(1)),
                                 QVariant::fromValue(uchar(0))};
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            authorizer.codeForCall(QStringLiteral("processRule_add_refreshPrefs"), arguments));
    }
    state.SetBytesProcessed(state.iterations() * 1052);
}

BENCHMARK(BM_OneWaySend)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_OneWayDelivered)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WaitingRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_WaitingRoundTripChecked)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_AccessCheck)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_CallCode)->Unit(benchmark::kNanosecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    brs::test::TempRoot root;
    brs::test::PrivateBuses buses(root);
    Channel bench;
    const HVDaemonAuthorizer authorizer(kKey);
    bench.service = HVService::registerService(
        HVRegistry::daemonRegistry(), QStringLiteral("BRSDaemonServerForStatusItem"),
        BRSDaemonStatusProtocolAdaptor::staticMetaObject, &bench.target, authorizer,
        HVRetryPolicy::single());
    if (bench.service) {
        bench.link = HVServiceLink::lookup(HVRegistry::daemonRegistry(),
                                           QStringLiteral("BRSDaemonServerForStatusItem"),
                                           BRSDaemonStatusProtocolAdaptor::staticMetaObject, authorizer);
    }
    bench.settings = std::make_unique<brs::daemon::SettingsFile>();
    bench.classes = std::make_unique<brs::daemon::CallerClasses>(*bench.settings, geteuid());
    bench.access = std::make_unique<brs::daemon::DaemonAccess>(
        *bench.classes, [](const HVIncomingCall&) { return false; }, bench.asks);
    bench.checkedService = HVService::registerService(
        HVRegistry::daemonRegistry(), kCheckedService,
        BRSDaemonStatusProtocolAdaptor::staticMetaObject, &bench.target, authorizer,
        HVRetryPolicy::single(), bench.access.get());
    if (bench.checkedService) {
        bench.checkedLink = HVServiceLink::lookup(HVRegistry::daemonRegistry(), kCheckedService,
                                                  BRSDaemonStatusProtocolAdaptor::staticMetaObject,
                                                  authorizer);
    }
    if (!bench.link || !bench.checkedLink) return 1;
    channel = &bench;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    channel = nullptr;
    return 0;
}
