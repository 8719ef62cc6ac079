/*
 * Reads NetworkManager's connection profiles and its primary connection over a bus connection of
 * this provider's own, and reports changes to them. The constructor opens that connection under a
 * fresh name. setNames and currentName ask through call and property, which block for at most
 * kCallTimeoutMs, and profileId sorts a failed profile read into gone or unreadable. watch
 * subscribes a NetworkManagerSignals receiver to the manager's signals and a service watcher to
 * its name, and both feed the same onChange. The destructor drops the watcher and the receiver
 * before it releases the named connection.
 */
#include "networkmanager.h"

#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusObjectPath>
#include <QtDBus/QDBusReply>
#include <QtDBus/QDBusServiceWatcher>
#include <QtDBus/QDBusVariant>
#include <atomic>

namespace brs::platform {
namespace {

// A call NetworkManager does not answer within this time counts as failed.
constexpr int kCallTimeoutMs = 10000;

// The errors of a profile that went away between listing and reading it.
bool vanished(const QDBusMessage& reply) {
    // profileId treats these errors, like permission denied, as a profile that is simply absent,
    // so setNames leaves it out instead of failing the whole list.
    const QString name = reply.errorName();
    return name == QLatin1String("org.freedesktop.DBus.Error.UnknownObject") ||
           name == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod") ||
           name == QLatin1String("org.freedesktop.DBus.Error.UnknownInterface");
}

QString uniqueConnectionName() {
    // Qt keys bus connections by name, and connecting under a name already in use hands back the
    // existing connection. A fresh number per provider, e.g. "brs-networkmanager-0" then
    // "brs-networkmanager-1", keeps one provider's disconnectFromBus from closing another's. The
    // counter is atomic, so providers made on different threads still get distinct names.
    static std::atomic<unsigned> counter{0};
    return QStringLiteral("brs-networkmanager-%1").arg(counter.fetch_add(1));
}

// The "connection" group's "id" of a profile's settings (a{sa{sv}}).
std::optional<QString> idOfSettings(const QVariant& settings) {
    // A profile without a "connection" group, or with a non-string id, yields nullopt, which
    // setNames skips rather than counting as a failure.
    const auto groups = qdbus_cast<QMap<QString, QVariantMap>>(settings);
    auto group = groups.find(QStringLiteral("connection"));
    if (group == groups.end()) return std::nullopt;
    QVariant id = group->value(QStringLiteral("id"));
    if (id.typeId() != QMetaType::QString) return std::nullopt;
    return id.toString();
}

}  // namespace

void NetworkManagerSignals::propertiesChanged(const QDBusMessage& message) {
    const QVariantList arguments = message.arguments();
    // PropertiesChanged carries the interface name, the changed values and the invalidated names.
    // Only the second is read, and a message with fewer arguments is ignored.
    if (arguments.size() < 2) return;
    const auto changed = qdbus_cast<QVariantMap>(arguments.at(1));
    if (changed.contains(QStringLiteral("PrimaryConnection")) ||
        changed.contains(QStringLiteral("Startup")))
        onChange_();
}

void NetworkManagerSignals::profilesChanged(const QDBusMessage&) { onChange_(); }

struct NetworkManagerLocationProvider::ProfileId {
    std::optional<QString> id;
    // id stays nullopt for a profile that is gone, forbidden or without an id, all with unreadable
    // false. Any other failure sets unreadable, which makes setNames give up on the whole list.
    bool unreadable = false;  // failed for a reason other than being gone
};

NetworkManagerLocationProvider::NetworkManagerLocationProvider(const QString& busAddress)
    : connectionName_(uniqueConnectionName()),
      bus_(QDBusConnection::connectToBus(busAddress, connectionName_)) {}

// The watcher and the receiver are destroyed while the named connection still exists; only then is
// the name released.
NetworkManagerLocationProvider::~NetworkManagerLocationProvider() {
    serviceWatcher_.reset();
    signals_.reset();
    QDBusConnection::disconnectFromBus(connectionName_);
}

bool NetworkManagerLocationProvider::present() const {
    if (!bus_.isConnected()) return false;
    // A plain message rather than the connection's interface object, so any
    // thread may ask.
    QDBusMessage question = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    question << QString::fromLatin1(nm::kService);
    // A failed or timed-out call gives an invalid reply, which counts as not present.
    QDBusReply<bool> owned = bus_.call(question, QDBus::Block, kCallTimeoutMs);
    return owned.isValid() && owned.value();
}

QDBusMessage NetworkManagerLocationProvider::call(const QString& path, const char* interface,
                                                  const char* member,
                                                  const QVariantList& arguments) const {
    QDBusMessage message =
        QDBusMessage::createMethodCall(QString::fromLatin1(nm::kService), path,
                                       QString::fromLatin1(interface), QString::fromLatin1(member));
    message.setArguments(arguments);
    // NetworkManager is never started for a question of ours.
    message.setAutoStartService(false);
    // Blocks the calling thread for up to kCallTimeoutMs. On failure or timeout the returned
    // message is an error message, so each caller checks its type before reading arguments.
    return bus_.call(message, QDBus::Block, kCallTimeoutMs);
}

QVariant NetworkManagerLocationProvider::property(const QString& path, const char* interface,
                                                  const char* name) const {
    QDBusMessage reply = call(path, nm::kPropertiesInterface, "Get",
                              {QString::fromLatin1(interface), QString::fromLatin1(name)});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    // Any failure gives an empty QVariant, which reads as false through toBool and as an empty
    // path through a QDBusObjectPath cast.
    return qvariant_cast<QDBusVariant>(reply.arguments().first()).variant();
}

NetworkManagerLocationProvider::ProfileId NetworkManagerLocationProvider::profileId(
    const QString& path) const {
    QDBusMessage reply = call(path, nm::kConnectionInterface, "GetSettings");
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        // Any other error, including a timeout or a reply with no arguments, marks the profile
        // unreadable.
        bool gone = vanished(reply) || reply.errorName() == QLatin1String(nm::kPermissionDenied);
        return {std::nullopt, !gone};
    }
    return {idOfSettings(reply.arguments().first()), false};
}

std::optional<std::vector<std::string>> NetworkManagerLocationProvider::setNames() {
    if (!bus_.isConnected()) return std::nullopt;
    // While NetworkManager is still starting, its profiles may not all be
    // loaded yet.
    if (property(QString::fromLatin1(nm::kPath), nm::kInterface, "Startup").toBool())
        return std::nullopt;
    QDBusMessage reply =
        call(QString::fromLatin1(nm::kSettingsPath), nm::kSettingsInterface, "ListConnections");
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    std::vector<std::string> names;
    for (const QDBusObjectPath& path :
         qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().first())) {
        ProfileId profile = profileId(path.path());
        // One unreadable profile discards the ids already collected, so no partial list is
        // returned. Profiles that share an id each add it, so duplicates stay.
        if (profile.unreadable) return std::nullopt;
        if (profile.id) names.push_back(profile.id->toStdString());
    }
    return names;
}

std::optional<std::string> NetworkManagerLocationProvider::currentName() {
    if (!bus_.isConnected()) return std::nullopt;
    // A failed Get yields an empty path, which is handled like "/".
    const QString primary =
        qvariant_cast<QDBusObjectPath>(
            property(QString::fromLatin1(nm::kPath), nm::kInterface, "PrimaryConnection"))
            .path();
    // "/" is NetworkManager's word for no primary connection.
    if (primary.isEmpty() || primary == QLatin1String("/")) return std::nullopt;
    const QString profile =
        qvariant_cast<QDBusObjectPath>(property(primary, nm::kActiveInterface, "Connection"))
            .path();
    if (!profile.isEmpty() && profile != QLatin1String("/")) {
        // Only an id read from the profile's own settings returns here. A profile that is gone,
        // forbidden or without an id falls through to the active connection's Id.
        if (ProfileId id = profileId(profile); id.id) return id.id->toStdString();
    }
    // The active connection's own copy of the profile's id, for a caller
    // who may not read the profile.
    QVariant id = property(primary, nm::kActiveInterface, "Id");
    // An empty or non-string Id counts as no current location.
    if (id.typeId() != QMetaType::QString || id.toString().isEmpty()) return std::nullopt;
    return id.toString().toStdString();
}

bool NetworkManagerLocationProvider::watch(std::function<void()> onChange, std::string& error) {
    if (!bus_.isConnected()) {
        error = "no connection to the system bus: " + bus_.lastError().message().toStdString();
        return false;
    }
    // onChange is copied into the receiver and into the service watcher's lambda below, so both
    // call the same function.
    signals_ = std::make_unique<NetworkManagerSignals>(onChange);
    const QString service = QString::fromLatin1(nm::kService);
    struct Hook {
        const char* path;
        const char* interface;
        const char* member;
        const char* slot;
    };
    const Hook hooks[] = {
        {nm::kPath, nm::kPropertiesInterface, "PropertiesChanged",
         SLOT(propertiesChanged(QDBusMessage))},
        {nm::kSettingsPath, nm::kSettingsInterface, "NewConnection",
         SLOT(profilesChanged(QDBusMessage))},
        {nm::kSettingsPath, nm::kSettingsInterface, "ConnectionRemoved",
         SLOT(profilesChanged(QDBusMessage))},
        // Every profile's own object: an empty path matches them all.
        {"", nm::kConnectionInterface, "Updated", SLOT(profilesChanged(QDBusMessage))},
    };
    // The hooks are subscribed in order. The first refusal reports that member with the bus's last
    // error and destroys the receiver, so watch fails without ever making a service watcher.
    for (const Hook& hook : hooks) {
        if (!bus_.connect(service, QString::fromLatin1(hook.path),
                          QString::fromLatin1(hook.interface), QString::fromLatin1(hook.member),
                          signals_.get(), hook.slot)) {
            error = std::string("cannot watch NetworkManager's ") + hook.member + ": " +
                    bus_.lastError().message().toStdString();
            signals_.reset();
            return false;
        }
    }
    serviceWatcher_ = std::make_unique<QDBusServiceWatcher>(
        service, bus_, QDBusServiceWatcher::WatchForOwnerChange);
    // The receiver is the lambda's context object, so the lambda is no longer called once signals_
    // is destroyed. serviceOwnerChanged fires both when NetworkManager takes its name and when it
    // drops it; the owner names are ignored.
    QObject::connect(serviceWatcher_.get(), &QDBusServiceWatcher::serviceOwnerChanged,
                     signals_.get(), [onChange] { onChange(); });
    return true;
}

}  // namespace brs::platform
