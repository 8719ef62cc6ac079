// A client's call-back service, registered where the daemon can find it:
// the client asks the daemon's name-server (PNS) service for the daemon's
// registry and registers there. When no PNS service answers, the service is
// registered on the client's own session bus, where the daemon cannot see
// it.
//
// Only the daemon calls the clients' call-back services: every call's
// sender must be root as the bus tells it (its credentials, never the
// connection key, which every local user can read). A call from another
// account is refused with com.halvorn.Error.AccessDenied (a one-way call is
// dropped) and logged once a minute per account.
#pragma once

#include <QtCore/QString>

#include <memory>
#include <optional>

#include "hvcaller.h"
#include "hvrefusallog.h"
#include "hvservice.h"

class HVDaemonCallersOnly : public HVAccessPolicy {
public:
    bool admits(const HVIncomingCall& call) override;
    // The one policy of the process's call-back services.
    static HVDaemonCallersOnly& shared();

private:
    HVRefusalLog refusals_;
};

// pnsServiceName: "BRSDaemonPNSServerForAlerter", "...ForPrefs" or
// "...ForStatusItem". Returns nullptr (after a log line) when the service
// could not be registered; the client goes on without it.
std::unique_ptr<HVService> hvRegisterCallbackService(const QString& pnsServiceName,
                                                     const QString& serviceName,
                                                     const QMetaObject& protocol, QObject* target,
                                                     const HVDaemonAuthorizer& authorizer,
                                                     HVRetryPolicy policy);

// The registry the PNS service hands out, or the session bus when none
// answers (exceptions of the PNS call are logged).
HVRegistry hvRegistryFromNameServer(const QString& pnsServiceName,
                                    const HVDaemonAuthorizer& authorizer);

// The registry the PNS service hands out, asked on each of the policy's
// tries; nullopt (logged) when no PNS service answered any of them.
std::optional<HVRegistry> hvFindNameServer(const QString& pnsServiceName,
                                           const HVDaemonAuthorizer& authorizer,
                                           HVRetryPolicy policy);
