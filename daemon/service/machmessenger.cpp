#include "machmessenger.h"

#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <cxxabi.h>
#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <typeinfo>

#include "brsalerterprotocol_adaptor.h"
#include "brsdaemonpnsprotocol_adaptor.h"
#include "brsdaemonprotocol_adaptor.h"
#include "brsdaemonstatusprotocol_adaptor.h"
#include "brsprefsprotocol_adaptor.h"
#include "hvchannelexception.h"
#include "hvservice.h"
#include "localedictionary.h"
#include "localizable.h"
#include "location_change.h"
#include "logflush.h"
#include "machmessengerservice.h"
#include "paths.h"
#include "platformchecks.h"
#include "platform/locations.h"
#include "records/codes.h"
#include "syslogger.h"

namespace brs::daemon {
namespace {

// An alert application announced as running could not be found: the flag
// is cleared and the loss logged (once, when two threads fail at once).
void noteAlerterMissing(std::atomic<bool>& running) {
    if (running.exchange(false)) logMessage("BRSDaemon: Could not establish connection with Alerter\n");
}

std::string demangled(const char* name) {
    int status = 0;
    char* text = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string result = status == 0 && text ? text : name;
    std::free(text);
    return result;
}

// The exception's name: a channel error's own name, else its type.
std::string currentExceptionName() {
    std::exception_ptr current = std::current_exception();
    if (!current) return "unknown";
    try {
        std::rethrow_exception(current);
    } catch (const HVChannelException& exception) {
        return exception.name().toStdString();
    } catch (...) {
        const std::type_info* type = abi::__cxa_current_exception_type();
        return type ? demangled(type->name()) : "unknown";
    }
}

[[noreturn]] void uncaughtException() {
    logMessage("BRSDaemon: A general exception occurred of type %s\n", currentExceptionName().c_str());
    _exit(-1);
}

// A listener thread: registers its services, then serves its event loop
// (timers and watches of the services' owner) for the life of the process.
class ListenerThread : public QThread {
public:
    explicit ListenerThread(std::function<void()> setUp) : setUp_(std::move(setUp)) {}

protected:
    void run() override {
        setUp_();
        exec();
    }

private:
    std::function<void()> setUp_;
};

}  // namespace

void installUncaughtExceptionHandler() {
    std::set_terminate(uncaughtException);
}

void ThreadLock::unlock() {
    std::lock_guard lock(mutex_);
    open_ = true;
    unlocked_.notify_all();
}

void ThreadLock::waitUntilUnlocked() {
    std::unique_lock lock(mutex_);
    unlocked_.wait(lock, [this] { return open_; });
}

struct MachMessenger::Registration {
    const char* serviceName;
    const QMetaObject& protocol;
    const char* failureMessage;
};

MachMessenger::MachMessenger(const DriverAccess& access, EventLog& log, FatalHandler onFatal)
    : access_(access),
      log_(log),
      onFatal_(std::move(onFatal)),
      pnServer_(HVRegistry::daemonRegistry()),
      authorizer_(access.key),
      daemonToAlertConnection_(QStringLiteral("BRSAlerterServerForDaemon"),
                               BRSAlerterProtocolAdaptor::staticMetaObject, pnServer_, authorizer_),
      daemonToAlertPrefsConnection_(QStringLiteral("BRSAlerterServerForDaemonPrefs"),
                                    BRSAlerterProtocolAdaptor::staticMetaObject, pnServer_,
                                    authorizer_),
      alerterFloodAlertConnection_(QStringLiteral("BRSAlerterFloodServer"),
                                   BRSAlerterProtocolAdaptor::staticMetaObject, pnServer_,
                                   authorizer_),
      // The death of a pane connection means the pane is gone.
      daemonToPrefsConnection_(QStringLiteral("BRSPrefsServerForDaemon"),
                               BRSPrefsProtocolAdaptor::staticMetaObject, pnServer_, authorizer_,
                               [this] { prefsRunning_ = false; }),
      daemonToPrefsAlerterConnection_(QStringLiteral("BRSPrefsServerForDaemonAlerter"),
                                      BRSPrefsProtocolAdaptor::staticMetaObject, pnServer_,
                                      authorizer_, [this] { prefsRunning_ = false; }),
      driverControl_(access),
      callerClasses_(settingsFile_, geteuid()),
      callbackOwners_(callerClasses_, activeSessionOfUser()),
      memberAccess_(
          std::make_unique<DaemonAccess>(callerClasses_, adminActionGranted(), sentAsks_)) {
    installUncaughtExceptionHandler();
    // The alert application's names take events only when an alert user owns them.
    for (KeptConnection* kept : {&daemonToAlertConnection_, &daemonToAlertPrefsConnection_}) {
        kept->setAdmit([this](const HVServiceLink& link) { return admitsCallbackOwner(link); });
    }
    buildLocaleDictionary();
    service_ = std::make_unique<MachMessengerService>(*this);

    // Everything a served member can reach exists before the first name is
    // registered: a client may call as soon as it sees the name.
    alerterRunning_ = false;
    prefsRunning_ = false;
    settings_ = settingsFile_.restore(static_cast<int64_t>(std::time(nullptr)));
    floodSwitch_ = std::make_unique<DriverFloodInfoSwitch>(driverControl_);
    floodLink_ = std::make_unique<AlerterFloodLink>(
        [this] { return alerterRunning(); }, [this] { return alerterFloodAlertConnection_.open(); },
        [this] { alerterFloodAlertConnection_.release(); },
        [this](const HVServiceLink& link) { return admitsCallbackOwner(link); });
    floodDetector_ =
        std::make_unique<FloodDetector>(*floodSwitch_, *floodLink_, &settingsFile_, vectorFlag());
    floodDetector_->restoreSettings(settings_.floodEnabled, settings_.scanThreshold);
    // The pane's listener thread carries the timed log flush and the
    // location watch; their objects are made on it before any registration.
    startListener(1, [this] { startPaneWork(); });

    startListener(0, [this] {
        registerOrDie({"BRSDaemonServerForAlerter", BRSDaemonProtocolAdaptor::staticMetaObject,
                       "BRSDaemon: Could not register Alerter server connection\n"},
                      alertToDaemonConnection_);
        registerOrDie({"BRSDaemonServerForStatusItem",
                       BRSDaemonStatusProtocolAdaptor::staticMetaObject,
                       "BRSDaemon: Could not register Status server connection\n"},
                      statusToDaemonConnection_);
    });
    onPaneThread([this] {
        registerOrDie({"BRSDaemonServerForPrefs", BRSDaemonProtocolAdaptor::staticMetaObject,
                       "BRSDaemon: Could not register Prefs server connection\n"},
                      prefsToDaemonConnection_);
        // Once the thread serves its loop again: a flush that is due, and
        // the location notice that catches a change made while the daemon
        // was not running.
        QTimer::singleShot(0, paneContext_.get(), [this] {
            logFlusher_->start();
            locationChange_->startWatch();
        });
    });
    startListener(2, [this] {
        registerOrDie({"BRSDaemonPNSServerForAlerter", BRSDaemonPNSProtocolAdaptor::staticMetaObject,
                       "BRSDaemon: Could not register Alerter(PNS) server connection\n"},
                      portNameServerConnectionForAlerter_);
    });
    startListener(3, [this] {
        registerOrDie({"BRSDaemonPNSServerForPrefs", BRSDaemonPNSProtocolAdaptor::staticMetaObject,
                       "BRSDaemon: Could not register Prefs(PNS) server connection\n"},
                      portNameServerConnectionForPrefs_);
    });
    startListener(4, [this] {
        registerOrDie({"BRSDaemonPNSServerForStatusItem",
                       BRSDaemonPNSProtocolAdaptor::staticMetaObject,
                       "BRSDaemon: Could not register Status(PNS) server connection\n"},
                      portNameServerConnectionForStatusItem_);
    });
}

MachMessenger::~MachMessenger() {
    unregisterConnections();
    // The pane thread's objects go on their own thread.
    if (paneContext_) {
        onPaneThread([this] {
            logFlusher_.reset();
            locationChange_.reset();
            locationProvider_.reset();
        });
    }
    for (auto& listener : listeners_) {
        if (!listener) continue;
        listener->quit();
        listener->wait();
    }
    for (KeptConnection* kept :
         {&daemonToAlertConnection_, &daemonToAlertPrefsConnection_, &alerterFloodAlertConnection_,
          &daemonToPrefsConnection_, &daemonToPrefsAlerterConnection_}) {
        kept->release();
    }
}

// Starts listener thread index and waits for its hand-shake, so the services
// are registered one thread after the other, in order.
void MachMessenger::startListener(int index, const std::function<void()>& setUp) {
    ThreadLock& handshake = threadLocks_[index];
    listeners_[index] = std::make_unique<ListenerThread>([setUp, &handshake] {
        setUp();
        handshake.unlock();
    });
    listeners_[index]->start();
    handshake.waitUntilUnlocked();
}

void MachMessenger::registerOrDie(const Registration& registration,
                                  std::unique_ptr<HVService>& slot) {
    std::unique_ptr<HVService> service = HVService::registerService(
        pnServer_, QString::fromLatin1(registration.serviceName), registration.protocol,
        service_.get(), authorizer_, HVRetryPolicy::standard(), memberAccess_.get());
    if (!service) {
        logMessage("%s", registration.failureMessage);
        unregisterConnections();
        onFatal_();
        return;
    }
    std::lock_guard lock(servicesMutex_);
    slot = std::move(service);
}

void MachMessenger::startPaneWork() {
    paneContext_ = std::make_unique<QObject>();
    LogFlushHooks flushHooks{
        [] { return std::time(nullptr); },
        // Only a pane whose owner may take the logs counts: a missing or
        // refused owner of the log name (whoever announced a pane) is no
        // pane, and the daemon empties the logs itself.
        [this] { return paneTakesLogHandOff(); },
        [this] { paneLogConnection(true)->call(QStringLiteral("flushLogs")); },
        [] {
            const UserLocaleDefaults& locale = localeDictionary();
            auto table = std::make_shared<LocalizableTable>(paths::kPrefPane);
            return LogExporter(LogLineComposer(
                LogDateFormats::from(locale.shortDateFormat, locale.timeFormat),
                [table](const char* english) { return table->lookup(english); }));
        }};
    logFlusher_ = std::make_unique<LogFlusher>(log_, settingsFile_, std::move(flushHooks));
    logFlusher_->restore(settings_.logFlushMode, settings_.logFlushDate, settings_.exportLogsOnFlush);
    locationProvider_ = platform::makeDefaultLocationProvider();
    LocationChangeHooks locationHooks{
        [this] { return prefsRunning_.load(); },
        [this] { paneLogConnection()->call(QStringLiteral("updateForNewLocation")); }};
    locationChange_ = std::make_unique<LocationChange>(driverControl_, settingsFile_, locationLock_,
                                                       *locationProvider_, std::move(locationHooks),
                                                       settings_.lastLocation);
}

void MachMessenger::onPaneThread(const std::function<void()>& fn) {
    if (QThread::currentThread() == listeners_[1].get()) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(paneContext_.get(), fn, Qt::BlockingQueuedConnection);
}

std::shared_ptr<HVServiceLink> MachMessenger::paneLogConnection(bool handOff) {
    auto link = HVServiceLink::lookup(pnServer_, QStringLiteral("BRSPrefsServerForDaemonLog"),
                                      BRSPrefsProtocolAdaptor::staticMetaObject, authorizer_);
    if (!link) {
        throw HVChannelException(QString::fromLatin1(hvchannel::kInvalidConnectionError),
                                 QStringLiteral("BRSPrefsServerForDaemonLog is not registered"));
    }
    // Checked again on the link that is used: the name may have changed
    // owner since the last look.
    if (handOff && !admitsCallbackOwner(*link)) {
        link->invalidate();
        throw HVChannelException(QString::fromLatin1(hvchannel::kAccessDeniedError),
                                 QStringLiteral("the owner of BRSPrefsServerForDaemonLog may not "
                                                "take the logs"));
    }
    return link;
}

bool MachMessenger::paneTakesLogHandOff() {
    auto link = HVServiceLink::lookup(pnServer_, QStringLiteral("BRSPrefsServerForDaemonLog"),
                                      BRSPrefsProtocolAdaptor::staticMetaObject, authorizer_);
    if (!link) return false;
    const bool admitted = admitsCallbackOwner(*link);
    link->invalidate();
    return admitted;
}

void MachMessenger::unregisterConnections() {
    std::lock_guard lock(servicesMutex_);
    for (std::unique_ptr<HVService>* service :
         {&alertToDaemonConnection_, &prefsToDaemonConnection_, &portNameServerConnectionForAlerter_,
          &portNameServerConnectionForPrefs_, &portNameServerConnectionForStatusItem_,
          &statusToDaemonConnection_}) {
        if (*service && (*service)->isValid()) (*service)->invalidate();
    }
    if (locationChange_) locationChange_->stopWatch();
}

void MachMessenger::alerterIsRunningNotification() {
    alerterRunning_ = true;
}

void MachMessenger::alerterIsClosingNotification() {
    alerterRunning_ = false;
}

void MachMessenger::prefsIsRunningNotification() {
    prefsRunning_ = true;
}

std::shared_ptr<HVServiceLink> MachMessenger::alerterConnection(KeptConnection& kept) {
    if (auto link = kept.current()) return link;
    if (!alerterRunning_) return nullptr;
    bool refused = false;
    std::shared_ptr<HVServiceLink> link = kept.open(&refused);
    // A name owned by someone who may not have the events is not a missing
    // alert application: the real one may own the name next.
    if (!link && !refused) noteAlerterMissing(alerterRunning_);
    return link;
}

std::shared_ptr<HVServiceLink> MachMessenger::paneConnection(KeptConnection& kept) {
    if (auto link = kept.current()) return link;
    if (!prefsRunning_) return nullptr;
    std::shared_ptr<HVServiceLink> link = kept.open();
    // Said once: the pane's next start tells the daemon it runs again.
    if (!link && prefsRunning_.exchange(false)) {
        logMessage("BRSDaemon: Could not establish connection with the pane (%s)\n",
                   kept.serviceName().toUtf8().constData());
    }
    return link;
}

void MachMessenger::notifyAlerterPrefs(const QString& member) {
    hvGuardedCall(
        [&] {
            // No owner check: the notices carry no data, and the alert
            // application of a user just taken off the alert users learns
            // from this one that it must quit.
            if (auto alerter = daemonToAlertPrefsConnection_.openWhateverTheOwner()) {
                alerter->call(member);
            } else {
                noteAlerterMissing(alerterRunning_);
            }
        },
        hvLogDaemonException);
}

void MachMessenger::updateStatusItemState() {
    hvGuardedCall(
        [this] {
            if (auto pane = paneConnection(daemonToPrefsAlerterConnection_)) {
                pane->call(QStringLiteral("updateStatusItemState"));
            }
        },
        hvLogDaemonException);
}

void MachMessenger::clearFirewallLog() {
    log_.truncateFirewallLog();
}

void MachMessenger::clearAppLog() {
    log_.truncateAppLog();
}

QString MachMessenger::getNameServer() const {
    return pnServer_.address();
}

void MachMessenger::processInfoPacket(const brisel_message_entry& entry) {
    if (floodDetector_) floodDetector_->processInfoPacket(&entry);
}

void MachMessenger::sendPacketInfoToAlert(const brisel_message_entry& entry) {
    const int32_t flags = entry.flags;
    hvGuardedCall(
        [&] {
            if (flags & EVT_ALERT) {
                if (auto alerter = alerterConnection(daemonToAlertConnection_)) {
                    // The whole entry, its links cleared, as the receiver's copy.
                    QByteArray data(static_cast<qsizetype>(brisel_message_entry::kSize),
                                    Qt::Uninitialized);
                    encodeRecord(entry, std::span<uint8_t, brisel_message_entry::kSize>(
                                            reinterpret_cast<uint8_t*>(data.data()),
                                            brisel_message_entry::kSize));
                    const uchar isAsk = (flags & EVT_ASK) && !(flags & EVT_RULE_EXPIRED);
                    const uchar isAppAlert = (flags & EVT_APP) != 0;
                    // Remembered before it is sent: the answer may come at once.
                    if (isAsk || isAppAlert) {
                        if (auto owner = alerter->ownerCredentials()) {
                            sentAsks_.remember(owner->uid, entry);
                        }
                    }
                    alerter->call(QStringLiteral("processPacket_isAsk_isAppAlert"), data, isAsk,
                                  isAppAlert);
                }
            }
            std::shared_ptr<HVServiceLink> pane = paneConnection(daemonToPrefsConnection_);
            if (!pane) return;
            if (flags & EVT_RULE_EXPIRED) {
                pane->call(flags & EVT_TCP   ? QStringLiteral("refreshTCPList")
                           : flags & EVT_UDP ? QStringLiteral("refreshUDPList")
                                             : QStringLiteral("refreshICMPList"));
            }
            if (flags & EVT_APPS_CHANGED) pane->call(QStringLiteral("refreshAppListDaemonSecondary"));
        },
        hvLogDaemonException);
}

}  // namespace brs::daemon
