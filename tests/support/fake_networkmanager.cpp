/*
 * Answers NetworkManager's D-Bus calls from state that a test sets. A named private connection
 * owns the NetworkManager service name and registers Server as a virtual object with SubPath at
 * the root path, so every call at or below that path reaches handleMessage on a dedicated QThread.
 * Test-thread methods change profiles_, primary_, startingUp_ and activeConnection_ under mutex_,
 * then emit the matching NewConnection, Updated, ConnectionRemoved or PropertiesChanged signal.
 * Server reads the same state under that mutex to answer Get, ListConnections and GetSettings.
 * Signals go out only between start and stop, but state changes made outside that window still
 * apply.
 */
#include "fake_networkmanager.h"

#include <QtCore/QThread>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusMetaType>
#include <QtDBus/QDBusObjectPath>
#include <QtDBus/QDBusVariant>
#include <QtDBus/QDBusVirtualObject>
#include <atomic>
#include <stdexcept>

#include "daemon_system.h"
#include "platform/networkmanager.h"

namespace brs::test {
namespace nm = platform::nm;

namespace {

using SettingsMap = QMap<QString, QVariantMap>;

// An active connection's path is this prefix plus activeConnection_.
const QString kActivePrefix = QStringLiteral("/org/freedesktop/NetworkManager/ActiveConnection/");

// For profile 3, this gives the settings path followed by "/3".
QString profilePath(int profile) {
    return QString::fromLatin1(nm::kSettingsPath) + QLatin1Char('/') + QString::number(profile);
}

// Properties.Get replies carry a D-Bus variant, so the value is wrapped in QDBusVariant.
QVariant variantOf(const QVariant& value) { return QVariant::fromValue(QDBusVariant(value)); }

QVariant objectPath(const QString& path) { return QVariant::fromValue(QDBusObjectPath(path)); }

}  // namespace

// Answers every call under NetworkManager's root path, on the fake's thread.
class FakeNetworkManager::Server : public QDBusVirtualObject {
public:
    explicit Server(FakeNetworkManager& owner) : owner_(owner) {}

    QString introspect(const QString&) const override { return {}; }

    // Every message gets a reply, an error one when nothing matches, and returning true keeps the
    // message from being handled anywhere else.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        connection.send(answer(message));
        return true;
    }

private:
    QDBusMessage answer(const QDBusMessage& message) {
        const QString path = message.path();
        const QString member = message.member();
        const QString interface = message.interface();
        // The lock is held while each reply is built, so a reply never mixes state from before and
        // after a change made by the test thread.
        std::lock_guard lock(owner_.mutex_);
        // A Properties.Get at any path is checked first; ListConnections is answered only at the
        // settings path.
        if (interface == QLatin1String(nm::kPropertiesInterface) && member == QLatin1String("Get"))
            return property(message);
        if (path == QLatin1String(nm::kSettingsPath) &&
            member == QLatin1String("ListConnections")) {
            QList<QDBusObjectPath> paths;
            for (const auto& [number, profile] : owner_.profiles_)
                paths.append(QDBusObjectPath(profilePath(number)));
            return message.createReply(QVariant::fromValue(paths));
        }
        // GetSettings is matched by path alone, so a removed profile falls through to
        // UnknownObject.
        if (member == QLatin1String("GetSettings")) {
            for (const auto& [number, profile] : owner_.profiles_) {
                if (profilePath(number) != path) continue;
                // The name given to failSettings becomes the D-Bus error name, with "refused" as
                // its message.
                if (!profile.settingsError.empty())
                    return message.createErrorReply(QString::fromStdString(profile.settingsError),
                                                    QStringLiteral("refused"));
                SettingsMap settings;
                // The uuid ends in the profile number, zero-padded to 12 decimal digits; profile 7
                // ends in 000000000007. The map is sent as the SettingsMap type that start
                // registers.
                settings[QStringLiteral("connection")] = {
                    {QStringLiteral("id"), QString::fromStdString(profile.id)},
                    {QStringLiteral("uuid"), QStringLiteral("00000000-0000-4000-8000-%1")
                                                 .arg(number, 12, 10, QLatin1Char('0'))},
                    {QStringLiteral("type"), QStringLiteral("802-3-ethernet")}};
                return message.createReply(QVariant::fromValue(settings));
            }
        }
        return unknown(message);
    }

    QDBusMessage property(const QDBusMessage& message) {
        const QVariantList arguments = message.arguments();
        // Get's arguments are the interface and then the property name; the interface is not
        // checked.
        const QString name = arguments.value(1).toString();
        const QString path = message.path();
        // With no primary profile, primaryPath gives "/".
        if (path == QLatin1String(nm::kPath) && name == QLatin1String("PrimaryConnection"))
            return message.createReply(
                variantOf(objectPath(QString::fromStdString(owner_.primaryPath()))));
        if (path == QLatin1String(nm::kPath) && name == QLatin1String("Startup"))
            return message.createReply(variantOf(owner_.startingUp_));
        // An active connection object answers only at its current path, and only while a profile
        // is primary; paths from earlier activations get UnknownObject.
        if (owner_.primary_ >= 0 && path == QString::fromStdString(owner_.primaryPath())) {
            if (name == QLatin1String("Connection"))
                return message.createReply(variantOf(objectPath(profilePath(owner_.primary_))));
            if (name == QLatin1String("Id"))
                return message.createReply(
                    variantOf(QString::fromStdString(owner_.profiles_.at(owner_.primary_).id)));
        }
        return unknown(message);
    }

    static QDBusMessage unknown(const QDBusMessage& message) {
        return message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"),
                                        QStringLiteral("No such object or member: ") +
                                            message.path() + QLatin1Char(' ') + message.member());
    }

    FakeNetworkManager& owner_;
};

FakeNetworkManager::FakeNetworkManager(std::string busAddress)
    : busAddress_(std::move(busAddress)) {
    // Qt shares connections by name within a process, so each instance takes a distinct name from
    // this counter.
    static std::atomic<int> counter{0};
    connectionName_ = "fake-networkmanager-" + std::to_string(counter.fetch_add(1));
}

FakeNetworkManager::~FakeNetworkManager() { stop(); }

bool FakeNetworkManager::running() const { return thread_ != nullptr; }

// The steps run in order: the application and meta type come first, then the connection, the
// server thread and the object registered on that thread, and last the service name. With
// DontQueueService and DontAllowReplacement, the name request fails if another owner holds it. In
// that case stop undoes the setup before start throws.
void FakeNetworkManager::start() {
    if (running()) return;
    ensureQtApplication();
    qDBusRegisterMetaType<SettingsMap>();
    const QString name = QString::fromStdString(connectionName_);
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(busAddress_), name);
    if (!bus.isConnected())
        throw std::runtime_error("the fake NetworkManager cannot reach the bus");
    thread_ = std::make_unique<QThread>();
    thread_->start();
    server_ = std::make_unique<Server>(*this);
    // After the move, handleMessage runs on the server thread.
    server_->moveToThread(thread_.get());
    // The object is registered, and later unregistered, on its own thread.
    bool served = false;
    // The blocking call returns only after the lambda has run on the server thread, which is why
    // it may capture locals by reference.
    QMetaObject::invokeMethod(
        server_.get(),
        [&] {
            served = bus.registerVirtualObject(QString::fromLatin1(nm::kPath), server_.get(),
                                               QDBusConnection::SubPath);
        },
        Qt::BlockingQueuedConnection);
    auto owned = bus.interface()->registerService(QString::fromLatin1(nm::kService),
                                                  QDBusConnectionInterface::DontQueueService,
                                                  QDBusConnectionInterface::DontAllowReplacement);
    if (!served || !owned.isValid() ||
        owned.value() != QDBusConnectionInterface::ServiceRegistered) {
        stop();
        throw std::runtime_error("the fake NetworkManager cannot own its name");
    }
}

void FakeNetworkManager::stop() {
    if (!running()) return;
    const QString name = QString::fromStdString(connectionName_);
    {
        QDBusConnection bus(name);
        // The name is given up first, then the object is unregistered on its own thread.
        bus.unregisterService(QString::fromLatin1(nm::kService));
        QMetaObject::invokeMethod(
            server_.get(),
            [&] {
                bus.unregisterObject(QString::fromLatin1(nm::kPath),
                                     QDBusConnection::UnregisterTree);
            },
            Qt::BlockingQueuedConnection);
    }
    QDBusConnection::disconnectFromBus(name);
    // The thread is stopped and joined before the server is destroyed, so no handleMessage can
    // still be running when it goes.
    thread_->quit();
    thread_->wait();
    server_.reset();
    thread_.reset();
}

int FakeNetworkManager::addProfile(const std::string& id) {
    int number;
    {
        std::lock_guard lock(mutex_);
        // Numbers come from a counter and are never reused, even after removeProfile.
        number = nextProfile_++;
        profiles_[number] = Profile{id, {}};
    }
    emitSignal(nm::kSettingsPath, nm::kSettingsInterface, "NewConnection",
               {objectPath(profilePath(number))});
    return number;
}

void FakeNetworkManager::renameProfile(int profile, const std::string& id) {
    {
        std::lock_guard lock(mutex_);
        // at throws std::out_of_range for an unknown profile.
        profiles_.at(profile).id = id;
    }
    emitSignal(profilePath(profile).toStdString(), nm::kConnectionInterface, "Updated", {});
}

void FakeNetworkManager::removeProfile(int profile) {
    bool wasPrimary;
    {
        std::lock_guard lock(mutex_);
        // Erasing an unknown profile does nothing, but ConnectionRemoved is still emitted for it.
        profiles_.erase(profile);
        wasPrimary = primary_ == profile;
    }
    // A profile in use is taken down first.
    if (wasPrimary) setPrimary(-1);
    emitSignal(nm::kSettingsPath, nm::kSettingsInterface, "ConnectionRemoved",
               {objectPath(profilePath(profile))});
}

void FakeNetworkManager::setPrimary(int profile) {
    QString path;
    {
        std::lock_guard lock(mutex_);
        // at() throws if the profile does not exist, leaving the state unchanged.
        if (profile >= 0) profiles_.at(profile);  // must exist
        primary_ = profile;
        // Each activation takes a new number, so making the same profile primary again yields a
        // new active path; -1 leaves the counter alone and the path is "/".
        if (profile >= 0) ++activeConnection_;
        path = QString::fromStdString(primaryPath());
    }
    // PropertiesChanged carries the interface, the changed properties and an empty list of
    // invalidated names.
    emitSignal(
        nm::kPath, nm::kPropertiesInterface, "PropertiesChanged",
        {QString::fromLatin1(nm::kInterface),
         QVariantMap{{QStringLiteral("PrimaryConnection"), objectPath(path)}}, QStringList()});
}

void FakeNetworkManager::setStartingUp(bool startingUp) {
    {
        std::lock_guard lock(mutex_);
        startingUp_ = startingUp;
    }
    emitSignal(nm::kPath, nm::kPropertiesInterface, "PropertiesChanged",
               {QString::fromLatin1(nm::kInterface),
                QVariantMap{{QStringLiteral("Startup"), startingUp}}, QStringList()});
}

void FakeNetworkManager::failSettings(int profile, const std::string& errorName) {
    // No signal is sent; the error applies to the next GetSettings, and an empty name restores the
    // normal reply.
    std::lock_guard lock(mutex_);
    profiles_.at(profile).settingsError = errorName;
}

// Both callers hold mutex_ while calling this, since it reads primary_ and activeConnection_.
std::string FakeNetworkManager::primaryPath() const {
    if (primary_ < 0) return "/";
    return (kActivePrefix + QString::number(activeConnection_)).toStdString();
}

void FakeNetworkManager::emitSignal(const std::string& path, const char* interface,
                                    const char* member, const QList<QVariant>& arguments) {
    // Does nothing before start or after stop, though the state change that came before it stays.
    if (!running()) return;
    QDBusMessage signal = QDBusMessage::createSignal(
        QString::fromStdString(path), QString::fromLatin1(interface), QString::fromLatin1(member));
    signal.setArguments(arguments);
    // The signal is sent from the calling thread through the named connection, so it comes from
    // the owner of the service name.
    QDBusConnection(QString::fromStdString(connectionName_)).send(signal);
}

}  // namespace brs::test
