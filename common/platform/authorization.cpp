/*
 * Asks polkit's authority on the system bus whether a subject may do an action, in two ways.
 * HVAuthorization asks about this process without blocking and lets polkit prompt the user.
 * hvCheckBusNameAuthorization blocks while it asks about another bus name, with no prompt. Both
 * build the same CheckAuthorization call through subject() and checkAuthorizationCall(), and read
 * the reply through resultOf(). Each HVAuthorization keeps its own private connection under a
 * per-object name, opened by its first question and closed in the destructor. asking_ is set
 * before the call goes out and cleared by answer() just before finished() is emitted.
 */
#include "authorization.h"

#include <QtCore/QFile>
#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusPendingCallWatcher>
#include <QtDBus/QDBusPendingReply>
#include <QtDBus/QDBusVariant>
#include <unistd.h>

#include <atomic>
#include <limits>

#include "hvregistry.h"
#include "syslogger.h"

namespace {

const QString kAuthority = QStringLiteral("org.freedesktop.PolicyKit1");
const QString kAuthorityPath = QStringLiteral("/org/freedesktop/PolicyKit1/Authority");
const QString kAuthorityInterface = QStringLiteral("org.freedesktop.PolicyKit1.Authority");
// Bit 0 of CheckAuthorization's flags lets polkit prompt the user; hvCheckBusNameAuthorization
// passes 0 instead.
constexpr uint kAllowUserInteraction = 1;
// libdbus waits without end for a reply when given the largest timeout.
constexpr int kNoTimeout = std::numeric_limits<int>::max();

// The process's start time in clock ticks since boot (field 22 of
// /proc/self/stat), which polkit uses to tell a process from a later one
// with the same pid.
quint64 processStartTime() {
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly)) return 0;
    const QByteArray line = stat.readAll();
    // The command name in parentheses may hold spaces; fields follow the last ')'.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    // The slice starts just after ") ", at field 3 (the state), so field 22 is index 19; an
    // unreadable or too-short file yields 0.
    return fields.size() > 19 ? fields.at(19).toULongLong() : 0;
}

// A subject (sa{sv}): its kind and its details.
QDBusArgument subject(const QString& kind, const QVariantMap& details) {
    QDBusArgument argument;
    argument.beginStructure();
    argument << kind << details;
    argument.endStructure();
    return argument;
}

QDBusMessage checkAuthorizationCall(const QDBusArgument& subject, const QString& actionId,
                                    uint flags) {
    QDBusMessage call = QDBusMessage::createMethodCall(kAuthority, kAuthorityPath, kAuthorityInterface,
                                                       QStringLiteral("CheckAuthorization"));
    // The details argument is an empty a{ss}; its key and value types are given so that the empty
    // map still marshals with its signature.
    QDBusArgument noDetails;
    noDetails.beginMap(QMetaType::fromType<QString>(), QMetaType::fromType<QString>());
    noDetails.endMap();
    // Argument order of CheckAuthorization: subject, action id, details, flags, then an empty
    // cancellation id.
    call << QVariant::fromValue(subject) << actionId << QVariant::fromValue(noDetails) << flags
         << QString();
    return call;
}

// Reads the answer (bba{ss}): authorized, challenge, details.
HVAuthorizationResult resultOf(const QDBusMessage& reply) {
    // Only polkit's Cancelled error becomes Cancelled; every other error or empty reply, a bus
    // time-out included, is logged and Denied.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        if (reply.errorName() == QStringLiteral("org.freedesktop.PolicyKit1.Error.Cancelled")) {
            return HVAuthorizationResult::Cancelled;
        }
        brs::logMessage("Authorization refused: %s\n", qPrintable(reply.errorMessage()));
        return HVAuthorizationResult::Denied;
    }
    // The structure is read in order: authorized, challenge, then each details entry, so that the
    // dismissed flag below can be checked.
    const QDBusArgument result = reply.arguments().at(0).value<QDBusArgument>();
    bool authorized = false;
    bool challenge = false;
    QMap<QString, QString> details;
    result.beginStructure();
    result >> authorized >> challenge;
    result.beginMap();
    while (!result.atEnd()) {
        QString key, value;
        result.beginMapEntry();
        result >> key >> value;
        result.endMapEntry();
        details.insert(key, value);
    }
    result.endMap();
    result.endStructure();
    if (authorized) return HVAuthorizationResult::Authorized;
    // The person closed the password prompt.
    if (details.value(QStringLiteral("polkit.dismissed")) == QStringLiteral("true")) {
        return HVAuthorizationResult::Cancelled;
    }
    return HVAuthorizationResult::Denied;
}

}  // namespace

HVAuthorization::HVAuthorization(QObject* parent) : QObject(parent) {
    // A process-wide counter gives each object its own connection name ("hv-authorization 0", then
    // "hv-authorization 1"), so two objects never share or close each other's private connection.
    static std::atomic<int> serial{0};
    connectionName_ = QStringLiteral("hv-authorization %1").arg(serial++);
}

HVAuthorization::~HVAuthorization() {
    // Closes the private connection that checkThisProcess may have opened under this object's
    // name.
    QDBusConnection::disconnectFromBus(connectionName_);
}

void HVAuthorization::checkThisProcess(const QString& actionId) {
    // A second question is refused without emitting finished(), so its caller gets no answer for
    // it.
    if (asking_) {
        brs::logMessage("An authorization is already being asked for\n");
        return;
    }
    QDBusConnection bus(connectionName_);
    // Reuses the connection of an earlier question under the same name, else opens a private one
    // through the daemon registry.
    if (!bus.isConnected()) bus = HVRegistry::daemonRegistry().connectPrivately(connectionName_);
    if (!bus.isConnected()) {
        // Without a bus, finished(Denied) is emitted synchronously from within this call.
        answer(HVAuthorizationResult::Denied);
        return;
    }
    const QVariantMap details{{QStringLiteral("pid"), QVariant::fromValue(static_cast<uint>(getpid()))},
                              {QStringLiteral("start-time"), QVariant::fromValue(processStartTime())},
                              {QStringLiteral("uid"), QVariant::fromValue(static_cast<int>(getuid()))}};
    // Set before the call goes out, so a question started during the wait is refused.
    asking_ = true;
    const QDBusPendingCall pending = bus.asyncCall(
        checkAuthorizationCall(subject(QStringLiteral("unix-process"), details), actionId,
                               kAllowUserInteraction),
        kNoTimeout);
    // The watcher is a child of this object, so it is dropped if the object goes first; otherwise
    // the slot deletes it once the reply is read.
    auto* watcher = new QDBusPendingCallWatcher(pending, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        answer(resultOf(done->reply()));
    });
}

void HVAuthorization::answer(HVAuthorizationResult result) {
    asking_ = false;
    emit finished(result);
}

HVAuthorizationResult hvCheckBusNameAuthorization(const QDBusConnection& bus, const QString& busName,
                                                  const QString& actionId,
                                                  std::chrono::milliseconds timeout) {
    if (!bus.isConnected()) return HVAuthorizationResult::Denied;
    const QVariantMap details{{QStringLiteral("name"), busName}};
    const QDBusMessage reply = bus.call(
        checkAuthorizationCall(subject(QStringLiteral("system-bus-name"), details), actionId, 0),
        QDBus::Block, static_cast<int>(timeout.count()));
    // The call uses the caller's connection and blocks for at most timeout; a time-out comes back
    // as an error reply, which resultOf turns into Denied.
    return resultOf(reply);
}
