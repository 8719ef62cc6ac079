/*
 * Follows, through logind on the system bus, whether this program's login session is active, and
 * answers two one-shot questions about the machine. HVLoginSession finds its session once, in its
 * constructor, over a private connection. It then reads Active, follows the session's
 * PropertiesChanged signal and emits activeChanged only when the value flips. When the bus or
 * logind cannot be reached, the object leaves active_ at its initial value and never signals.
 * hvUserHasActiveSession and hvRebootMachine use the registry's shared client connection with
 * blocking calls.
 */
#include "loginsession.h"

#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusObjectPath>
#include <QtDBus/QDBusVariant>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

#include "hvregistry.h"
#include "syslogger.h"

namespace {

const QString kLogind = QStringLiteral("org.freedesktop.login1");
const QString kManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSession = QStringLiteral("org.freedesktop.login1.Session");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
// Every blocking logind call here waits at most 5000 ms; after that the reply is an error message.
constexpr int kCallTimeoutMs = 5000;

QDBusConnection systemBus() {
    return HVRegistry::daemonRegistry().clientConnection();
}

QDBusMessage callManager(const QDBusConnection& bus, const QString& method,
                         const QVariantList& arguments) {
    QDBusMessage call = QDBusMessage::createMethodCall(kLogind, kManagerPath, kManager, method);
    call.setArguments(arguments);
    return bus.call(call, QDBus::Block, kCallTimeoutMs);
}

// Only these two errors mean logind is absent from the bus; callers stay silent on them but log
// any other failure.
bool logindMissing(const QDBusMessage& reply) {
    return reply.type() == QDBusMessage::ErrorMessage &&
           (reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown") ||
            reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner"));
}

// The session's Active property; nullopt when it cannot be read.
std::optional<bool> readActive(const QDBusConnection& bus, const QString& path) {
    QDBusMessage get = QDBusMessage::createMethodCall(kLogind, path, kProperties, QStringLiteral("Get"));
    get << kSession << QStringLiteral("Active");
    const QDBusMessage reply = bus.call(get, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
    // Properties.Get wraps the value in a variant, so it is unwrapped before toBool().
    return reply.arguments().at(0).value<QDBusVariant>().variant().toBool();
}

}  // namespace

HVLoginSession::HVLoginSession(QObject* parent) : QObject(parent) {
    // The per-object counter keeps each object's private connection name distinct, as in the other
    // named connections.
    static std::atomic<int> serial{0};
    connectionName_ = QStringLiteral("hv-login-session %1").arg(serial++);
    findSession();
}

HVLoginSession::~HVLoginSession() {
    QDBusConnection::disconnectFromBus(connectionName_);
}

void HVLoginSession::findSession() {
    QDBusConnection bus = HVRegistry::daemonRegistry().connectPrivately(connectionName_);
    if (!bus.isConnected()) return;  // logged by connectPrivately; counts as active
    // A session named by a non-empty XDG_SESSION_ID is used; otherwise logind is asked which
    // session holds this pid.
    const char* sessionId = std::getenv("XDG_SESSION_ID");
    const QDBusMessage reply =
        sessionId && *sessionId
            ? callManager(bus, QStringLiteral("GetSession"), {QString::fromLocal8Bit(sessionId)})
            : callManager(bus, QStringLiteral("GetSessionByPID"), {static_cast<uint>(getpid())});
    if (logindMissing(reply)) return;  // no logind: always active
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        brs::logMessage("Could not find the login session: %s\n", qPrintable(reply.errorMessage()));
        return;
    }
    // Kept for propertiesChanged, which rereads Active at this path when the value is invalidated.
    sessionPath_ = reply.arguments().at(0).value<QDBusObjectPath>().path();
    // The signal is subscribed before Active is read, so a change that happens during the read
    // still arrives as a signal.
    bus.connect(kLogind, sessionPath_, kProperties, QStringLiteral("PropertiesChanged"), this,
                SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
    // When Active cannot be read, active_ keeps its initial value.
    if (const auto active = readActive(bus, sessionPath_)) active_ = *active;
}

void HVLoginSession::propertiesChanged(const QString& interfaceName, const QVariantMap& changed,
                                       const QStringList& invalidated) {
    // Signals for other interfaces at the session path are ignored.
    if (interfaceName != kSession) return;
    if (changed.contains(QStringLiteral("Active"))) {
        setActive(changed.value(QStringLiteral("Active")).toBool());
    } else if (invalidated.contains(QStringLiteral("Active"))) {
        // An invalidated Active carries no value, so it is read again over the same named private
        // connection.
        if (const auto active = readActive(QDBusConnection(connectionName_), sessionPath_)) {
            setActive(*active);
        }
    }
}

void HVLoginSession::setActive(bool active) {
    // Repeated reports of the same value emit nothing.
    if (active == active_) return;
    active_ = active;
    emit activeChanged(active);
}

std::optional<bool> hvUserHasActiveSession(uint32_t uid) {
    const QDBusConnection bus = systemBus();
    // Without a bus the answer is nullopt (unknown), never false.
    if (!bus.isConnected()) return std::nullopt;
    const QDBusMessage reply = callManager(bus, QStringLiteral("ListSessions"), {});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        if (!logindMissing(reply)) {
            brs::logMessage("Could not list the login sessions: %s\n", qPrintable(reply.errorMessage()));
        }
        // Any failure, logged or not, gives nullopt.
        return std::nullopt;
    }
    // a(susso): id, uid, user name, seat, object path.
    const QDBusArgument sessions = reply.arguments().at(0).value<QDBusArgument>();
    std::vector<QString> paths;
    sessions.beginArray();
    while (!sessions.atEnd()) {
        QString id, name, seat;
        uint sessionUid = 0;
        QDBusObjectPath path;
        sessions.beginStructure();
        sessions >> id >> sessionUid >> name >> seat >> path;
        sessions.endStructure();
        // Only sessions of the given uid are kept.
        if (sessionUid == uid) paths.push_back(path.path());
    }
    sessions.endArray();
    for (const QString& path : paths) {
        // A user with several sessions counts as active when any one of them is active; a session
        // whose Active cannot be read counts as inactive.
        if (readActive(bus, path).value_or(false)) return true;
    }
    return false;
}

bool hvRebootMachine() {
    const QDBusConnection bus = systemBus();
    const QDBusMessage reply =
        bus.isConnected() ? callManager(bus, QStringLiteral("Reboot"), {false}) : QDBusMessage();
    // A default-constructed QDBusMessage is not an error message, so the no-bus case logs "no
    // system bus".
    if (reply.type() == QDBusMessage::ReplyMessage) return true;
    brs::logMessage("Could not restart the machine: %s\n",
                    reply.type() == QDBusMessage::ErrorMessage ? qPrintable(reply.errorMessage())
                                                               : "no system bus");
    return false;
}
