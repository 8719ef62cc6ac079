// A registry of service names: a D-Bus bus. The daemon's registry is the
// system bus (DBUS_SYSTEM_BUS_ADDRESS, else the system bus socket under the
// root); a client's own registry is its session bus. Names registered on a
// session bus are invisible to the daemon.
#pragma once

#include <QtCore/QString>
#include <QtDBus/QDBusConnection>

class HVRegistry {
public:
    // The daemon's registry, the one getNameServer hands out.
    static HVRegistry daemonRegistry();
    // The caller's session bus: DBUS_SESSION_BUS_ADDRESS, else the bus
    // socket in XDG_RUNTIME_DIR; invalid when neither is set.
    static HVRegistry session();
    // A registry by its address, as getNameServer returns it.
    static HVRegistry atAddress(QString address);

    const QString& address() const { return address_; }
    bool isValid() const { return !address_.isEmpty(); }

    // A new private bus connection under this unique connection name; the
    // caller ends it with QDBusConnection::disconnectFromBus(name).
    QDBusConnection connectPrivately(const QString& connectionName) const;
    // The process's shared client connection to this registry, used for
    // lookups and calls; reconnected when the bus dropped it.
    QDBusConnection clientConnection() const;

private:
    explicit HVRegistry(QString address) : address_(std::move(address)) {}
    QString address_;
};

// The address of the daemon's registry, as a string.
QString getNameServer();
