// A kept connection to a registered service: found by a lookup on a
// registry, bound to the process that owned the name at that moment, and
// checked against the service's protocol on the sending side. Every call
// carries the authentication code. Waiting calls give up after 15 seconds;
// one-way calls return at once, unless the caller asks for the receiver's
// answer (then a refusal comes back). Every failure is an HVChannelException.
#pragma once

#include <QtCore/QString>
#include <QtCore/QVariant>

#include <functional>
#include <memory>
#include <type_traits>

#include "hvcaller.h"
#include "hvchannelexception.h"
#include "hvdaemonauthorizer.h"
#include "hvprotocol.h"
#include "hvregistry.h"

class HVServiceLink {
public:
    // Request and reply time-out of every waiting call and of the lookup.
    static constexpr int kTimeoutMs = 15000;
    // What QtDBus is given for it: its time-outs are coarse Qt timers, which
    // fire up to 5 % early or late, so it gets 15 s / 0.95 and a call gives
    // up between 15.0 and 16.6 s, never before 15 s.
    static constexpr int kBusTimeoutMs = (kTimeoutMs * 20 + 18) / 19;

    // Looks serviceName up on the registry; nullptr when no process owns
    // it (the caller skips its message) or the registry cannot be reached.
    static std::shared_ptr<HVServiceLink> lookup(const HVRegistry& registry,
                                                 const QString& serviceName,
                                                 const QMetaObject& protocol,
                                                 const HVDaemonAuthorizer& authorizer);
    ~HVServiceLink();
    HVServiceLink(const HVServiceLink&) = delete;
    HVServiceLink& operator=(const HVServiceLink&) = delete;

    const QString& serviceName() const { return serviceName_; }
    // False once the service's name lost its owner or invalidate() ran.
    bool isValid() const;

    // The connection-death notification: called once, on the channel
    // layer's watcher thread, when the service's name loses its owner.
    // Not called after invalidate().
    void setDeathHandler(std::function<void()> handler);
    // The credentials of the process the link is bound to, as the bus tells
    // them (asked once); nullopt when the bus does not know the owner.
    std::optional<HVCaller> ownerCredentials() const;
    void invalidate();

    // How a one-way member is sent: as declared (nothing comes back), or
    // with a reply requested, so that the receiver's refusal (a wrong code,
    // access denied) reaches the caller; the receiver answers it either way.
    enum class Delivery { AsDeclared, AwaitAnswer };

    // Sends member with the arguments (converted to the protocol's types)
    // and the code; the result of a waiting call with a result, else an
    // invalid QVariant. Throws HVChannelException.
    QVariant invoke(const QString& member, const QVariantList& arguments,
                    Delivery delivery = Delivery::AsDeclared) const;

    template <typename R = void, typename... A>
    R call(const QString& member, const A&... arguments) const {
        QVariant result = invoke(member, QVariantList{QVariant::fromValue(arguments)...});
        if constexpr (!std::is_void_v<R>) return qvariant_cast<R>(result);
    }

private:
    struct State;
    HVServiceLink(const HVRegistry& registry, QString serviceName, const QMetaObject& protocol,
                  const HVDaemonAuthorizer& authorizer);
    bool attach();
    QVariantList convertArguments(const HVProtocolMethod& method, const QVariantList& arguments) const;

    QString connectionName_;
    QString serviceName_;
    HVProtocol protocol_;
    const HVDaemonAuthorizer authorizer_;
    std::shared_ptr<State> state_;
};
