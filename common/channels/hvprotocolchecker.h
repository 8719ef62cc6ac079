// The root object of every registered service: admits only its protocol's
// methods, checks each call's authentication code once for all of them,
// and hands admitted calls to the target object on the service's thread.
// A call with a wrong code is answered with com.halvorn.Error.Authentication
// (a one-way call is dropped) and logged once a minute per account and
// member; a call outside the protocol, or with other
// argument types, is answered with a D-Bus error and never reaches the target.
// With an access policy, every call's sender is identified by the bus and
// the policy decides whether the target sees the call; while it runs, the
// caller is hvCurrentCaller().
#pragma once

#include <QtDBus/QDBusVirtualObject>

#include <vector>

#include "hvcaller.h"
#include "hvdaemonauthorizer.h"
#include "hvprotocol.h"
#include "hvrefusallog.h"

class HVProtocolChecker : public QDBusVirtualObject {
public:
    HVProtocolChecker(const QMetaObject& protocol, QObject* target,
                      const HVDaemonAuthorizer& authorizer, QString serviceName,
                      HVAccessPolicy* access = nullptr);

    // Starts following the callers' departures on the service's connection
    // (only with an access policy); false when the bus refused.
    bool watchCallers(const QDBusConnection& connection);
    void unwatchCallers(const QDBusConnection& connection);

    // Finds the target's method for every protocol method: an invokable
    // with the member's name, the protocol's parameter types (without the
    // code) and its result type. False, naming the first one missing, when
    // the target does not implement the whole protocol.
    bool bindTarget(QString* missing);

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    struct Binding {
        const HVProtocolMethod* method;
        int targetIndex;
    };
    const Binding* bindingFor(const QDBusMessage& message) const;
    void refuse(const QDBusMessage& message, const QDBusConnection& connection, const char* error,
                const QString& reason) const;
    bool convertArguments(const QDBusMessage& message, const HVProtocolMethod& method,
                          QVariantList& arguments) const;
    bool admitted(const QDBusMessage& message, const HVProtocolMethod& method,
                  const QVariantList& arguments, const QDBusConnection& connection,
                  std::optional<HVCaller>& caller);
    void invoke(const Binding& binding, const QDBusMessage& message, QVariantList& arguments,
                const QDBusConnection& connection);

    HVProtocol protocol_;
    QObject* target_;
    const HVDaemonAuthorizer authorizer_;
    QString serviceName_;
    std::vector<Binding> bindings_;
    HVAccessPolicy* access_;
    HVCallerCache* callers_;  // a child: lives and moves with the checker
    HVRefusalLog wrongCodes_;
};
