/*
 * Links to a registered service. lookup checks the registry's client connection, builds a link and
 * attaches it. Attaching creates a watcher on the service's bus name, moves it to the shared
 * watcher thread, and asks for the name's owner twice. The link and the watcher's slot share one
 * State through a shared_ptr, so the State lives until both the link and the watcher are gone.
 * invoke reads the bound owner under the State's lock, checks and converts the arguments against
 * the protocol, appends the authorizer's code, and sends the message to the owner's unique name.
 * die clears the State's valid flag and runs the death handler at most once.
 */
#include "hvservicelink.h"

#include <QtCore/QMutex>
#include <QtCore/QPointer>
#include <QtCore/QSemaphore>
#include <QtCore/QThread>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusError>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusServiceWatcher>

#include "hvservice.h"

namespace {

// The thread on which every link's name watcher lives and death handlers
// run, so deaths are noticed whatever the owner's thread is doing (the
// daemon's main thread, for one, never runs an event loop). Nothing ever
// waits for this thread, so a death handler may take any lock a caller of
// lookup() holds.
class WatcherThread {
public:
    // A function-local static, so it is built once, on first use, with concurrent first callers
    // waiting for it; its constructor returns only after the thread's event loop is running.
    static QThread* instance() {
        static WatcherThread watcher;
        return &watcher.thread_;
    }

private:
    WatcherThread() {
        thread_.setObjectName(QStringLiteral("hv-link-watcher"));
        anchor_.moveToThread(&thread_);
        thread_.start();
        // Returns once the thread's event loop runs: a short program (one
        // brsctl command) could otherwise end, and its application go,
        // before the loop starts, and Qt refuses a loop without one.
        QSemaphore running;
        // The lambda is queued to anchor_, so it runs only once thread_ is processing events.
        // acquire blocks until then, which also keeps the captured local semaphore alive for as
        // long as the lambda needs it.
        QMetaObject::invokeMethod(&anchor_, [&running] { running.release(); }, Qt::QueuedConnection);
        running.acquire();
    }
    ~WatcherThread() {
        thread_.quit();
        thread_.wait();
    }
    QThread thread_;
    QObject anchor_;  // lives on the thread; goes after it has ended
};

// Asks the bus daemon which unique connection owns busName. Returns the empty string when the
// reply is an error (for instance, no owner) or when it does not come within kBusTimeoutMs.
QString nameOwner(const QDBusConnection& connection, const QString& busName) {
    QDBusMessage request = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"));
    request << busName;
    QDBusMessage reply = connection.call(request, QDBus::Block, HVServiceLink::kBusTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    return reply.arguments().constFirst().toString();
}

}  // namespace

// The link and the watcher's slot lambda both hold this State, so the lambda never sees a
// destroyed link. valid, owner, ownerCredentials and deathHandler are read and written under
// mutex. watcher is a QPointer, so it becomes null once the watcher has been deleted.
struct HVServiceLink::State {
    QMutex mutex;
    bool valid = true;
    QString owner;
    std::optional<HVCaller> ownerCredentials;
    std::function<void()> deathHandler;
    QPointer<QDBusServiceWatcher> watcher;

    // Marks the link dead once; the handler runs outside the lock.
    void die() {
        // The handler is moved out while the lock is held, so a second die(), or an invalidate()
        // that comes later, finds no handler to run. It is called after the lock is released
        // because QMutex is not recursive: a handler that calls isValid() would otherwise
        // deadlock.
        std::function<void()> handler;
        {
            QMutexLocker lock(&mutex);
            if (!valid) return;
            valid = false;
            handler = std::move(deathHandler);
        }
        if (handler) handler();
    }
    void ownerChanged(const QString& oldOwner) {
        QMutexLocker lock(&mutex);
        // Ignores every change until attach() has stored an owner; attach's second question covers
        // that gap. Only the loss of the bound owner counts: if owner is ":1.5", the change
        // (":1.5" to "") kills the link, while a later change ("" to ":1.9") does nothing.
        if (!valid || owner.isEmpty() || oldOwner != owner) return;
        // die() takes the mutex itself, so the lock has to be released first.
        lock.unlock();
        die();
    }
};

// Only the name of the client connection is kept; each call builds a QDBusConnection from that
// name.
HVServiceLink::HVServiceLink(const HVRegistry& registry, QString serviceName,
                             const QMetaObject& protocol, const HVDaemonAuthorizer& authorizer)
    : connectionName_(registry.clientConnection().name()),
      serviceName_(std::move(serviceName)),
      protocol_(protocol),
      authorizer_(authorizer),
      state_(std::make_shared<State>()) {}

std::shared_ptr<HVServiceLink> HVServiceLink::lookup(const HVRegistry& registry,
                                                     const QString& serviceName,
                                                     const QMetaObject& protocol,
                                                     const HVDaemonAuthorizer& authorizer) {
    // Returns nullptr when the registry has no address or its client connection is not connected.
    if (!registry.isValid() || !registry.clientConnection().isConnected()) return nullptr;
    std::shared_ptr<HVServiceLink> link(
        new HVServiceLink(registry, serviceName, protocol, authorizer));
    // When the name has no owner, the new link is destroyed here, and its destructor deletes the
    // watcher.
    if (!link->attach()) return nullptr;
    return link;
}

bool HVServiceLink::attach() {
    QDBusConnection connection(connectionName_);
    const QString busName = hvBusName(serviceName_);
    // Watch first, then ask for the owner, then ask again: a death between
    // the two questions is seen by the second, one after it by the watcher.
    std::shared_ptr<State> state = state_;
    // The watcher is the context object of the connection, so the slot goes away when the watcher
    // is deleted. The lambda captures a copy of the shared_ptr, not the link.
    auto* watcher = new QDBusServiceWatcher(busName, connection,
                                            QDBusServiceWatcher::WatchForOwnerChange);
    QObject::connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, watcher,
                     [state](const QString&, const QString& oldOwner, const QString&) {
                         state->ownerChanged(oldOwner);
                     });
    // A change reported before the move is posted here and moves with it.
    watcher->moveToThread(WatcherThread::instance());
    // Stored so the destructor can schedule the watcher's deletion.
    state_->watcher = watcher;
    const QString owner = nameOwner(connection, busName);
    if (owner.isEmpty()) return false;
    {
        QMutexLocker lock(&state_->mutex);
        state_->owner = owner;
    }
    // If the owner changed or vanished between the two questions, the link is returned already
    // dead. No handler is set yet, so die() only clears valid.
    if (nameOwner(connection, busName) != owner) state_->die();
    return true;
}

// invalidate() runs first, so a later owner change finds valid false and does nothing. The watcher
// lives on the watcher thread, so it is deleted there with deleteLater and not from this thread.
HVServiceLink::~HVServiceLink() {
    invalidate();
    QPointer<QDBusServiceWatcher> watcher = state_->watcher;
    if (watcher) watcher->deleteLater();  // posted to the watcher thread
}

bool HVServiceLink::isValid() const {
    QMutexLocker lock(&state_->mutex);
    return state_->valid;
}

// A handler set after the link has died is stored but never run, because die() runs only once.
// Checking isValid() after setting the handler tells whether it can still be called.
void HVServiceLink::setDeathHandler(std::function<void()> handler) {
    QMutexLocker lock(&state_->mutex);
    state_->deathHandler = std::move(handler);
}

std::optional<HVCaller> HVServiceLink::ownerCredentials() const {
    QString owner;
    {
        QMutexLocker lock(&state_->mutex);
        // A cached answer returns at once. Otherwise the blocking bus query runs without the lock.
        // Concurrent callers may each ask; a failed answer is not cached, so the next call asks
        // again.
        if (state_->ownerCredentials) return state_->ownerCredentials;
        owner = state_->owner;
    }
    // The link is bound to this one unique name, so its answer never changes.
    std::optional<HVCaller> asked = hvQueryCredentials(QDBusConnection(connectionName_), owner);
    QMutexLocker lock(&state_->mutex);
    if (asked) state_->ownerCredentials = asked;
    return asked;
}

// The watcher stays until destruction; from now on its reports find valid false and are ignored.
void HVServiceLink::invalidate() {
    QMutexLocker lock(&state_->mutex);
    state_->valid = false;
    state_->deathHandler = nullptr;
}

QVariantList HVServiceLink::convertArguments(const HVProtocolMethod& method,
                                             const QVariantList& arguments) const {
    // For example, a member with two parameters called with three arguments throws "... takes 2
    // arguments, not 3".
    if (arguments.size() != method.parameterTypes.size()) {
        throw HVChannelException(QString::fromLatin1(hvchannel::kInvalidArgsError),
                                 QStringLiteral("%1 takes %2 arguments, not %3")
                                     .arg(method.member)
                                     .arg(method.parameterTypes.size())
                                     .arg(arguments.size()));
    }
    QVariantList converted;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        QVariant value;
        // The position in the message counts from 1.
        if (!hvConvertToType(arguments[i], method.parameterTypes[i], value)) {
            throw HVChannelException(QString::fromLatin1(hvchannel::kInvalidArgsError),
                                     QStringLiteral("argument %1 of %2 is not a %3")
                                         .arg(i + 1)
                                         .arg(method.member, method.parameterTypes[i].name()));
        }
        converted.append(value);
    }
    return converted;
}

QVariant HVServiceLink::invoke(const QString& member, const QVariantList& arguments,
                               Delivery delivery) const {
    QString owner;
    {
        QMutexLocker lock(&state_->mutex);
        // Validity is checked only here. A death after this point shows up as a bus error from the
        // send or call below.
        if (!state_->valid) {
            throw HVChannelException(QString::fromLatin1(hvchannel::kInvalidConnectionError),
                                     QStringLiteral("the connection to %1 is invalid").arg(serviceName_));
        }
        owner = state_->owner;
    }
    const HVProtocolMethod* method = protocol_.method(member);
    if (method == nullptr) {
        throw HVChannelException(QString::fromLatin1(hvchannel::kUnknownMethodError),
                                 QStringLiteral("%1 is not part of %2").arg(member, protocol_.interfaceName()));
    }
    QVariantList values = convertArguments(*method, arguments);
    // The code is computed from the converted arguments and then sent as one extra, final byte
    // argument.
    const quint8 code = authorizer_.codeForCall(member, values);
    values.append(QVariant::fromValue(uchar(code)));

    // The destination is the bound owner's unique name, not the well-known name, so a process that
    // takes the name later never receives this call.
    QDBusMessage message = QDBusMessage::createMethodCall(owner, QStringLiteral("/"),
                                                          protocol_.interfaceName(), member);
    message.setArguments(values);
    QDBusConnection connection(connectionName_);
    // With AsDeclared, a one-way member fails only when the message cannot be queued. lastError
    // may then be unset, in which case a generic invalid-connection error is thrown.
    if (method->oneWay && delivery == Delivery::AsDeclared) {
        if (!connection.send(message)) {
            const QDBusError error = connection.lastError();
            throw HVChannelException(
                error.isValid() ? error.name() : QString::fromLatin1(hvchannel::kInvalidConnectionError),
                error.isValid() ? error.message()
                                : QStringLiteral("could not send %1 to %2").arg(member, serviceName_));
        }
        return {};
    }
    // Every other case waits for the reply, including one-way members sent with AwaitAnswer. An
    // error reply or a time-out throws the bus error's name and message.
    const QDBusMessage reply = connection.call(message, QDBus::Block, kBusTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        throw HVChannelException(reply.errorName(), reply.errorMessage());
    }
    // For a member without a result, any reply arguments are ignored and an invalid QVariant is
    // returned.
    if (!method->returnsValue()) return {};
    QVariant result;
    if (reply.arguments().isEmpty() ||
        !hvConvertToType(reply.arguments().constFirst(), method->resultType, result)) {
        throw HVChannelException(QString::fromLatin1(hvchannel::kInvalidArgsError),
                                 QStringLiteral("the reply to %1 is not a %2")
                                     .arg(member, method->resultType.name()));
    }
    return result;
}
