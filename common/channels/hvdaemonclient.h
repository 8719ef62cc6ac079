// A user program's connection to one of the daemon's services, and the key
// every user program reads from the driver for it. Every call runs inside
// the exception guard: a failure is handed to the program's handler (the
// pane shows its alert). A refusal (the daemon does not admit this caller
// for the call) leaves the connection as it is; any other failure drops
// it, so later calls find no connection and do nothing until connect()
// succeeds again.
// Used from one thread (the program's main thread). A program that keeps
// its connection across daemon restarts (announcing itself on each
// connect, retrying every 5 seconds with the key read anew) uses
// HVDaemonConnection (hvdaemonconnection.h) instead.
#pragma once

#include <QtCore/QString>
#include <QtCore/QVariant>
#include <functional>
#include <memory>
#include <optional>

#include "hvchannelexception.h"
#include "hvdaemonauthorizer.h"

class HVServiceLink;

// The connection key every user program reads from the driver's key node.
// When the node cannot be read the failure is logged and the key is 0, so
// the daemon refuses the program's calls.
quint32 hvReadDriverKey();
// The authorizer of a user program, made with that key.
HVDaemonAuthorizer hvAuthorizerFromDriver();

class HVDaemonClient {
public:
    using FailureHandler = std::function<void(const HVChannelException&)>;

    // serviceName on the daemon's registry, checked against protocol (the
    // protocol's generated adaptor's staticMetaObject).
    HVDaemonClient(QString serviceName, const QMetaObject& protocol,
                   const HVDaemonAuthorizer& authorizer);
    ~HVDaemonClient();
    HVDaemonClient(const HVDaemonClient&) = delete;
    HVDaemonClient& operator=(const HVDaemonClient&) = delete;

    void setFailureHandler(FailureHandler handler) { onFailure_ = std::move(handler); }
    // One-way members sent with the daemon's answer requested, so that a
    // refused change reaches the failure handler instead of vanishing.
    void setAwaitOneWayAnswers(bool await) { awaitOneWay_ = await; }

    // Looks the service up anew; false when no process serves it.
    bool connect();
    bool isConnected() const { return link_ != nullptr; }
    // Invalidates and forgets the connection.
    void drop();

    // member with its arguments inside the guard. nullopt when there is no
    // connection or the call failed (the handler has run; the connection
    // is gone unless the call was refused); the result otherwise (invalid
    // for one-way members).
    std::optional<QVariant> invoke(const QString& member, const QVariantList& arguments = {});

    template <typename R, typename... A>
    std::optional<R> call(const QString& member, const A&... arguments) {
        auto result = invoke(member, QVariantList{QVariant::fromValue(arguments)...});
        if (!result) return std::nullopt;
        return qvariant_cast<R>(*result);
    }
    // A member without result; false when not sent.
    template <typename... A>
    bool send(const QString& member, const A&... arguments) {
        return invoke(member, QVariantList{QVariant::fromValue(arguments)...}).has_value();
    }

private:
    QString serviceName_;
    const QMetaObject& protocol_;
    HVDaemonAuthorizer authorizer_;
    std::shared_ptr<HVServiceLink> link_;
    FailureHandler onFailure_;
    bool awaitOneWay_ = false;
};
