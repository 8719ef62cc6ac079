// Creation and start of the pane, the daemon connection and the main-thread
// messages.
#include "brsprefscontroller.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtGui/QUndoStack>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>

#include "brsconfigreport.h"
#include "brsdaemonprotocol_adaptor.h"
#include "brsundocommand.h"
#include "brsprefsalerts.h"
#include "brsprefslisteners.h"
#include "brsprefspref.h"
#include "brsprefsresources.h"
#include "brsprefsviews.h"
#include "brssetupassistant.h"
#include "brsupdatecheck.h"
#include "paths.h"
#include "platform/authorization.h"
#include "platform/locations.h"
#include "platform/loginsession.h"
#include "platform/systemversion.h"
#include "platform/userlocale.h"
#include "syslogger.h"
#include "ui_brsadvancedview.h"
#include "ui_brslockbuttonview.h"
#include "ui_brsmainview.h"
#include "users/accounts.h"

std::atomic<bool> BRSPrefsController::freezeThreads_{false};

BRSPrefsController::BRSPrefsController(BRSPrefsPref& window, BRSPrefsOptions options)
    : window_(window),
      options_(options),
      authorizer_(hvAuthorizerFromDriver()),
      authority_(std::make_unique<HVAuthorization>()) {
    createState();
    installPanels();
}

BRSPrefsController::~BRSPrefsController() {
    // The lock control belongs to its container; it only stops reporting here.
    if (HVAuthorizationView* view = authorizationView()) view->setDelegate(nullptr);
    listeners_.reset();
}

void BRSPrefsController::createState() {
    mainwin_ = nullptr;
    timeFormats_ = timeFormatsFromLocale(brs::userLocaleDefaults().timeFormat);
    // Fast user switching (10.3 and later): the call-back names leave the
    // bus while the session is away.
    if (brs::isPantherOrLater()) {
        loginSession_ = std::make_unique<HVLoginSession>();
        connect(loginSession_.get(), &HVLoginSession::activeChanged, this,
                &BRSPrefsController::sessionActiveChanged);
    }
    prefsToDaemonConnection_ =
        std::make_unique<HVDaemonClient>(QStringLiteral("BRSDaemonServerForPrefs"),
                                         BRSDaemonProtocolAdaptor::staticMetaObject, authorizer_);
    prefsToDaemonConnection_->setFailureHandler(
        [this](const HVChannelException& e) { showDaemonException(e); });
    prefsToDaemonConnection_->setAwaitOneWayAnswers(true);
    connect(authority_.get(), &HVAuthorization::finished, this,
            &BRSPrefsController::authorizationFinished);

    // The call-back names exist before the controller is finished.
    listeners_ = std::make_unique<BRSPrefsListeners>(this, authorizer_, options_.registration);
    registerListeners();

    devices_ = brs::getCompleteDeviceArray();
    resourcePath_ = brsPrefsResourcePath();
    tcpActions_ = {BRSLocalized("Allow"), BRSLocalized("Deny"), BRSLocalized("Ask")};
    otherActions_ = {BRSLocalized("Allow"), BRSLocalized("Deny")};
    const std::pair<QPixmap*, const char*> images[] = {
        {&allowImage, "allow"},           {&allowStateImage, "allowstate"},
        {&askImage, "ask"},               {&denyImage, "deny"},
        {&inImage, "in"},                 {&outImage, "out"},
        {&alertImage, "alert"},           {&logImage, "log"},
        {&cautionImage, "cautionalert"},  {&infoImage, "infoalert"},
        {&criticalImage, "criticalalert"}, {&closeImage, "Close"}};
    for (const auto& [image, name] : images) *image = loadImage(name);
    lockImage = loadImage("lock").scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    unlockImage = loadImage("unlock").scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation);

    alerterPath_ = brsAlerterPath();
    if (auto account = brs::users::currentAccount()) userName_ = account->name;
    brs::users::getListOfSystemUsers(systemUsers_, userNamesAndIDs_);
    portInfoDict_ = brsReadResourceDictionary(resourcePath_, kBRSPortInfoResource);
    icmpTypes_ = brsReadResourceDictionary(resourcePath_, kBRSIcmpTypesResource);
    preferencesPath_ = panePreferencesPath();

    // The controls of this controller.
    const auto& main = window_.mainView()->ui();
    connect(main.mainViewStatusButton, &QComboBox::activated, this,
            &BRSPrefsController::mainViewStatusButtonAction);
    connect(window_.lockButtonView()->ui().mainViewAuthButton, &QAbstractButton::clicked, this,
            &BRSPrefsController::mainViewAuthButtonAction);
    const auto& advanced = window_.advancedView()->ui();
    connect(advanced.advancedAboutAboutButton, &QAbstractButton::clicked, this,
            &BRSPrefsController::advancedAboutAboutAction);
    connect(advanced.aboutUninstallButton, &QAbstractButton::clicked, this,
            &BRSPrefsController::aboutUninstallAction);
    connect(advanced.aboutSendFeedbackButton, &QAbstractButton::clicked, this,
            &BRSPrefsController::aboutSendFeedbackAction);
    // Without a support address there is no support button.
    advanced.aboutSendFeedbackButton->setVisible(!brsSupportAddress().isEmpty());
    // The about panel's update check and report, and the setup assistant.
    new BRSUpdateCheck(*this, options_.updateAddress, options_.downloadAddress,
                       options_.updateTimeout);
    new BRSConfigReport(*this);
    new BRSPrefsSetup(*this);
}

QPixmap BRSPrefsController::loadImage(const char* name) const {
    return brsLoadResourceImage(resourcePath_, name);
}

HVAuthorizationView* BRSPrefsController::authorizationView() const {
    return pantherAuthView_.isNull() ? nullptr : pantherAuthViewInterface_;
}

void BRSPrefsController::awakeFromNibFromAPI() {
    if (started_) return;
    started_ = true;
    loadAuthorizationControl();
    mainwin_ = window_.window();

    // The daemon, or an inert pane.
    if (!prefsToDaemonConnection_->connect()) {
        brs::logMessage("Daemon is not running");
        makeInert();
        return;
    }
    isAuthorized_ = true;
    deauthorizeButtons();  // the pane always starts locked

    prefsToDaemonConnection_->send(QStringLiteral("prefsIsRunningNotification"));
    auto remembered = prefsToDaemonConnection_->call<uchar>(QStringLiteral("isAuthorizedUser"),
                                                            QString::fromStdString(userName_));
    isAuthorized_ = remembered.value_or(0) != 0;

    const QString version = brsBundleVersion();
    window_.mainView()->ui().appVersionField->setText(version);
    window_.advancedView()->ui().advancedAboutVersionField->setText(version);

    auto location = prefsToDaemonConnection_->call<QString>(QStringLiteral("getCurrentLocation"));
    if (location) {
        window_.mainView()->ui().advancedRuleLocationField->setText(*location);
        emit locationChanged(*location);
    }
    refreshEverythingFromDaemon();
    emit createServiceMenusRequested();

    if (isAuthorized_) {
        isAuthorized_ = false;
        authorizeButtons();  // the daemon remembers this user: open without asking
    }
    // The lock control is made closed and reports nothing at start-up: the
    // start-up locking above, and the opening for a remembered user, are
    // never told to the daemon.
}

void BRSPrefsController::makeInert() {
    inert_ = true;
    throwDaemonNotRunningAlert(criticalImage, mainwin_);
    window_.mainView()->ui().mainViewStatusButton->setEnabled(false);
    // The lock goes; the pane must be reopened once the daemon runs.
    const auto children = window_.mainView()->ui().mainAuthView->findChildren<QWidget*>(
        QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) child->hide();
}

void BRSPrefsController::showDaemonException(const HVChannelException& e) {
    if (hvIsRefusal(e)) {
        showRefusal(e);
        return;
    }
    brs::logMessage("BRSPrefs: Exception %s occurred: %s", qPrintable(e.name()),
                    qPrintable(e.reason()));
    throwDaemonExceptionAlert(criticalImage, mainwin_, e.name(), e.reason());
}

void BRSPrefsController::showRefusal(const HVChannelException& e) {
    brs::logMessage("BRSPrefs: The daemon refused a change: %s", qPrintable(e.reason()));
    throwNotAllowedAlert(cautionImage, mainwin_);
    // The controls the person changed show what they asked for, not what
    // the driver has: everything is read again once the action that made
    // the call has returned.
    QMetaObject::invokeMethod(this, &BRSPrefsController::refreshEverythingFromDaemon,
                              Qt::QueuedConnection);
}

// ---- Main-thread messages ----

void BRSPrefsController::updateFirewallStatus() {
    auto policy = prefsToDaemonConnection_->call<int>(QStringLiteral("getFirewallActivePolicy"));
    if (!policy) return;
    QComboBox* button = window_.mainView()->ui().mainViewStatusButton;
    button->setCurrentIndex(*policy == 0 ? 0 : 1);
    emit firewallStatusChanged(*policy);
}

void BRSPrefsController::refreshAppTable() { emit refreshAppTableRequested(); }

void BRSPrefsController::refreshAppTableFromDaemon() {
    appTableNeedsRefresh_ = true;
    refreshAppTable();
}

void BRSPrefsController::updateLocation() {
    std::optional<std::string> name = brs::platform::getNameOfCurrentLocation();
    const QString location = QString::fromStdString(name.value_or(std::string()));
    window_.mainView()->ui().advancedRuleLocationField->setText(location);
    emit locationChanged(location);
    refreshTCPTable();
    refreshUDPTable();
    refreshICMPTable();
    refreshAppTable();
    updatePolicies();
    // The change can arrive while an undo or redo shows an alert.
    BRSUndoStepRunning::whenNoStepRuns(this, [this] { mainTabUndoStack_->clear(); });
}

void BRSPrefsController::refreshEverythingFromDaemon() {
    emit updateAlertsInfoRequested();
    updateFirewallStatus();
    updatePolicies();
    refreshICMPTable();
    refreshUDPTable();
    refreshTCPTable();
    refreshAppTable();
}

void BRSPrefsController::updatePolicies() {
    updateFirewallStatus();  // the firewall pop-up is one of the policies shown
    emit updatePoliciesRequested();
}
void BRSPrefsController::refreshICMPTable() { emit refreshICMPTableRequested(); }
void BRSPrefsController::refreshUDPTable() { emit refreshUDPTableRequested(); }
void BRSPrefsController::refreshTCPTable() { emit refreshTCPTableRequested(); }
void BRSPrefsController::updateStatusItemStateMain() { emit updateStatusItemStateRequested(); }
void BRSPrefsController::setLogReadStatus(uchar status) { emit logReadStatusChanged(status); }
void BRSPrefsController::throwLogError() { emit logErrorRequested(); }
void BRSPrefsController::flushLogFileAction() { emit flushLogFileRequested(); }
void BRSPrefsController::updateAvailable(uchar available) {
    emit updateAvailableReceived(available);
}
void BRSPrefsController::enabledFirewallLogButtons() { emit firewallLogButtonsRequested(); }
void BRSPrefsController::enabledAppLogButtons() { emit appLogButtonsRequested(); }
void BRSPrefsController::updateLogsAndEnabledButtons(uchar flag) {
    emit logsAndButtonsUpdateRequested(flag);
}

// ---- User switching ----

void BRSPrefsController::registerListeners() {
    if (!listeners_->registerAll())
        brs::logMessage("BRSPrefs: the daemon cannot call the pane back (names not registered)");
}

void BRSPrefsController::sessionActiveChanged(bool active) {
    // Freezing and unfreezing serve the main thread's events while the names
    // leave the bus; a switch arriving then waits until the one under way
    // has finished, and the pane ends in the session's latest state.
    sessionActive_ = active;
    if (switchingSession_) return;
    switchingSession_ = true;
    while (frozen_ == sessionActive_) {
        if (sessionActive_) {
            userSwitchedUnFreeze();
        } else {
            userSwitchedFreeze();
        }
    }
    switchingSession_ = false;
}

void BRSPrefsController::userSwitchedFreeze() {
    if (frozen_) return;
    frozen_ = true;
    freezeThreads_ = true;
    listeners_->dropAll();
    prefsToDaemonConnection_->drop();
}

void BRSPrefsController::userSwitchedUnFreeze() {
    if (!frozen_) return;
    emit logsReopenRequested();
    freezeThreads_ = false;
    frozen_ = false;
    // The names are back before the daemon hears the pane runs.
    registerListeners();
    if (inert_ || !prefsToDaemonConnection_->connect()) return;
    prefsToDaemonConnection_->send(QStringLiteral("prefsIsRunningNotification"));
    refreshEverythingFromDaemon();
}
