#include "hvservice.h"

#include <QtCore/QAtomicInteger>
#include <QtCore/QThread>
#include <QtDBus/QDBusConnectionInterface>

#include <thread>

#include "hvprotocolchecker.h"
#include "syslogger.h"

namespace {

QString uniqueConnectionName(const QString& serviceName) {
    static QAtomicInteger<quint32> counter;
    return QStringLiteral("hv-service %1 #%2").arg(serviceName).arg(counter.fetchAndAddRelaxed(1));
}

bool tryOwnName(const QDBusConnection& connection, const QString& busName) {
    auto reply = connection.interface()->registerService(
        busName, QDBusConnectionInterface::DontQueueService,
        QDBusConnectionInterface::DontAllowReplacement);
    return reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
}

// A bus that cannot be reached yet (still starting, restarting) gets the
// same tries as a name that is taken.
QDBusConnection connectWithRetries(const HVRegistry& registry, const QString& connectionName,
                                   HVRetryPolicy policy) {
    for (int attempt = 1;; ++attempt) {
        QDBusConnection connection = registry.connectPrivately(connectionName);
        if (connection.isConnected()) return connection;
        QDBusConnection::disconnectFromBus(connectionName);
        if (attempt >= policy.tries) return connection;
        std::this_thread::sleep_for(policy.pause);
    }
}

}  // namespace

QString hvBusName(const QString& serviceName) {
    return QStringLiteral("com.halvorn.") + serviceName;
}

HVService::HVService(QString serviceName, QString connectionName)
    : serviceName_(std::move(serviceName)), connectionName_(std::move(connectionName)) {}

std::unique_ptr<HVService> HVService::registerService(const HVRegistry& registry,
                                                      const QString& serviceName,
                                                      const QMetaObject& protocol, QObject* target,
                                                      const HVDaemonAuthorizer& authorizer,
                                                      HVRetryPolicy policy,
                                                      HVAccessPolicy* access) {
    std::unique_ptr<HVService> service(new HVService(serviceName, uniqueConnectionName(serviceName)));
    service->checker_ =
        std::make_unique<HVProtocolChecker>(protocol, target, authorizer, serviceName, access);
    QString missing;
    if (!service->checker_->bindTarget(&missing)) {
        brs::logMessage("Could not register %s: its target lacks %s\n", qPrintable(serviceName),
                        qPrintable(missing));
        return nullptr;
    }
    QDBusConnection connection = connectWithRetries(registry, service->connectionName_, policy);
    if (!connection.isConnected()) return nullptr;

    service->thread_ = std::make_unique<QThread>();
    service->thread_->setObjectName(serviceName);
    service->checker_->moveToThread(service->thread_.get());
    service->thread_->start();
    service->valid_ = true;  // from here on invalidate() undoes what follows
    if (!service->checker_->watchCallers(connection) ||
        !connection.registerVirtualObject(QStringLiteral("/"), service->checker_.get(),
                                          QDBusConnection::SingleNode) ||
        !service->requestName(registry, policy)) {
        return nullptr;  // the destructor releases the connection and the thread
    }
    return service;
}

bool HVService::requestName(const HVRegistry& registry, HVRetryPolicy policy) {
    QDBusConnection connection(connectionName_);
    const QString busName = hvBusName(serviceName_);
    for (int attempt = 1; attempt <= policy.tries; ++attempt) {
        if (tryOwnName(connection, busName)) return true;
        if (attempt < policy.tries) std::this_thread::sleep_for(policy.pause);
    }
    brs::logMessage("Could not register %s on %s after %d tries\n", qPrintable(busName),
                    qPrintable(registry.address()), policy.tries);
    return false;
}

void HVService::invalidate() {
    if (!valid_.exchange(false)) return;
    {
        // Nothing may reach this connection once it is let go: Qt's
        // connection thread takes a new reference for each message it
        // delivers, and one taken after the last is dropped deletes the
        // connection twice. So the object and the signal watch end first.
        QDBusConnection connection(connectionName_);
        connection.unregisterObject(QStringLiteral("/"));
        checker_->unwatchCallers(connection);
    }
    // Ending the connection drops the name; a caller's kept link sees it die.
    QDBusConnection::disconnectFromBus(connectionName_);
    thread_->quit();
    thread_->wait();
}

HVService::~HVService() {
    invalidate();
}
