#include "fake_system_services.h"

#include <QtCore/QFile>
#include <QtCore/QMetaType>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusMetaType>
#include <QtDBus/QDBusObjectPath>
#include <QtDBus/QDBusVariant>
#include <QtDBus/QDBusVirtualObject>

#include <atomic>
#include <map>
#include <mutex>
#include <stdexcept>

#include "daemon_system.h"

namespace {

// One row of logind's ListSessions: a(susso).
struct SessionRow {
    QString id;
    uint uid = 0;
    QString name;
    QString seat;
    QDBusObjectPath path;
};

// Writes the fields in the order of the susso signature; operator>> below must read them in the
// same order, and qDBusRegisterMetaType needs both operators.
QDBusArgument& operator<<(QDBusArgument& argument, const SessionRow& row) {
    argument.beginStructure();
    argument << row.id << row.uid << row.name << row.seat << row.path;
    argument.endStructure();
    return argument;
}

// Reads the fields back in the order operator<< writes them.
const QDBusArgument& operator>>(const QDBusArgument& argument, SessionRow& row) {
    argument.beginStructure();
    argument >> row.id >> row.uid >> row.name >> row.seat >> row.path;
    argument.endStructure();
    return argument;
}

}  // namespace

// Lets QVariant carry SessionRow; the constructor then registers it and its list with QtDBus,
// which gives ListSessions its a(susso) reply.
Q_DECLARE_METATYPE(SessionRow)

namespace brs::test {

// Shared by the test thread and the server thread; every access in the shown code takes mutex
// first.
struct FakeSystemServices::State {
    struct Session {
        uint32_t uid = 0;
        std::string userName;
        // 0 marks the session that GetSessionByPID falls back to for a pid that no session leads.
        pid_t leader = 0;
        bool active = true;
    };
    mutable std::mutex mutex;
    // Keyed by session id, so iteration runs in id order: ListSessions lists sessions in that
    // order, and the fallback is the lowest id with leader 0.
    std::map<std::string, Session> sessions;
    int rebootCalls = 0;
    // A uid without an entry is answered No.
    std::map<uint32_t, PolkitAnswer> answers;
    std::chrono::milliseconds polkitDelay{0};
    // Every CheckAuthorization in arrival order, including those for uids without an answer.
    std::vector<PolkitCheck> checks;
};

namespace {

const QString kLogindPath = QStringLiteral("/org/freedesktop/login1");
const QString kSessionPrefix = QStringLiteral("/org/freedesktop/login1/session/");
const QString kSessionInterface = QStringLiteral("org.freedesktop.login1.Session");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kAuthorityPath = QStringLiteral("/org/freedesktop/PolicyKit1/Authority");

// The id goes into the path unchanged: "c1" gives "/org/freedesktop/login1/session/c1".
QString sessionPath(const std::string& id) {
    return kSessionPrefix + QString::fromStdString(id);
}

QDBusMessage error(const QDBusMessage& call, const char* name, const QString& text) {
    return call.createErrorReply(QString::fromLatin1(name), text);
}

class FakeLogind : public QDBusVirtualObject {
public:
    explicit FakeLogind(std::shared_ptr<FakeSystemServices::State> state) : state_(std::move(state)) {}

    QString introspect(const QString&) const override { return {}; }

    // Registered with SubPath, so it gets calls for the manager path and every path beneath it;
    // anything but the exact manager path goes to session(). The mutex stays held while the reply
    // is built and sent, and returning true marks each call handled.
    bool handleMessage(const QDBusMessage& call, const QDBusConnection& bus) override {
        std::lock_guard lock(state_->mutex);
        bus.send(call.path() == kLogindPath ? manager(call) : session(call));
        return true;
    }

private:
    // Dispatches on the member alone; the call's interface is not checked.
    QDBusMessage manager(const QDBusMessage& call) {
        const QString member = call.member();
        if (member == QStringLiteral("GetSession")) {
            const std::string id = call.arguments().value(0).toString().toStdString();
            if (!state_->sessions.count(id)) {
                return error(call, "org.freedesktop.login1.NoSuchSession", QStringLiteral("no such session"));
            }
            return call.createReply(QVariant::fromValue(QDBusObjectPath(sessionPath(id))));
        }
        if (member == QStringLiteral("GetSessionByPID")) return sessionByPid(call);
        if (member == QStringLiteral("ListSessions")) {
            QList<SessionRow> rows;
            for (const auto& [id, s] : state_->sessions) {
                // Every session reports seat "seat0".
                rows.append({QString::fromStdString(id), s.uid, QString::fromStdString(s.userName),
                             QStringLiteral("seat0"), QDBusObjectPath(sessionPath(id))});
            }
            return call.createReply(QVariant::fromValue(rows));
        }
        if (member == QStringLiteral("Reboot")) {
            // Counts calls for rebootCalls(); it ignores any arguments and does nothing else.
            ++state_->rebootCalls;
            return call.createReply();
        }
        return error(call, "org.freedesktop.DBus.Error.UnknownMethod", member);
    }

    // An exact leader match wins even over a leader-0 session that comes earlier in id order: with
    // "a" led by 0 and "b" led by 42, pid 42 gives b and pid 7 gives a.
    QDBusMessage sessionByPid(const QDBusMessage& call) {
        const auto pid = static_cast<pid_t>(call.arguments().value(0).toUInt());
        const std::string* fallback = nullptr;
        for (const auto& [id, s] : state_->sessions) {
            if (s.leader == pid) return call.createReply(QVariant::fromValue(QDBusObjectPath(sessionPath(id))));
            if (s.leader == 0 && !fallback) fallback = &id;
        }
        if (fallback) return call.createReply(QVariant::fromValue(QDBusObjectPath(sessionPath(*fallback))));
        return error(call, "org.freedesktop.login1.NoSessionForPID", QStringLiteral("no session for pid"));
    }

    // The path must carry the session prefix and name a known id; other paths under the manager,
    // such as a seat path, get UnknownObject. Only the Properties interface is served.
    QDBusMessage session(const QDBusMessage& call) {
        const std::string id = call.path().mid(kSessionPrefix.size()).toStdString();
        const auto found = state_->sessions.find(id);
        if (!call.path().startsWith(kSessionPrefix) || found == state_->sessions.end()) {
            return error(call, "org.freedesktop.DBus.Error.UnknownObject", call.path());
        }
        if (call.interface() != kProperties) {
            return error(call, "org.freedesktop.DBus.Error.UnknownMethod", call.member());
        }
        const QVariantMap all = properties(id, found->second);
        // GetAll answers with all four properties, whatever interface it names.
        if (call.member() == QStringLiteral("GetAll")) return call.createReply(all);
        // Get's argument 1 is the property name; the interface in argument 0 is not read. Set, or
        // any unknown name, ends in UnknownProperty.
        const QString name = call.arguments().value(1).toString();
        if (call.member() != QStringLiteral("Get") || !all.contains(name)) {
            return error(call, "org.freedesktop.DBus.Error.UnknownProperty", name);
        }
        // Wrapped in QDBusVariant, so the reply has the v type that Properties.Get returns.
        return call.createReply(QVariant::fromValue(QDBusVariant(all.value(name))));
    }

    // Builds the properties afresh for each call; State is "active" when Active is true and
    // "online" otherwise.
    static QVariantMap properties(const std::string& id, const FakeSystemServices::State::Session& s) {
        return {{QStringLiteral("Id"), QString::fromStdString(id)},
                {QStringLiteral("Name"), QString::fromStdString(s.userName)},
                {QStringLiteral("Active"), s.active},
                {QStringLiteral("State"), s.active ? QStringLiteral("active") : QStringLiteral("online")}};
    }

    std::shared_ptr<FakeSystemServices::State> state_;
};

class FakeAuthority : public QDBusVirtualObject {
public:
    FakeAuthority(std::shared_ptr<FakeSystemServices::State> state, QObject* replier)
        : state_(std::move(state)), replier_(replier) {}

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& call, const QDBusConnection& bus) override {
        // CancelCheckAuthorization gets an empty reply and changes nothing; any member other than
        // CheckAuthorization gets UnknownMethod.
        if (call.member() != QStringLiteral("CheckAuthorization")) {
            bus.send(call.member() == QStringLiteral("CancelCheckAuthorization")
                         ? call.createReply()
                         : error(call, "org.freedesktop.DBus.Error.UnknownMethod", call.member()));
            return true;
        }
        FakeSystemServices::PolkitCheck check;
        QVariantMap details;
        // Argument 0 is the subject, a (sa{sv}) structure of kind and details.
        const QDBusArgument subject = call.arguments().value(0).value<QDBusArgument>();
        QString kind;
        subject.beginStructure();
        subject >> kind >> details;
        subject.endStructure();
        check.subjectKind = kind.toStdString();
        // Resolved before the mutex is taken, so any bus query in subjectUid runs without it held.
        check.uid = subjectUid(kind, details, bus);
        // Argument 2, the action's details, is not read.
        check.actionId = call.arguments().value(1).toString().toStdString();
        check.flags = call.arguments().value(3).toUInt();

        std::chrono::milliseconds delay{0};
        PolkitAnswer answer = PolkitAnswer::No;
        {
            std::lock_guard lock(state_->mutex);
            // Recorded before the answer is chosen, so polkitChecks() shows a check even while its
            // delayed reply is still pending.
            state_->checks.push_back(check);
            delay = state_->polkitDelay;
            if (const auto found = state_->answers.find(check.uid); found != state_->answers.end()) {
                answer = found->second;
            }
        }
        // The reply is built now and sent later by a timer on the anchor, on the server thread.
        // Even with zero delay it goes out through the event loop after handleMessage returns, and
        // the thread serves other calls while it waits.
        QDBusMessage reply = call.createReply(QVariant::fromValue(result(answer)));
        QTimer::singleShot(delay, replier_, [bus, reply] { bus.send(reply); });
        return true;
    }

private:
    // (bba{ss}): authorized, challenge, details.
    static QDBusArgument result(PolkitAnswer answer) {
        // Authorized is true only for Yes, and the challenge flag is always false; the map's key
        // and value types are given, so the details keep their a{ss} signature even when empty.
        // Cancelled adds polkit.dismissed=true.
        QDBusArgument argument;
        argument.beginStructure();
        argument << (answer == PolkitAnswer::Yes) << false;
        argument.beginMap(QMetaType::fromType<QString>(), QMetaType::fromType<QString>());
        if (answer == PolkitAnswer::Cancelled) {
            argument.beginMapEntry();
            argument << QStringLiteral("polkit.dismissed") << QStringLiteral("true");
            argument.endMapEntry();
        }
        argument.endMap();
        argument.endStructure();
        return argument;
    }

    // A bus-name subject takes the uid that the bus daemon reports for the name's owner. Otherwise
    // it takes the uid in the details, or else the first field of the Uid line in
    // /proc/<pid>/status, which is the real uid. A line "Uid:\t1000\t1000\t1000\t1000" simplifies
    // to "1000 1000 1000 1000" and gives 1000.
    static uint32_t subjectUid(const QString& kind, const QVariantMap& details, const QDBusConnection& bus) {
        if (kind == QStringLiteral("system-bus-name")) {
            return bus.interface()->serviceUid(details.value(QStringLiteral("name")).toString()).value();
        }
        if (details.contains(QStringLiteral("uid"))) return details.value(QStringLiteral("uid")).toUInt();
        QFile status(QStringLiteral("/proc/%1/status").arg(details.value(QStringLiteral("pid")).toUInt()));
        // UINT32_MAX when the status file cannot be opened or has no Uid line; that uid is
        // answered No unless a test sets an answer for it.
        if (!status.open(QIODevice::ReadOnly)) return UINT32_MAX;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("Uid:")) return line.mid(4).simplified().split(' ').value(0).toUInt();
        }
        return UINT32_MAX;
    }

    std::shared_ptr<FakeSystemServices::State> state_;
    QObject* replier_;
};

}  // namespace

// Owns the thread and everything that lives on it; the handlers are created and destroyed on that
// thread.
struct FakeSystemServices::Server {
    QThread thread;
    QObject anchor;  // lives on the thread: the context of queued work
    // Unique to each instance, so several instances in one process never share a named connection.
    QString connectionName;
    std::unique_ptr<FakeLogind> logind;
    std::unique_ptr<FakeAuthority> authority;
};

FakeSystemServices::FakeSystemServices(const std::string& systemBusAddress)
    : FakeSystemServices(systemBusAddress, Services{}) {}

FakeSystemServices::FakeSystemServices(const std::string& systemBusAddress, Services services)
    : state_(std::make_shared<State>()), server_(std::make_unique<Server>()) {
    ensureQtApplication();
    qDBusRegisterMetaType<SessionRow>();
    qDBusRegisterMetaType<QList<SessionRow>>();
    // Numbers the instances across the process: the first gets "fake system services 0", the next
    // "fake system services 1".
    static std::atomic<int> serial{0};
    server_->connectionName = QStringLiteral("fake system services %1").arg(serial++);
    // The anchor moves before the thread starts, so the queued call below runs on the new thread.
    server_->anchor.moveToThread(&server_->thread);
    server_->thread.start();

    QString failure;
    Server* server = server_.get();
    // Blocks until the lambda has run on the server thread, which is why the lambda may capture
    // failure, services and the bus address by reference.
    QMetaObject::invokeMethod(
        &server_->anchor,
        [&, server] {
            QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(systemBusAddress),
                                                                server->connectionName);
            if (!bus.isConnected()) {
                failure = bus.lastError().message();
                return;
            }
            // A later failure overwrites an earlier message; each object is registered before its
            // service name is claimed.
            if (services.logind) {
                server->logind = std::make_unique<FakeLogind>(state_);
                if (!bus.registerVirtualObject(kLogindPath, server->logind.get(), QDBusConnection::SubPath) ||
                    !bus.registerService(QStringLiteral("org.freedesktop.login1"))) {
                    failure = QStringLiteral("cannot serve org.freedesktop.login1");
                }
            }
            if (services.polkit) {
                server->authority = std::make_unique<FakeAuthority>(state_, &server->anchor);
                if (!bus.registerVirtualObject(kAuthorityPath, server->authority.get()) ||
                    !bus.registerService(QStringLiteral("org.freedesktop.PolicyKit1"))) {
                    failure = QStringLiteral("cannot serve org.freedesktop.PolicyKit1");
                }
            }
        },
        Qt::BlockingQueuedConnection);
    // A constructor that throws runs no destructor, so stop tears down the thread and the
    // connection here first.
    if (!failure.isEmpty()) {
        stop(*server_);
        throw std::runtime_error("fake system services: " + failure.toStdString());
    }
}

FakeSystemServices::~FakeSystemServices() {
    stop(*server_);
}

// Disconnects and drops the handlers on the server thread and waits for that to finish, then quits
// the thread's event loop and joins it.
void FakeSystemServices::stop(Server& server) {
    QMetaObject::invokeMethod(
        &server.anchor,
        [&server] {
            QDBusConnection::disconnectFromBus(server.connectionName);
            server.logind.reset();
            server.authority.reset();
        },
        Qt::BlockingQueuedConnection);
    server.thread.quit();
    server.thread.wait();
}

void FakeSystemServices::addSession(const std::string& id, uint32_t uid, const std::string& userName,
                                    pid_t leader, bool active) {
    std::lock_guard lock(state_->mutex);
    // An existing id is replaced, and no signal is sent.
    state_->sessions[id] = {uid, userName, leader, active};
}

void FakeSystemServices::setSessionActive(const std::string& id, bool active) {
    {
        std::lock_guard lock(state_->mutex);
        // at() throws std::out_of_range for an unknown id before any signal is sent; the lock is
        // released before sending.
        state_->sessions.at(id).active = active;
    }
    QDBusMessage changed = QDBusMessage::createSignal(sessionPath(id), kProperties,
                                                      QStringLiteral("PropertiesChanged"));
    // The arguments are the interface, the changed properties and an empty invalidated list, which
    // is the PropertiesChanged layout.
    changed << kSessionInterface << QVariantMap{{QStringLiteral("Active"), active}} << QStringList();
    // Sent from the calling thread through the named connection that the constructor opened.
    QDBusConnection(server_->connectionName).send(changed);
}

int FakeSystemServices::rebootCalls() const {
    std::lock_guard lock(state_->mutex);
    return state_->rebootCalls;
}

void FakeSystemServices::setPolkitAnswer(uint32_t uid, PolkitAnswer answer) {
    std::lock_guard lock(state_->mutex);
    // A later call for the same uid replaces the answer for checks that arrive afterwards.
    state_->answers[uid] = answer;
}

void FakeSystemServices::setPolkitDelay(std::chrono::milliseconds delay) {
    std::lock_guard lock(state_->mutex);
    // Read once per check, so the new delay applies only to checks that arrive after the change.
    state_->polkitDelay = delay;
}

std::vector<FakeSystemServices::PolkitCheck> FakeSystemServices::polkitChecks() const {
    std::lock_guard lock(state_->mutex);
    return state_->checks;
}

}  // namespace brs::test
