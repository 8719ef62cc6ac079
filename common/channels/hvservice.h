// A registered service: its own bus connection owning exactly one name,
// with a protocol checker as root object at "/", served on its own thread
// with its own event loop, so a slow call on one service never holds up
// another. The service lives until it is invalidated or destroyed.
#pragma once

#include <QtCore/QString>

#include <atomic>
#include <chrono>
#include <memory>

#include "hvdaemonauthorizer.h"
#include "hvregistry.h"

class QThread;
class HVProtocolChecker;
class HVAccessPolicy;

// How often a name is requested before registration gives up.
struct HVRetryPolicy {
    int tries = 10;
    std::chrono::milliseconds pause = std::chrono::seconds(2);

    // 10 tries, 2 seconds apart: the daemon's and most clients' services.
    static HVRetryPolicy standard() { return {}; }
    // One try: the status item's call-back service.
    static HVRetryPolicy single() { return {1, std::chrono::milliseconds(0)}; }
};

// The bus name of a service: "com.halvorn." followed by its name.
QString hvBusName(const QString& serviceName);

class HVService {
public:
    // Registers serviceName on the registry for target, which must
    // implement every method of protocol (the staticMetaObject of the
    // protocol's generated adaptor). The name is requested without
    // queueing; "already taken", like a bus that cannot be reached, is a
    // failed try, followed by the policy's pause. Returns nullptr, after a log line naming the reason, when the
    // target lacks a method, the registry cannot be reached or every try
    // failed. The target is called on the service's thread and must
    // outlive the service. With an access policy (which must outlive the
    // service too) each call's sender is identified by the bus and the
    // policy decides whether the target sees it.
    static std::unique_ptr<HVService> registerService(const HVRegistry& registry,
                                                      const QString& serviceName,
                                                      const QMetaObject& protocol, QObject* target,
                                                      const HVDaemonAuthorizer& authorizer,
                                                      HVRetryPolicy policy,
                                                      HVAccessPolicy* access = nullptr);
    ~HVService();
    HVService(const HVService&) = delete;
    HVService& operator=(const HVService&) = delete;

    const QString& serviceName() const { return serviceName_; }
    // The thread serving the calls.
    QThread* thread() const { return thread_.get(); }
    bool isValid() const { return valid_; }
    // Drops the name, ends the connection and stops the thread, after the
    // call in progress (if any) has returned; so never from the service's
    // own thread, nor may the service be destroyed there. Safe from any
    // other thread, any number of times.
    void invalidate();

private:
    HVService(QString serviceName, QString connectionName);
    bool requestName(const HVRegistry& registry, HVRetryPolicy policy);

    QString serviceName_;
    QString connectionName_;
    std::unique_ptr<QThread> thread_;
    std::unique_ptr<HVProtocolChecker> checker_;
    std::atomic<bool> valid_{false};
};
