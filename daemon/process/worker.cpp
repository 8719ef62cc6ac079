#include "worker.h"

#include <QtCore/QCoreApplication>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "driver/driver_client.h"
#include "driver/driver_protocol.h"
#include "hvutil.h"
#include "log.h"
#include "machmessenger.h"
#include "packetloop.h"
#include "paths.h"
#include "platform/systemversion.h"
#include "platform/vectorunit.h"
#include "syslogger.h"

namespace brs::daemon {
namespace {

// The worker's process-wide state, made during start-up and never freed.
DriverAccess g_access;
// What the shutdown thread closes: published by the main thread once made,
// so the shutdown never reads what start-up is still writing.
std::atomic<EventLog*> g_log{nullptr};
std::atomic<int> g_controlFdToClose{-1};
std::atomic<MachMessenger*> g_messenger{nullptr};
bool g_vectorFlag = false;

// Ends the worker without running static destructors: the listener threads
// and the bus connections are still running, and the bus drops the names of
// a process that is gone.
[[noreturn]] void endWorker(int status) {
    std::fflush(stdout);
    _exit(status);
}

// SIGINT and SIGQUIT are blocked in every thread of the worker and taken by
// this thread, so the shutdown (closing descriptors, invalidating services)
// runs as ordinary code rather than inside a signal handler.
void installSignalHandler() {
    sigset_t stopping;
    sigemptyset(&stopping);
    sigaddset(&stopping, SIGINT);
    sigaddset(&stopping, SIGQUIT);
    pthread_sigmask(SIG_BLOCK, &stopping, nullptr);
    std::thread([stopping] {
        int signal = 0;
        sigwait(&stopping, &signal);
        if (EventLog* log = g_log.load()) log->closeForExit();
        if (int fd = g_controlFdToClose.exchange(-1); fd >= 0) close(fd);
        if (MachMessenger* messenger = g_messenger.load()) messenger->unregisterConnections();
        endWorker(0);
    }).detach();
}

void readKey(DriverAccess& access) {
    uint8_t bytes[4] = {};
    if (brisel_control(access.keyFd, driver::kReqGetKey, bytes, sizeof bytes) != 0) {
        logMessage("Could not read the connection key from brsk1: %s\n", hv_strerror(errno).c_str());
        endWorker(-1);
    }
    access.key = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 |
                 uint32_t(bytes[3]);
}

void readNumber(const DriverAccess& access, uint32_t request, int* number, const char* call) {
    if (brisel_get_number(access.controlFd, request, number) != 0) {
        std::printf("Could not get system call number for %s: %s\n", call, hv_strerror(errno).c_str());
        endWorker(-1);
    }
}

// The worker's root: its program always lies at
// <root>/usr/lib/briselx/BRSDaemon, and it runs with an
// empty environment.
void takeRootFromExecutable() {
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return;
    std::string root = paths::rootFromWorkerExecutable(std::string_view(path, std::size_t(n)));
    if (!root.empty()) paths::setRoot(root);
}

}  // namespace

void openDriverDevices(DriverAccess& access) {
    access.controlFd = brisel_open_device(paths::kControlDevice);
    if (access.controlFd < 0) {
        logMessage("Could not open device descriptor for brsk0: %s\n", hv_strerror(errno).c_str());
        endWorker(-1);
    }
    // The key device stays open for the life of the worker.
    access.keyFd = brisel_open_device(paths::kKeyDevice);
    if (access.keyFd < 0) {
        logMessage("Could not open device descriptor for brsk1: %s\n", hv_strerror(errno).c_str());
        endWorker(-1);
    }
    readKey(access);
}

void readSystemCallNumbers(DriverAccess& access) {
    readNumber(access, driver::kReqStatNumber, &access.statNumber, "brisel_stat");
    readNumber(access, driver::kReqSetPolicyNumber, &access.setPolicyNumber, "brisel_set_policy");
    readNumber(access, driver::kReqGetPolicyNumber, &access.getPolicyNumber, "brisel_get_policy");
    readNumber(access, driver::kReqGetPacketNumber, &access.getPacketNumber, "brisel_get_packet");
}

bool decideVectorFlag() {
    if (isPantherOrLater()) return false;
    return hasVectorUnit();
}

bool vectorFlag() {
    return g_vectorFlag;
}

void runWorker() {
    takeRootFromExecutable();
    setLogIdentity("BRSDaemon");
    installSignalHandler();

    openDriverDevices(g_access);
    readSystemCallNumbers(g_access);
    // Never freed: the process ends without running destructors under the
    // threads that use these objects.
    auto* log = new EventLog([] { endWorker(-1); });
    g_log = log;
    log->openLogs();
    // The packet loop resumes where a killed worker stopped.
    if (brisel_keep_delivery_ledger(paths::kDeliveryLedger,
                                    [log](const driver::LogPlace& p) { return log->holdsRecordAt(p); }) != 0)
        logMessage("BRSDaemon: Could not keep the delivery ledger: %s\n", hv_strerror(errno).c_str());
    // The driver is opened again (and the key read again) once the logs are
    // open; the first key device descriptor stays open as well.
    close(g_access.controlFd);
    openDriverDevices(g_access);
    g_controlFdToClose = g_access.controlFd;

    g_vectorFlag = decideVectorFlag();
    if (g_vectorFlag) logMessage("BRSDaemon: AltiVec detected, using vector functions\n");

    // The bus connections and listener threads need the application object;
    // the main thread itself never runs its event loop.
    static int argc = 1;
    static char name[] = "BRSDaemon";
    static char* argv[] = {name, nullptr};
    static auto* application = new QCoreApplication(argc, argv);
    (void)application;

    auto* messenger = new MachMessenger(g_access, *log, [] { endWorker(-1); });
    g_messenger = messenger;

    const int number = g_access.getPacketNumber;
    runPacketLoop(
        [number](std::array<uint8_t, brisel_message_entry::kSize>& buffer) {
            return brisel_get_packet(number, buffer);
        },
        *log, *messenger);
    endWorker(-1);
}

}  // namespace brs::daemon
