/*
 * Runs the alert application on the main thread. The worker calls present from its own thread, and
 * present blocks it while the matching window runs here through runModalAlert. Answers come back
 * through deliverRule into a first-in, first-out queue, which is drained whenever a daemon
 * connection exists. Two flags gate most steps. frozen_ is set while the login session is away and
 * keeps the services unregistered and the connection off. terminating_ is set once by terminate or
 * shutdown and makes later alerts and sends return at once.
 */
#include "controller.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QTimer>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "alerterservice.h"
#include "alertrules.h"
#include "appwindow.h"
#include "askwindow.h"
#include "brsalerterprotocol_adaptor.h"
#include "brsdaemonprotocol_adaptor.h"
#include "floodwindow.h"
#include "hostlookup.h"
#include "hvcallbackservice.h"
#include "noticewindow.h"
#include "paths.h"
#include "platform/loginsession.h"
#include "platform/userlocale.h"
#include "records/codes.h"
#include "resourcecheck.h"
#include "ruleexpiredwindow.h"
#include "syslogger.h"
#include "users/accounts.h"

namespace brs::alerter {

namespace {

constexpr const char* kPnsService = "BRSDaemonPNSServerForAlerter";
// Each message pairs with the service name at the same index in kAlerterServiceNames, so the two
// arrays must keep the same order.
constexpr std::array<const char*, 3> kRegistrationFailures = {
    "Could not register flood server connection", "Could not register Daemon Prefs server connection",
    "Could not register Daemon server connection"};

// A quit while an alert is up ends its session with this code; no window
// acts on it.
constexpr int kTerminatedCode = -1002;

int64_t wallClockSeconds() {
    return static_cast<int64_t>(std::time(nullptr));
}

// The account of the process's real uid in the root's account database.
std::optional<users::Account> currentAccount() {
    std::optional<users::Account> found;
    const uid_t uid = getuid();
    // The callback returns false once the real uid has matched and true to go on, so found holds
    // the first matching account, or stays empty when none matches.
    users::forEachAccount([&](const users::Account& account) {
        if (account.uid != uid) return true;
        found = account;
        return false;
    });
    return found;
}

// This is an equality, not a mask test. Shift, Control and Alt with Meta also held gives false,
// and so does any two of the three alone.
bool exactlyShiftControlAlt() {
    return QGuiApplication::keyboardModifiers() ==
           (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
}

}  // namespace

// filter_ is declared before queues_ in the class, so it is built before the queues that take it.
// The same order gives the worker queues_ and freezeGate_ already built.
Controller::Controller(QObject* parent)
    : QObject(parent),
      daemon_(std::make_unique<HVDaemonConnection>(HVDaemonConnection::Options{
          QStringLiteral("BRSDaemonServerForAlerter"), &BRSDaemonProtocolAdaptor::staticMetaObject,
          QStringLiteral("alerterIsRunningNotification")})),
      service_(std::make_unique<BRSAlerterService>(*this)),
      queues_(filter_),
      ignoreList_(wallClockSeconds),
      hostLookup_(std::make_unique<HostNameLookup>()) {
    if (auto account = currentAccount()) currentUserName_ = account->name;
    devices_ = getCompleteDeviceArray();
    loadImages();
    daemon_->setConnectedHandler([this] {
        logMessage("Connected to the daemon\n");
        // Answers given while it was unreachable go now, outside the
        // connect procedure that called here.
        QMetaObject::invokeMethod(this, [this] { sendPendingRules(); }, Qt::QueuedConnection);
    });
    daemon_->setKeyRenewedHandler([this](quint32 oldKey, quint32 newKey) { keyRenewed(oldKey, newKey); });
    worker_ = std::make_unique<AlertWorker>(
        queues_, freezeGate_,
        [this](AlertKind kind, const brisel_message_entry& entry) { present(kind, entry); });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive) keepInFront();
    });
}

Controller::~Controller() {
    shutdown();
    unregisterServices();
}

// The static initialiser runs loadInterfaceResources only on the first call in the process, while
// the four images are loaded again for each controller.
void Controller::loadImages() {
    static const bool loaded = (loadInterfaceResources(), true);
    (void)loaded;
    allowImage_ = QImage(QStringLiteral(":/alerter/images/alertallow.png"));
    denyImage_ = QImage(QStringLiteral(":/alerter/images/alertdeny.png"));
    floodOffImage_ = QImage(QStringLiteral(":/alerter/images/floodoffalert.png"));
    floodOnImage_ = QImage(QStringLiteral(":/alerter/images/floodonalert.png"));
}

void Controller::launch() {
    createWindows();
    askWindow_->awakeCalendar();  // restorePreferences, then awakeFromNibFromAPI
}

void Controller::createWindows() {
    if (askWindow_) return;
    askWindow_ = std::make_unique<BRSAskWindow>(*this);
    noticeWindow_ = std::make_unique<BRSNoticeWindow>(*this);
    ruleExpiredWindow_ = std::make_unique<BRSRuleExpiredWindow>(*this);
    appWindow_ = std::make_unique<BRSAppWindow>(*this);
    floodWindow_ = std::make_unique<BRSFloodWindow>(*this);
}

void Controller::restorePreferences() {
    setUse24hr(!timeFormatIs12Hour(userLocaleDefaults().timeFormat));
}

void Controller::awakeFromNibFromAPI() {
    // Only the first call starts anything. Later calls from the calendar's awake handler return
    // here.
    if (started_) return;
    started_ = true;
    // The user's own login session: away drops the services, back
    // registers them again. Without logind it is always active.
    session_ = std::make_unique<HVLoginSession>();
    connect(session_.get(), &HVLoginSession::activeChanged, this, [this](bool active) {
        if (active) {
            userSwitchedUnFreeze();
        } else {
            userSwitchedFreeze();
        }
    });
    if (!session_->isActive()) {
        // Started in a session that is not in front: nothing registers until it is.
        frozen_ = true;
        freezeGate_.freeze();
        daemon_->setPaused(true);
    }
    // Registered one after the other, flood first, all before the daemon
    // hears that the alert application runs.
    if (!frozen_) {
        registerServices();
        ensureDaemonConnection();
    }
    daemon_->startRetryTimer();
    // A modified resource set ends the program before the user check, the ignore list and the
    // worker start, so no alert is ever shown.
    if (!interfaceResourcesUnmodified()) {
        logMessage("The interface resources have been modified\n");
        terminate();
        return;
    }
    updateUsersMain();
    // updateUsersMain may have called terminate, for unreadable settings or an unlisted user. The
    // rest, the worker start included, is then skipped.
    if (terminating_) return;
    updateAutoRespond();
    ignoreList_.load(ignoreListPath());
    ignoreListRead_ = true;
    floodWindow_->prepareIcon(floodOffImage_, floodOnImage_);
    // The worker starts last, once the settings, the ignore list and the flood icon are ready,
    // because from then on it can present alerts.
    worker_->start();
    emit started();
}

// Tries all three services in array order even when one fails, and logs the message of the same
// index for each failure. Returns true only if every one registered.
bool Controller::registerServices() {
    const HVRegistry registry = hvRegistryFromNameServer(QString::fromLatin1(kPnsService),
                                                         daemon_->authorizer());
    servicesRegistry_ = registry.address();
    bool all = true;
    for (std::size_t i = 0; i < services_.size(); ++i) {
        services_[i] = HVService::registerService(
            registry, QString::fromLatin1(kAlerterServiceNames[i]),
            BRSAlerterProtocolAdaptor::staticMetaObject, service_.get(), daemon_->authorizer(),
            HVRetryPolicy::standard(), &HVDaemonCallersOnly::shared());
        if (!services_[i]) {
            logMessage("%s\n", kRegistrationFailures[i]);
            all = false;
        }
    }
    return all;
}

void Controller::unregisterServices() {
    for (auto& service : services_) {
        if (service) service->invalidate();
        service.reset();
    }
}

void Controller::keyRenewed(quint32 oldKey, quint32 newKey) {
    // The services check calls with the key they were registered with, and
    // services that fell back to the session bus are invisible to the
    // daemon: either way they are registered anew before the daemon is told.
    // While the session is away there are none.
    if (frozen_) return;
    const QString daemonRegistry = HVRegistry::daemonRegistry().address();
    // Key 7 renewed as 7, with the services on the daemon registry, changes nothing. Key 7 renewed
    // as 8, or the same key while the services sit on another registry, registers all three again.
    if (oldKey == newKey && servicesRegistry_ == daemonRegistry) return;
    unregisterServices();
    registerServices();
}

// While frozen no connection is tried and false comes back, which also makes sendPendingRules keep
// its queue.
bool Controller::ensureDaemonConnection() {
    if (frozen_) return false;
    return daemon_->connectToDaemon();
}

std::optional<uint8_t> Controller::sendRuleToDaemon(const char* member, const QByteArray& record) {
    std::optional<uint8_t> result;
    auto link = daemon_->link();
    if (!link) return std::nullopt;
    hvGuardedCall(
        [&] {
            result = link->call<uchar>(QString::fromLatin1(member), record, uchar(1), uchar(1));
        },
        [&](const HVChannelException& e) {
            logMessage("Exception %s occurred: %s\n", qPrintable(e.name()), qPrintable(e.reason()));
        });
    return result;
}

void Controller::deliverRule(const char* member, const QByteArray& record, const char* failure) {
    // Rules are appended at the back and drained from the front, so they reach the daemon in the
    // order answered, behind any that still wait.
    pendingRules_.push_back({member, record, failure});
    sendPendingRules();
}

void Controller::sendPendingRules() {
    if (pendingRules_.empty() || terminating_) return;
    if (!ensureDaemonConnection()) {
        logMessage("Daemon not running; %zu answer(s) wait for it\n", pendingRules_.size());
        return;
    }
    // If the connection drops midway the loop ends and the rest wait. With three queued and the
    // link lost after the first, two remain for the next connect.
    while (!pendingRules_.empty() && daemon_->isConnected()) {
        // Each rule is copied and removed before the call, so a refused rule or a call that threw
        // is logged and dropped, not retried.
        const PendingRule rule = pendingRules_.front();
        pendingRules_.pop_front();
        // nullopt compares unequal to 0, so a failed call logs the failure text just as a nonzero
        // result does.
        if (sendRuleToDaemon(rule.member, rule.record) != 0) logMessage("%s", rule.failure);
    }
}

std::string Controller::settingsPath() const {
    return paths::real(paths::kDaemonSettings);
}

std::string Controller::ignoreListPath() const {
    std::optional<users::Account> account = currentAccount();
    const std::string home = account ? account->realHome() : paths::real("/tmp");
    return home + "/" + std::string(paths::kUserPreferencesDir) + "/" +
           std::string(paths::kAlerterPrefsName);
}

// Unreadable settings end the program. Otherwise only the fields present in the file replace
// keepFront_ and the user list, and the previous values stay for the rest.
void Controller::updateUsersMain() {
    std::optional<AlerterSettings> settings = readAlerterSettings(settingsPath(), currentUserName_);
    if (!settings) {
        terminate();
        return;
    }
    if (settings->keepFront) keepFront_ = *settings->keepFront;
    if (settings->alertUsers) authorizedUsers_ = *settings->alertUsers;
    // This runs even when the file has no user list, checking against the list already held. At
    // start-up that list is empty, so the program terminates.
    checkCurrentUser(authorizedUsers_);
}

void Controller::updateAutoRespond() {
    if (std::optional<AlerterSettings> settings = readAlerterSettings(settingsPath(), currentUserName_)) {
        autoRespond_ = settings->autoRespond;
    }
}

void Controller::checkCurrentUser(const std::vector<std::string>& users) {
    if (std::find(users.begin(), users.end(), currentUserName_) == users.end()) terminate();
}

std::string Controller::deviceDescription(const brisel_message_entry& entry) const {
    return matchDevice(entry.interface_name.str().c_str(), entry.unit, devices_);
}

// Once terminating, this returns kTerminatedCode without showing anything. Otherwise the window's
// own event loop runs until a button, the auto-respond timeout or terminate calls done.
int Controller::runModalAlert(QDialog& window) {
    if (terminating_) return kTerminatedCode;
    window.setWindowFlag(Qt::WindowStaysOnTopHint, keepFront_);
    window.show();
    window.raise();
    window.activateWindow();
    QApplication::beep();
    QTimer respondTimer;
    respondTimer.setSingleShot(true);
    // With auto-respond on and a time of 5, the window ends with kAborted after 5 seconds unless a
    // button ended it first. Each window maps kAborted its own way.
    if (autoRespond_.on) {
        connect(&respondTimer, &QTimer::timeout, &window, [&window] { window.done(code::kAborted); });
        respondTimer.start(std::chrono::seconds(autoRespond_.time));
    }
    // These two let keepInFront and terminate reach the open window. runningWindow_ is a QPointer,
    // so it reads null if the window is deleted.
    isRunningAlert_ = true;
    runningWindow_ = &window;
    const int result = window.exec();
    isRunningAlert_ = false;
    runningWindow_ = nullptr;
    hostLookup_->forgetField();
    respondTimer.stop();
    window.hide();
    return terminating_ ? kTerminatedCode : result;
}

void Controller::stopWithFlushCheck(QDialog& window, int code) {
    if (exactlyShiftControlAlt()) queues_.flushAllQueues();
    window.done(code);
}

void Controller::keepInFront() {
    if (!isRunningAlert_ || !keepFront_ || !runningWindow_) return;
    // Holding exactly Shift, Control and Alt lets the user move away from a kept-in-front alert.
    if (exactlyShiftControlAlt()) return;
    runningWindow_->raise();
    runningWindow_->activateWindow();
}

void Controller::present(AlertKind kind, const brisel_message_entry& entry) {
    // A stopping worker gets no alert. Otherwise BlockingQueuedConnection holds the worker thread
    // until the window on the main thread has finished, and entry is copied into the lambda.
    if (worker_->stopping()) return;
    QMetaObject::invokeMethod(
        this,
        [this, kind, entry] {
            if (terminating_) return;
            switch (kind) {
                case AlertKind::Ask:
                case AlertKind::Notice: runGeneralAlert(entry); break;
                case AlertKind::App: runAppAlert(entry); break;
                case AlertKind::Flood: runFloodAlert(entry); break;
                case AlertKind::Scan: runScanAlert(entry); break;
            }
        },
        Qt::BlockingQueuedConnection);
}

void Controller::runGeneralAlert(const brisel_message_entry& entry) {
    // Rule-expired is checked first, so an entry carrying both flags shows the rule-expired
    // window.
    if (entry.flags & EVT_RULE_EXPIRED) {
        ruleExpiredWindow_->runRuleExpiredAlert(entry);
    } else if (entry.flags & EVT_ASK) {
        askWindow_->runAskAlert(entry);
    } else {
        noticeWindow_->runNoticeAlert(entry);
    }
}

void Controller::runAppAlert(const brisel_message_entry& entry) {
    appWindow_->runAppAlert(entry);
}

void Controller::runFloodAlert(const brisel_message_entry& entry) {
    floodWindow_->runFloodAlert(entry, false);
}

void Controller::runScanAlert(const brisel_message_entry& entry) {
    floodWindow_->runFloodAlert(entry, true);
}

void Controller::userSwitchedFreeze() {
    if (frozen_ || terminating_) return;
    frozen_ = true;
    freezeGate_.freeze();
    daemon_->setPaused(true);
    unregisterServices();
    daemon_->disconnectFromDaemon(QStringLiteral("alerterIsClosingNotification"));
}

void Controller::userSwitchedUnFreeze() {
    if (!frozen_ || terminating_) return;
    // The driver may have restarted with a new key while the session was
    // away: the services are registered, and the daemon told, with the key
    // it has now.
    daemon_->renewKey();
    registerServices();
    // frozen_ must be cleared before ensureDaemonConnection, which refuses to connect while it is
    // set.
    frozen_ = false;
    freezeGate_.unfreeze();
    daemon_->setPaused(false);
    updateUsersMain();
    if (terminating_) return;
    ensureDaemonConnection();
}

void Controller::terminate() {
    if (terminating_) return;
    // This connects first because sendPendingRules returns at once without a connection, and also
    // once terminating_ is set below.
    if (!frozen_) ensureDaemonConnection();
    sendPendingRules();
    if (!pendingRules_.empty()) {
        logMessage("%zu answer(s) could not be sent to the daemon\n", pendingRules_.size());
    }
    daemon_->disconnectFromDaemon(QStringLiteral("alerterIsClosingNotification"));
    terminating_ = true;
    daemon_->setPaused(true);
    // A quit before the stored list was read must not replace it.
    if (ignoreListRead_) ignoreList_.save(ignoreListPath());
    queues_.flushAllQueues();
    // An alert on screen is closed, and runModalAlert returns kTerminatedCode for it.
    if (runningWindow_) runningWindow_->done(kTerminatedCode);
    // The quit is queued, so the current call, possibly inside an alert's exec, unwinds before the
    // loop quits.
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

void Controller::shutdown() {
    if (!worker_) return;
    terminating_ = true;
    // The worker may be waiting for the main thread: serve it until it ends.
    std::atomic<bool> done{false};
    // worker_->stop runs on a helper thread because it may wait for a blocking queued alert call,
    // which only this thread's event processing can serve.
    std::thread stopper([&] {
        worker_->stop();
        done = true;
    });
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    stopper.join();
    worker_.reset();
}

}  // namespace brs::alerter
