/*
 * Asks the bus daemon for a sender's credentials and keeps them per unique name. HVCallerCache
 * answers from its hash or queries the bus, then drops an entry when NameOwnerChanged reports that
 * the name's owner has left. HVCurrentCallerScope publishes a caller through a thread-local
 * pointer that hvCurrentCaller reads, and restores the previous pointer on exit so that scopes
 * nest.
 */
#include "hvcaller.h"

#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusMetaType>

namespace {

constexpr int kCredentialsTimeoutMs = 5000;
const QString kBusService = QStringLiteral("org.freedesktop.DBus");
const QString kBusPath = QStringLiteral("/org/freedesktop/DBus");

// Thread-local, so each service thread sees only the caller it is serving at that moment.
thread_local const HVCaller* currentCaller = nullptr;

}  // namespace

std::optional<HVCaller> hvQueryCredentials(const QDBusConnection& connection,
                                           const QString& uniqueName) {
    if (uniqueName.isEmpty()) return std::nullopt;
    QDBusMessage request = QDBusMessage::createMethodCall(
        kBusService, kBusPath, kBusService, QStringLiteral("GetConnectionCredentials"));
    request << uniqueName;
    // The call blocks this thread until the reply arrives or the time-out passes; an error reply
    // or a time-out yields nullopt below.
    const QDBusMessage reply = connection.call(request, QDBus::Block, kCredentialsTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return std::nullopt;
    }
    // GetConnectionCredentials replies with one a{sv} dictionary; qdbus_cast unpacks it into a
    // QVariantMap.
    const QVariantMap credentials = qdbus_cast<QVariantMap>(reply.arguments().constFirst());
    const QVariant uid = credentials.value(QStringLiteral("UnixUserID"));
    // Without a uid the caller is unknown: never a default of 0 (root).
    if (!uid.isValid()) return std::nullopt;
    HVCaller caller;
    caller.busName = uniqueName;
    caller.uid = uid.toUInt();
    // When ProcessID is missing, value() gives an invalid QVariant and toUInt yields 0, the pid
    // that stands for unknown.
    caller.pid = credentials.value(QStringLiteral("ProcessID")).toUInt();
    return caller;
}

const HVCaller* hvCurrentCaller() {
    return currentCaller;
}

bool HVCallerCache::watch(const QDBusConnection& connection) {
    QDBusConnection bus(connection);
    return bus.connect(kBusService, kBusPath, kBusService, QStringLiteral("NameOwnerChanged"), this,
                       SLOT(nameOwnerChanged(QString, QString, QString)));
}

void HVCallerCache::unwatch(const QDBusConnection& connection) {
    QDBusConnection bus(connection);
    bus.disconnect(kBusService, kBusPath, kBusService, QStringLiteral("NameOwnerChanged"), this,
                   SLOT(nameOwnerChanged(QString, QString, QString)));
}

std::optional<HVCaller> HVCallerCache::caller(const QDBusConnection& connection,
                                              const QString& uniqueName) {
    const auto found = known_.constFind(uniqueName);
    if (found != known_.constEnd()) return *found;
    std::optional<HVCaller> asked = hvQueryCredentials(connection, uniqueName);
    if (!asked) return std::nullopt;
    // Clearing the whole hash at the limit keeps it bounded without tracking age; names seen
    // before are simply asked again afterwards.
    if (known_.size() >= kMaxEntries) known_.clear();
    known_.insert(uniqueName, *asked);
    return asked;
}

void HVCallerCache::nameOwnerChanged(const QString& name, const QString& oldOwner,
                                     const QString& newOwner) {
    // A unique name names one connection for the bus's life; it leaves when
    // that connection ends.
    if (newOwner.isEmpty() && name == oldOwner) known_.remove(name);
}

// The outer scope's caller is saved so that the destructor can put it back when this scope ends.
HVCurrentCallerScope::HVCurrentCallerScope(const HVCaller& caller) : previous_(currentCaller) {
    currentCaller = &caller;
}

HVCurrentCallerScope::~HVCurrentCallerScope() {
    currentCaller = previous_;
}
