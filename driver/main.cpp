// BRSDriver --root R [--source simulated|netfilter] [--queue-size N] [--queue-num N]
//           [--queues N] [--owner-wait MS] [--close-network | --open-network]
// The user-space packet-filter driver: serves the device sockets brsk0 and brsk1
// under the root until SIGTERM, SIGINT or SIGQUIT. With the netfilter
// source it filters the real traffic of the network namespace it runs in
// (NFQUEUE queues --queue-num and the next ones, --queues of them: one per
// processor, at most 8, unless told). While application rules matter, a
// packet waits at most --owner-wait milliseconds (1000 unless told) for its
// program to be named, and is dropped when it is not. When it stops, or cannot start filtering,
// it leaves the network closed: everything but loopback is dropped.
//
// --close-network puts that closed state in place and exits (before the
// network comes up at boot); --open-network removes the driver's rules
// and exits (when the package is removed). Both do nothing with the
// simulated source.
#include <sys/random.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "device_server.h"
#include "driver_store.h"
#include "paths.h"
#include "netfilter_source.h"
#include "programinfo.h"
#include "syslogger.h"
#include "users/accounts.h"

namespace {

using namespace brs::driver;

uint32_t randomKey() {
    uint32_t key = 0;
    // Zero is the key of a client that could not reach the driver.
    while (key == 0) {
        if (getrandom(&key, sizeof key, 0) != static_cast<ssize_t>(sizeof key)) key = 0;
    }
    return key;
}

std::optional<uint32_t> fileIdOf(const std::string& appPath) {
    struct stat st {};
    if (::stat(brs::paths::real(appPath).c_str(), &st) != 0) return std::nullopt;
    return static_cast<uint32_t>(st.st_ino);
}

constexpr const char* kUsage =
    "usage: BRSDriver [--root R] [--source simulated|netfilter] [--queue-size N] [--queue-num N]\n"
    "                 [--queues N] [--owner-wait MS] [--close-network | --open-network]\n";

// A whole decimal number from min to max, as every numeric option takes.
bool numberArgument(const char* text, unsigned long min, unsigned long max, unsigned long& value) {
    char* end = nullptr;
    value = std::strtoul(text, &end, 10);
    return *end == 0 && value >= min && value <= max;
}

int usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (brs::answeredInfoRequest(argc, argv, "BRSDriver", kUsage)) return 0;
    brs::setLogIdentity("BRSDriver");
    if (!brs::paths::takeRootArgument(argc, argv)) return usage();
    std::size_t queueSize = 1024;
    bool netfilter = false;
    unsigned long queueNumber = NetfilterSource::kDefaultQueue;
    unsigned long queueCount = NetfilterSource::defaultQueueCount();
    std::chrono::milliseconds ownerWait = VerdictQueue::kDefaultOwnerWait;
    enum class Action { serve, closeNetwork, openNetwork } action = Action::serve;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--source" && i + 1 < argc) {
            // Packets of the simulated source arrive through brsdriverctl.
            std::string source = argv[++i];
            if (source != "simulated" && source != "netfilter") {
                std::fprintf(stderr, "BRSDriver: unknown packet source %s\n", argv[i]);
                return usage();
            }
            netfilter = source == "netfilter";
        } else if (arg == "--queue-num" && i + 1 < argc) {
            if (!numberArgument(argv[++i], 0, 65535, queueNumber)) return usage();
        } else if (arg == "--queues" && i + 1 < argc) {
            if (!numberArgument(argv[++i], 1, NetfilterSource::kMaxQueues, queueCount)) return usage();
        } else if (arg == "--owner-wait" && i + 1 < argc) {
            unsigned long ms = 0;
            if (!numberArgument(argv[++i], 0, VerdictQueue::kMaxOwnerWait.count(), ms)) return usage();
            ownerWait = std::chrono::milliseconds(ms);
        } else if (arg == "--queue-size" && i + 1 < argc) {
            queueSize = std::strtoul(argv[++i], nullptr, 10);
            if (queueSize == 0) return usage();
        } else if (arg == "--close-network" && action == Action::serve) {
            action = Action::closeNetwork;
        } else if (arg == "--open-network" && action == Action::serve) {
            action = Action::openNetwork;
        } else {
            return usage();
        }
    }
    if (queueNumber + queueCount - 1 > 65535) return usage();
    NetfilterRules rules(static_cast<uint16_t>(queueNumber), static_cast<uint16_t>(queueCount));
    if (action == Action::closeNetwork) {
        if (!netfilter) return 0;
        if (!rules.close()) return 1;
        brs::logMessage("BRSDriver: The network is closed (loopback only) until the driver filters\n");
        return 0;
    }
    if (action == Action::openNetwork) {
        if (!netfilter) return 0;
        NetfilterRules::remove();
        brs::logMessage("BRSDriver: The driver's rules are removed; the network is open\n");
        return NetfilterRules::installed() ? 1 : 0;
    }

    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    for (int s : {SIGTERM, SIGINT, SIGQUIT}) sigaddset(&stopSignals, s);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);  // every thread inherits it
    std::signal(SIGPIPE, SIG_IGN);

    EventQueue events(queueSize);
    FilterEngine engine(events, fileIdOf);
    engine.setFirstUserId(brs::users::firstUserId());
    DriverStore store(engine);
    store.load();
    ExpiryTimer timer(engine);
    std::unique_ptr<NetfilterSource> source;
    if (netfilter)
        source = std::make_unique<NetfilterSource>(engine, static_cast<uint16_t>(queueNumber),
                                                   static_cast<uint16_t>(queueCount), ownerWait);
    engine.setChangeListener([&] {
        store.markDirty();
        timer.poke();
        if (source) source->tablesChanged();
    });
    RequestHandler handler(engine, events, randomKey());
    DeviceServer server(handler);
    if (!server.start()) {
        if (source) rules.close();
        return 1;
    }
    if (source && !source->start()) {
        brs::logMessage("BRSDriver: Cannot filter; the network stays closed (loopback only)\n");
        server.stop();
        return 1;
    }
    store.start();
    timer.start();
    brs::logMessage("BRSDriver: Serving %s and %s with the %s packet source\n",
                    brs::paths::real(brs::paths::kControlDevice).c_str(),
                    brs::paths::real(brs::paths::kKeyDevice).c_str(), netfilter ? "netfilter" : "simulated");

    int sig = 0;
    sigwait(&stopSignals, &sig);
    // The driver's rules go first: no traffic is left queued to nobody.
    if (source) source->stop();
    events.close();  // readers waiting in brisel_get_packet get EINVAL
    server.stop();
    timer.stop();
    store.stop();  // the last changes (and hit counts) reach the file
    brs::logMessage("BRSDriver: Stopped\n");
    return 0;
}
