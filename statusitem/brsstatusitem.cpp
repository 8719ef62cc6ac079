#include "brsstatusitem.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QCursor>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QSystemTrayIcon>

#include "apps/bundlelaunch.h"
#include "brsdaemonpnsprotocol_adaptor.h"
#include "brsdaemonstatusprotocol_adaptor.h"
#include "brsstatusiteminprotocol_adaptor.h"
#include "hvcallbackservice.h"
#include "hvdaemonconnection.h"
#include "hvservice.h"
#include "hvservicelink.h"
#include "localizable.h"
#include "paths.h"
#include "platform/loginsession.h"
#include "platform/systemversion.h"
#include "syslogger.h"
#include "users/accounts.h"

namespace {

constexpr const char* kPnsService = "BRSDaemonPNSServerForStatusItem";
constexpr const char* kDaemonService = "BRSDaemonServerForStatusItem";
constexpr const char* kCallbackService = "BRSStatusItemServerForDaemonPrefs";

QString localized(const char* english) { return brs::localizedText(english); }

void logProxyFailure(const HVChannelException& e) {
    QApplication::beep();
    brs::logMessage("BRSStatusItem: Proxy failure, %s\n", qPrintable(e.reason()));
}

}  // namespace

void BRSStatusItemService::updateStatusDisplayState() {
    QMetaObject::invokeMethod(&item_, "updateStatusDisplayState", Qt::QueuedConnection);
}

BRSStatusItem::BRSStatusItem(Options options)
    : options_(options), service_(std::make_unique<BRSStatusItemService>(*this)) {
    if (auto account = brs::users::currentAccount()) userName_ = account->name;
}

BRSStatusItem::~BRSStatusItem() { closeConnections(); }

bool BRSStatusItem::isConnected() const {
    return statusToDaemonConnection_ && statusToDaemonConnection_->isConnected();
}

bool BRSStatusItem::isRegistered() const { return daemonToStatusConnection_ != nullptr; }

bool BRSStatusItem::initWithBundle(const QString& bundlePath) {
    // The key is read here (0 after a logged failure to open the device).
    statusToDaemonConnection_ = std::make_unique<HVDaemonConnection>(HVDaemonConnection::Options{
        QString::fromLatin1(kDaemonService), &BRSDaemonStatusProtocolAdaptor::staticMetaObject,
        QString(), options_.retryInterval});
    statusToDaemonConnection_->setKeyRenewedHandler(
        [this](quint32 oldKey, quint32 newKey) { keyRenewed(oldKey, newKey); });
    if (!startConnections()) return false;
    const QString resources = bundlePath + QStringLiteral("/Contents/Resources/");
    statusOnImage_ = QIcon(resources + QStringLiteral("brsstatuson.png"));
    statusOffImage_ = QIcon(resources + QStringLiteral("brsstatusoff.png"));
    createStatusMenu();
    // A daemon that went away is looked for again; once it is back the
    // display shows its state (the status item never stays disconnected).
    statusToDaemonConnection_->setConnectedHandler([this] { reconnected(); });
    statusToDaemonConnection_->startRetryTimer();
    if (brs::isPantherOrLater()) {
        session_ = std::make_unique<HVLoginSession>();
        connect(session_.get(), &HVLoginSession::activeChanged, this, [this](bool active) {
            if (active) {
                userSwitchedUnFreeze();
            } else {
                userSwitchedFreeze();
            }
        });
    }
    started_ = true;
    return true;
}

// ---- Connections ----

bool BRSStatusItem::startConnections() {
    if (!registerService()) return false;
    if (!statusToDaemonConnection_->connectToDaemon()) {
        brs::logMessage("BRSStatusItem: Failed to connect to daemon\n");
        closeConnections();
        return false;
    }
    // Its name was on the bus for a moment: the pane, which may have seen
    // it, learns that it went.
    if (!checkStatusUser()) {
        withdraw();
        return false;
    }
    return true;
}

bool BRSStatusItem::registerService() {
    // The daemon's registry comes from its name-server service; without it
    // there is no daemon to serve.
    auto pns = HVServiceLink::lookup(HVRegistry::daemonRegistry(), QString::fromLatin1(kPnsService),
                                     BRSDaemonPNSProtocolAdaptor::staticMetaObject,
                                     statusToDaemonConnection_->authorizer());
    if (!pns) {
        brs::logMessage("BRSStatusItem: Failed to connect to daemon\n");
        return false;
    }
    QString address;
    hvGuardedCall([&] { address = pns->call<QString>(QStringLiteral("getNameServer")); },
                  logProxyFailure);
    pns->invalidate();
    if (!address.isEmpty()) {
        daemonToStatusConnection_ = HVService::registerService(
            HVRegistry::atAddress(address), QString::fromLatin1(kCallbackService),
            BRSStatusItemInProtocolAdaptor::staticMetaObject, service_.get(),
            statusToDaemonConnection_->authorizer(), HVRetryPolicy::single(),
            &HVDaemonCallersOnly::shared());
    }
    if (!daemonToStatusConnection_) {
        brs::logMessage("BRSStatusItem: Failed to start server 1\n");
        return false;
    }
    return true;
}

bool BRSStatusItem::checkStatusUser() {
    auto link = statusToDaemonConnection_->link();
    if (!link) return false;
    uchar answer = 0;
    hvGuardedCall(
        [&] {
            answer = link->call<uchar>(QStringLiteral("checkStatusUser"),
                                       QString::fromStdString(userName_));
        },
        logProxyFailure);
    return answer != 0;
}

void BRSStatusItem::closeConnections() {
    if (statusToDaemonConnection_) statusToDaemonConnection_->disconnectFromDaemon(QString());
    if (daemonToStatusConnection_) daemonToStatusConnection_->invalidate();
    daemonToStatusConnection_.reset();
}

void BRSStatusItem::keyRenewed(quint32 oldKey, quint32 newKey) {
    // The call-back service checks calls with the key it was registered
    // with: a new key means a new registration.
    if (oldKey == newKey || !daemonToStatusConnection_) return;
    daemonToStatusConnection_->invalidate();
    daemonToStatusConnection_.reset();
    registerService();
}

void BRSStatusItem::reconnected() {
    if (!started_) return;
    // A failed start after a switch back left no call-back service.
    if (!daemonToStatusConnection_ && !registerService()) return;
    // The daemon may have been restarted with other settings.
    if (!checkStatusUser()) {
        brs::logMessage("BRSStatusItem: no longer a status user\n");
        withdraw();
        QCoreApplication::quit();
        return;
    }
    updateStatusDisplayState();
}

void BRSStatusItem::notifyPrefsOfState() {
    auto link = statusToDaemonConnection_ ? statusToDaemonConnection_->link() : nullptr;
    if (!link) {
        brs::logMessage("BRSStatusItem: not connected to the daemon; the pane is not told\n");
        return;
    }
    // With the daemon's answer awaited: a one-way message sent just before
    // the program ends and its connection closes may never leave it.
    hvGuardedCall(
        [&] {
            link->invoke(QStringLiteral("updateStatusItemState"), {}, HVServiceLink::Delivery::AwaitAnswer);
        },
        logProxyFailure);
}

void BRSStatusItem::willUnload() {
    session_.reset();
    withdraw();
}

void BRSStatusItem::withdraw() {
    // The name goes before the daemon is told, so the configuration window,
    // which the daemon tells in turn, finds the status item gone.
    if (daemonToStatusConnection_) daemonToStatusConnection_->invalidate();
    daemonToStatusConnection_.reset();
    notifyPrefsOfState();
    closeConnections();
}

// ---- Menu and display ----

void BRSStatusItem::createStatusMenu() {
    if (statusMenu_) return;
    statusMenu_ = std::make_unique<QMenu>();
    statusMenu_->setObjectName(QStringLiteral("statusMenu"));
    statusMenu_->setAccessibleName(QStringLiteral("Brisel X 2"));
    statusMenuItem_ = statusMenu_->addAction(QStringLiteral("<status>"));
    statusMenuItem_->setObjectName(QStringLiteral("statusMenuItem"));
    connect(statusMenuItem_, &QAction::triggered, this, &BRSStatusItem::statusMenuItemAction);
    statusMenu_->addSeparator();
    openMenuItem_ = statusMenu_->addAction(localized("Open Brisel X 2"));
    openMenuItem_->setObjectName(QStringLiteral("statusMenuOpenItem"));
    connect(openMenuItem_, &QAction::triggered, this, &BRSStatusItem::statusMenuItemOpenAction);
    tray_ = new QSystemTrayIcon(this);
    tray_->setObjectName(QStringLiteral("statusView"));
    tray_->setToolTip(QStringLiteral("Brisel X 2"));
    tray_->setContextMenu(statusMenu_.get());
    // A plain click opens the menu too, as a menu-bar item's does.
    connect(tray_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason why) {
                if (why == QSystemTrayIcon::Trigger) statusMenu_->popup(QCursor::pos());
            });
    updateStatusDisplayState();
    showTrayWhenAvailable();
}

void BRSStatusItem::showTrayWhenAvailable() {
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        tray_->show();
        return;
    }
    if (trayWatch_ != nullptr) return;
    brs::logMessage("BRSStatusItem: No system tray; waiting for one\n");
    trayWatch_ = new QTimer(this);
    trayWatch_->setInterval(static_cast<int>(options_.retryInterval.count()));
    connect(trayWatch_, &QTimer::timeout, this, [this] {
        if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
        trayWatch_->stop();
        tray_->show();
    });
    trayWatch_->start();
}

void BRSStatusItem::showState(int activePolicy) {
    const bool filtering = activePolicy == 0;
    if (tray_ != nullptr) tray_->setIcon(filtering ? statusOnImage_ : statusOffImage_);
    if (statusMenuItem_ != nullptr) {
        statusMenuItem_->setText(filtering ? localized("Set To Inactive")
                                           : localized("Set To Active"));
    }
}

void BRSStatusItem::updateStatusDisplayState() {
    auto link = statusToDaemonConnection_ ? statusToDaemonConnection_->link() : nullptr;
    if (!link || frozen_) return;
    hvGuardedCall([&] { showState(link->call<int>(QStringLiteral("getFirewallActivePolicy"))); },
                  logProxyFailure);
}

void BRSStatusItem::statusMenuItemAction() {
    auto link = statusToDaemonConnection_ ? statusToDaemonConnection_->link() : nullptr;
    if (!link || frozen_) return;
    const bool activate = statusMenuItem_->text() == localized("Set To Active");
    // The display shows what the daemon then reports, never the state
    // asked for: a switch the daemon refused leaves the display as it was.
    hvGuardedCall(
        [&] {
            link->call(QStringLiteral("setFirewallActivePolicyAlerter"), activate ? 0 : 1);
            showState(link->call<int>(QStringLiteral("getFirewallActivePolicy")));
        },
        logProxyFailure);
}

void BRSStatusItem::statusMenuItemOpenAction() {
    if (!hvLaunchBundle(QString::fromStdString(brs::paths::real(brs::paths::kPrefPane)))) {
        QApplication::beep();
        brs::logMessage("BRSStatusItem: Could not open System Preferences\n");
    }
}

// ---- Fast user switching ----

void BRSStatusItem::userSwitchedFreeze() {
    if (frozen_) return;
    frozen_ = true;
    statusToDaemonConnection_->setPaused(true);
    closeConnections();
}

void BRSStatusItem::userSwitchedUnFreeze() {
    if (!frozen_) return;
    frozen_ = false;
    // The retry timer runs again whatever happens next: a daemon not
    // reachable now is looked for every few seconds until it is.
    statusToDaemonConnection_->setPaused(false);
    if (!startConnections()) {
        brs::logMessage("BRSStatusItem: failed to restart connections\n");
        return;
    }
    updateStatusDisplayState();
}
