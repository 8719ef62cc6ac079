#include "hvdaemonconnection.h"

#include <QtCore/QObject>
#include <QtCore/QTimer>

#include "hvdaemonclient.h"
#include "hvregistry.h"
#include "syslogger.h"

HVDaemonConnection::HVDaemonConnection(Options options)
    : options_(std::move(options)),
      key_(readKey()),
      authorizer_(std::make_unique<HVDaemonAuthorizer>(key_)),
      context_(std::make_unique<QObject>()) {}

HVDaemonConnection::~HVDaemonConnection() {
    if (link_) link_->invalidate();
}

quint32 HVDaemonConnection::readKey() { return hvReadDriverKey(); }

void HVDaemonConnection::setKeyRenewedHandler(std::function<void(quint32, quint32)> handler) {
    keyRenewed_ = std::move(handler);
}

void HVDaemonConnection::setConnectedHandler(std::function<void()> handler) {
    connected_ = std::move(handler);
}

void HVDaemonConnection::attach(std::shared_ptr<HVServiceLink> link) {
    // The death notice arrives on the channel layer's watcher thread; the
    // connection is dropped on the owner's thread, where it is used.
    QObject* context = context_.get();
    HVServiceLink* raw = link.get();
    link->setDeathHandler([this, context, raw] {
        QMetaObject::invokeMethod(
            context,
            [this, raw] {
                if (link_.get() == raw) link_.reset();
            },
            Qt::QueuedConnection);
    });
    link_ = std::move(link);
}

bool HVDaemonConnection::connectToDaemon() {
    if (link_ && link_->isValid()) return true;
    link_.reset();
    // Only a registered service is worth a new key and a connection. The
    // key is read anew on every connection: the driver may have restarted
    // with a new one while the program was away or the daemon gone.
    auto probe = HVServiceLink::lookup(HVRegistry::daemonRegistry(), options_.serviceName,
                                       *options_.protocol, *authorizer_);
    if (!probe) return false;
    probe->invalidate();
    renewKey();
    auto link = HVServiceLink::lookup(HVRegistry::daemonRegistry(), options_.serviceName,
                                      *options_.protocol, *authorizer_);
    if (!link) return false;
    // The announcement asks for the daemon's answer: refused (a key the
    // driver no longer has, or an account the daemon does not admit), the
    // daemon would never call this program, so the connection is given up,
    // said so, and tried again with the key read anew at the next tick.
    const bool announced =
        options_.announcement.isEmpty() ||
        hvGuardedCall(
            [&] {
                link->invoke(options_.announcement, {}, HVServiceLink::Delivery::AwaitAnswer);
            },
            [&](const HVChannelException& e) {
                brs::logMessage("%s refused %s (%s: %s); trying again\n",
                                qPrintable(options_.serviceName), qPrintable(options_.announcement),
                                qPrintable(e.name()), qPrintable(e.reason()));
            });
    if (!announced) {
        link->invalidate();
        return false;
    }
    attach(std::move(link));
    if (connected_) connected_();
    return true;
}

void HVDaemonConnection::renewKey() {
    const quint32 oldKey = key_;
    key_ = readKey();
    authorizer_ = std::make_unique<HVDaemonAuthorizer>(key_);
    if (keyRenewed_) keyRenewed_(oldKey, key_);
}

void HVDaemonConnection::startRetryTimer() {
    if (timer_) return;
    timer_ = new QTimer(context_.get());
    timer_->setInterval(static_cast<int>(options_.retryInterval.count()));
    QObject::connect(timer_, &QTimer::timeout, context_.get(), [this] { checkDaemonConnection(); });
    timer_->start();
}

void HVDaemonConnection::checkDaemonConnection() {
    if (paused_) return;
    connectToDaemon();
}

void HVDaemonConnection::disconnectFromDaemon(const QString& farewell) {
    if (!link_) return;
    if (!farewell.isEmpty()) {
        hvGuardedCall([&] { link_->call(farewell); }, [](const HVChannelException&) {});
    }
    link_->invalidate();
    link_.reset();
}
