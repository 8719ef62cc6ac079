#include "hvregistry.h"

#include <QtCore/QMutex>
#include <QtDBus/QDBusError>

#include <cstdlib>

#include "brsdbustypes.h"
#include "paths.h"
#include "syslogger.h"

namespace {

QString fromEnvironment(const char* variable) {
    const char* value = std::getenv(variable);
    return value ? QString::fromLocal8Bit(value) : QString();
}

}  // namespace

HVRegistry HVRegistry::daemonRegistry() {
    QString address = fromEnvironment("DBUS_SYSTEM_BUS_ADDRESS");
    if (address.isEmpty()) {
        address = QStringLiteral("unix:path=") +
                  QString::fromStdString(brs::paths::real(brs::paths::kSystemBusSocket));
    }
    return HVRegistry(address);
}

HVRegistry HVRegistry::session() {
    QString address = fromEnvironment("DBUS_SESSION_BUS_ADDRESS");
    const QString runtimeDir = fromEnvironment("XDG_RUNTIME_DIR");
    // Where a login session's bus listens when the variable is not passed on.
    if (address.isEmpty() && !runtimeDir.isEmpty()) {
        address = QStringLiteral("unix:path=") + runtimeDir + QStringLiteral("/bus");
    }
    return HVRegistry(address);
}

HVRegistry HVRegistry::atAddress(QString address) {
    return HVRegistry(std::move(address));
}

QDBusConnection HVRegistry::connectPrivately(const QString& connectionName) const {
    brsRegisterDBusTypes();
    QDBusConnection connection = QDBusConnection::connectToBus(address_, connectionName);
    if (!connection.isConnected()) {
        brs::logMessage("Could not connect to the bus at %s: %s\n", qPrintable(address_),
                        qPrintable(connection.lastError().message()));
    }
    return connection;
}

QDBusConnection HVRegistry::clientConnection() const {
    static QMutex mutex;
    QMutexLocker lock(&mutex);
    const QString name = QStringLiteral("hv-client ") + address_;
    QDBusConnection connection(name);
    if (connection.isConnected()) return connection;
    // Not made yet, or the bus went away: start over under the same name.
    QDBusConnection::disconnectFromBus(name);
    return connectPrivately(name);
}

QString getNameServer() {
    return HVRegistry::daemonRegistry().address();
}
