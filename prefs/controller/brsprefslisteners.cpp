/*
 * Registers and drops the pane's three call-back services and carries their calls to the main
 * thread. registerAll first drops any earlier services, then on a separate thread looks up the
 * daemon's registry and registers each name in turn, while the caller blocks on join. Each
 * listener's waitFor holds its service thread until the controller's slot has run on the main
 * thread; post only queues the slot. dropAll ends the services on a helper thread while the
 * calling thread keeps serving events, so a listener blocked in waitFor can finish.
 */
#include "brsprefslisteners.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>
#include <atomic>
#include <thread>

#include "brsprefsprotocol_adaptor.h"
#include "hvcallbackservice.h"
#include "syslogger.h"

const std::array<const char*, 3> BRSPrefsListeners::kServiceNames = {
    "BRSPrefsServerForDaemon", "BRSPrefsServerForDaemonAlerter", "BRSPrefsServerForDaemonLog"};
const std::array<const char*, 3> BRSPrefsListeners::kFailureTexts = {
    "Could not register Daemon server connection",
    "Could not register Daemon Alerter server connection",
    "Could not register Daemon Log server connection"};

void BRSPrefsListener::waitFor(const char* member) {
    // The service thread waits until the slot returns on the target's thread. Qt deadlocks this
    // call when it is made from the target's own thread, so only service threads may use it.
    QMetaObject::invokeMethod(target_, member, Qt::BlockingQueuedConnection);
}

void BRSPrefsListener::post(const char* member) {
    QMetaObject::invokeMethod(target_, member, Qt::QueuedConnection);
}

BRSPrefsListeners::BRSPrefsListeners(QObject* mainThreadTarget,
                                     const HVDaemonAuthorizer& authorizer, HVRetryPolicy policy)
    : authorizer_(authorizer), policy_(policy) {
    // All three listeners forward to the same main-thread object.
    for (auto& listener : listeners_)
        listener = std::make_unique<BRSPrefsListener>(mainThreadTarget);
}

BRSPrefsListeners::~BRSPrefsListeners() { dropAll(); }

bool BRSPrefsListeners::registerAll() {
    dropAll();
    // Read before the thread starts, because inside the registration thread currentThread would
    // name that thread.
    QThread* mainThread = QThread::currentThread();
    bool all = true;
    // The registration runs on its own thread (the services' threads are
    // made there and handed to the main thread); the pane goes on once every
    // name has registered or given up.
    std::thread registration([this, mainThread, &all] {
        // Only the daemon's registry is a place the daemon can reach.
        std::optional<HVRegistry> registry =
            hvFindNameServer(QStringLiteral("BRSDaemonPNSServerForPrefs"), authorizer_, policy_);
        for (size_t i = 0; i < services_.size(); ++i) {
            // In order: daemon, alerter, log, each once the one before is on
            // the bus.
            std::unique_ptr<HVService> service;
            // Without a registry every name fails and is logged, so the call returns false.
            if (registry) {
                service = HVService::registerService(
                    *registry, QString::fromUtf8(kServiceNames[i]),
                    BRSPrefsProtocolAdaptor::staticMetaObject, listeners_[i].get(), authorizer_,
                    policy_, &HVDaemonCallersOnly::shared());
            }
            if (!service) {
                brs::logMessage("%s", kFailureTexts[i]);
                all = false;
                continue;
            }
            // The service's QThread object was made on the registration thread, which ends at
            // join. Its affinity moves to the main thread, which outlives it.
            service->thread()->moveToThread(mainThread);
            services_[i] = std::move(service);
        }
    });
    // join also makes the write to `all`, captured by reference, visible before it is returned.
    registration.join();
    return all;
}

void BRSPrefsListeners::dropAll() {
    // Moving out leaves services_ null, so isRegistered reports false at once and a second call
    // finds nothing to drop.
    std::array<std::unique_ptr<HVService>, 3> services = std::move(services_);
    bool any = false;
    for (auto& service : services) any = any || service != nullptr;
    if (!any) return;
    std::atomic<bool> done{false};
    std::thread ender([&] {
        for (auto& service : services) {
            if (service) service->invalidate();
        }
        done = true;
    });
    // Polls instead of joining. A listener in waitFor can end only after the main thread runs its
    // queued slot, so events are served for up to 10 ms at a time without user input, with a 2 ms
    // sleep between rounds.
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
        QThread::msleep(2);
    }
    ender.join();
}
