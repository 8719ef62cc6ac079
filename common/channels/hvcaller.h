// Who sent a call, as the bus tells it. The authentication code proves only
// that the sender read the connection key, which every local program can;
// a service that must know which account is calling asks the bus for the
// sender's credentials (GetConnectionCredentials on the sender's unique
// name) and decides from them, never from what the call says about itself.
#pragma once

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QVariantList>
#include <QtDBus/QDBusConnection>

#include <cstdint>
#include <optional>

struct HVCaller {
    QString busName;  // the sender's unique name
    uint32_t uid = 0;
    uint32_t pid = 0;  // 0 when the bus does not know it
};

// The credentials of the connection owning uniqueName on the connection's
// bus; nullopt when it has gone or the bus does not answer.
std::optional<HVCaller> hvQueryCredentials(const QDBusConnection& connection,
                                           const QString& uniqueName);

// The caller of the call this thread is serving; nullptr outside a call
// admitted by an access policy.
const HVCaller* hvCurrentCaller();

// One incoming call that has passed the protocol and the code check.
struct HVIncomingCall {
    const QString& serviceName;
    const QString& member;
    const QVariantList& arguments;  // the protocol's types, without the code
    // The sender as the bus knows it; nullptr when the bus no longer does
    // (a one-way call's sender may have ended right after sending).
    const HVCaller* caller;
    const QDBusConnection& connection;  // the service's own connection
};

// Decides which callers a service admits, member by member. Called on the
// service's thread, before the target sees the call; a refused waiting call
// is answered with com.halvorn.Error.AccessDenied, a refused one-way call is
// dropped. The policy logs its refusals. Shared by services of several
// threads, so it must be safe to call from any of them.
class HVAccessPolicy {
public:
    virtual ~HVAccessPolicy() = default;
    virtual bool admits(const HVIncomingCall& call) = 0;
};

// The credentials of the callers of one service connection, asked once per
// unique name and forgotten when the name leaves the bus. Lives on the
// service's thread and is used only there.
class HVCallerCache : public QObject {
    Q_OBJECT
public:
    // At most this many callers are remembered; beyond it the cache starts
    // over (only a name missing its departure notice could stay longer).
    static constexpr int kMaxEntries = 4096;

    explicit HVCallerCache(QObject* parent = nullptr) : QObject(parent) {}
    // Watches the bus's NameOwnerChanged on connection; false when the bus
    // refused the watch.
    bool watch(const QDBusConnection& connection);
    // Ends the watch; a connection is let go only after this (see
    // HVService::invalidate()).
    void unwatch(const QDBusConnection& connection);
    std::optional<HVCaller> caller(const QDBusConnection& connection, const QString& uniqueName);
    int size() const { return int(known_.size()); }

private slots:
    void nameOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);

private:
    QHash<QString, HVCaller> known_;
};

// Sets the current caller for the life of the scope (the checker's dispatch).
class HVCurrentCallerScope {
public:
    explicit HVCurrentCallerScope(const HVCaller& caller);
    ~HVCurrentCallerScope();
    HVCurrentCallerScope(const HVCurrentCallerScope&) = delete;
    HVCurrentCallerScope& operator=(const HVCurrentCallerScope&) = delete;

private:
    const HVCaller* previous_;
};
