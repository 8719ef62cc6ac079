// MachMessenger: the daemon's single service object. It vends the daemon's
// protocols to the alert application, the preference pane and the status
// item through six registered services on five listener threads, holds the
// running flags of the clients and the connections over which the daemon
// calls them back, and receives the packet loop's events.
#pragma once

#include <QtCore/QString>

#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "callbackowners.h"
#include "callerclasses.h"
#include "drivercontrol.h"
#include "floodalertlink.h"
#include "flooddetector.h"
#include "hvdaemonauthorizer.h"
#include "hvregistry.h"
#include "keptconnection.h"
#include "log.h"
#include "memberaccess.h"
#include "packetloop.h"
#include "settings.h"
#include "worker.h"

class HVService;
class QObject;
class QThread;

namespace brs::platform {
class LocationProvider;
}

namespace brs::daemon {

class LocationChange;
class LogFlusher;
class MachMessengerService;

// Process-wide handler for exceptions nobody catches: logs "BRSDaemon: A
// general exception occurred of type %s\n" and ends the process with -1.
void installUncaughtExceptionHandler();

// A start-up hand-shake between init and one listener thread.
class ThreadLock {
public:
    void unlock();
    void waitUntilUnlocked();

private:
    std::mutex mutex_;
    std::condition_variable unlocked_;
    bool open_ = false;
};

class MachMessenger : public PacketDispatch {
public:
    // What happens when a service cannot be registered: the message is
    // logged and the connections are unregistered, then this is called (the
    // worker exits with status -1).
    using FatalHandler = std::function<void()>;

    // init: returns when all six services are registered and served, in the
    // order "BRSDaemonServerForAlerter", "BRSDaemonServerForStatusItem",
    // "BRSDaemonServerForPrefs" and the three name-server services.
    MachMessenger(const DriverAccess& access, EventLog& log, FatalHandler onFatal);
    ~MachMessenger() override;
    MachMessenger(const MachMessenger&) = delete;
    MachMessenger& operator=(const MachMessenger&) = delete;

    // BRSDaemonProtocol: the clients' announcements.
    void alerterIsRunningNotification();
    void alerterIsClosingNotification();
    void prefsIsRunningNotification();
    // Tells a running pane that the status item changed (it was unloaded).
    void updateStatusItemState();
    // Empty one binary log.
    void clearFirewallLog();
    void clearAppLog();
    // BRSDaemonPNSProtocol: the address of the daemon's registry.
    QString getNameServer() const;

    // The packet loop's events.
    void processInfoPacket(const brisel_message_entry& entry) override;
    void sendPacketInfoToAlert(const brisel_message_entry& entry) override;

    // Invalidates every service still registered; safe from any thread and
    // more than once.
    void unregisterConnections();

    bool alerterRunning() const { return alerterRunning_; }
    bool prefsRunning() const { return prefsRunning_; }

    // The kept call-back connections, for the parts of the daemon that send
    // on them. alerterConnection / paneConnection return the kept link, or
    // open one while the client's running flag is set: a failed alerter
    // lookup clears the flag and logs, a failed pane lookup clears its flag
    // silently.
    KeptConnection& daemonToAlertConnection() { return daemonToAlertConnection_; }
    KeptConnection& daemonToAlertPrefsConnection() { return daemonToAlertPrefsConnection_; }
    KeptConnection& alerterFloodAlertConnection() { return alerterFloodAlertConnection_; }
    KeptConnection& daemonToPrefsConnection() { return daemonToPrefsConnection_; }
    KeptConnection& daemonToPrefsAlerterConnection() { return daemonToPrefsAlerterConnection_; }
    std::shared_ptr<HVServiceLink> alerterConnection(KeptConnection& kept);
    std::shared_ptr<HVServiceLink> paneConnection(KeptConnection& kept);
    // Sends a settings notice ("updateUsers", "updateAutoRespond",
    // "updateIgnoreList") to the alert application's
    // "BRSAlerterServerForDaemonPrefs", whoever owns it, inside the guard
    // that logs exceptions.
    void notifyAlerterPrefs(const QString& member);

    const HVDaemonAuthorizer& authorizer() const { return authorizer_; }
    const HVRegistry& pnServer() const { return pnServer_; }
    EventLog& eventLog() { return log_; }
    const DriverAccess& driverAccess() const { return access_; }
    const RestoredSettings& restoredSettings() const { return settings_; }
    // Serialises every rule change in the driver with location switches.
    std::mutex& locationLock() { return locationLock_; }
    DriverControl& driverControl() { return driverControl_; }
    SettingsFile& settingsFile() { return settingsFile_; }
    FloodDetector& floodDetector() { return *floodDetector_; }
    // Who may call which member, and who may receive the call-backs.
    const CallerClasses& callerClasses() const { return callerClasses_; }
    CallbackOwners& callbackOwners() { return callbackOwners_; }

    // The log flush schedule and the location switch live on the pane's
    // listener thread (its timer and its watch); both exist once init
    // returned. onPaneThread runs fn there and waits for it.
    LogFlusher& logFlusher() { return *logFlusher_; }
    LocationChange& locationChange() { return *locationChange_; }
    void onPaneThread(const std::function<void()>& fn);

private:
    struct Registration;
    void startListener(int index, const std::function<void()>& setUp);
    bool registerService(const Registration& registration, std::unique_ptr<HVService>& slot);
    void registerOrDie(const Registration& registration, std::unique_ptr<HVService>& slot);
    void startPaneWork();
    // A fresh connection to the pane's "BRSPrefsServerForDaemonLog"; throws
    // HVChannelException when it cannot be made, or, for the log hand-off,
    // when its owner may not take it.
    std::shared_ptr<HVServiceLink> paneLogConnection(bool handOff = false);
    // True when the pane's log service is there and its owner may take the
    // log hand-off; otherwise the daemon empties the logs itself.
    bool paneTakesLogHandOff();
    bool admitsCallbackOwner(const HVServiceLink& link) { return callbackOwners_.admits(link); }

    const DriverAccess& access_;
    EventLog& log_;
    FatalHandler onFatal_;
    HVRegistry pnServer_;
    HVDaemonAuthorizer authorizer_;
    std::unique_ptr<MachMessengerService> service_;

    // The six services, in the order they are registered.
    std::mutex servicesMutex_;
    std::unique_ptr<HVService> alertToDaemonConnection_;
    std::unique_ptr<HVService> statusToDaemonConnection_;
    std::unique_ptr<HVService> prefsToDaemonConnection_;
    std::unique_ptr<HVService> portNameServerConnectionForAlerter_;
    std::unique_ptr<HVService> portNameServerConnectionForPrefs_;
    std::unique_ptr<HVService> portNameServerConnectionForStatusItem_;

    KeptConnection daemonToAlertConnection_;
    KeptConnection daemonToAlertPrefsConnection_;
    KeptConnection alerterFloodAlertConnection_;
    KeptConnection daemonToPrefsConnection_;
    KeptConnection daemonToPrefsAlerterConnection_;
    std::atomic<bool> alerterRunning_{false};
    std::atomic<bool> prefsRunning_{false};

    RestoredSettings settings_;
    std::mutex locationLock_;
    DriverControl driverControl_;
    SettingsFile settingsFile_;
    CallerClasses callerClasses_;
    CallbackOwners callbackOwners_;
    SentAsks sentAsks_;  // the asks alert users' applications may answer
    std::unique_ptr<DaemonAccess> memberAccess_;
    std::unique_ptr<DriverFloodInfoSwitch> floodSwitch_;
    std::unique_ptr<AlerterFloodLink> floodLink_;
    std::unique_ptr<FloodDetector> floodDetector_;
    std::unique_ptr<QObject> paneContext_;  // lives on the pane's listener thread
    std::unique_ptr<platform::LocationProvider> locationProvider_;
    std::unique_ptr<LogFlusher> logFlusher_;
    std::unique_ptr<LocationChange> locationChange_;

    std::array<ThreadLock, 5> threadLocks_;
    std::array<std::unique_ptr<QThread>, 5> listeners_;
};

}  // namespace brs::daemon
