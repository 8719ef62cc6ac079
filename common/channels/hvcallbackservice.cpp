/*
 * Lets only root senders into call-back services and finds the registry in which to register them.
 * askNameServer makes one getNameServer call to the PNS service and then drops that connection.
 * The two public lookups built on it either fall back to the session bus at once or retry on the
 * policy's schedule. hvRegisterCallbackService uses the fallback form and attaches the shared
 * root-only policy to the new service.
 */
#include "hvcallbackservice.h"

#include "brsdaemonpnsprotocol_adaptor.h"
#include "hvservicelink.h"
#include "syslogger.h"

#include <thread>

bool HVDaemonCallersOnly::admits(const HVIncomingCall& call) {
    // A known caller with uid 0 is admitted without logging. Every other case, including a sender
    // the bus no longer knows, is refused.
    if (call.caller && call.caller->uid == 0) return true;
    const uint32_t uid = call.caller ? call.caller->uid : HVRefusalLog::kUnknownSender;
    // Senders the bus no longer knows are all counted under HVRefusalLog::kUnknownSender, so they
    // share one entry of the refusal log.
    if (refusals_.shouldLog(uid, {})) {
        if (call.caller) {
            brs::logMessage("%s: Refused %s from uid %u: only the daemon calls this service\n",
                            qPrintable(call.serviceName), qPrintable(call.member), uid);
        } else {
            brs::logMessage("%s: Refused %s from a sender that has left the bus\n",
                            qPrintable(call.serviceName), qPrintable(call.member));
        }
    }
    return false;
}

HVDaemonCallersOnly& HVDaemonCallersOnly::shared() {
    // A function-local static is built once, on first use; services on every thread get this one
    // instance and its refusal log.
    static HVDaemonCallersOnly policy;
    return policy;
}

namespace {

// One question to the PNS service: the registry it hands out; nullopt when
// no PNS service answers.
std::optional<HVRegistry> askNameServer(const QString& pnsServiceName,
                                        const HVDaemonAuthorizer& authorizer) {
    auto pns = HVServiceLink::lookup(HVRegistry::daemonRegistry(), pnsServiceName,
                                     BRSDaemonPNSProtocolAdaptor::staticMetaObject, authorizer);
    // A failed lookup means no PNS service answered, which is the only case where the result is
    // nullopt.
    if (!pns) return std::nullopt;
    QString address;
    // When the call throws, address stays empty, so the result below is the session bus, not
    // nullopt. A PNS service that answers with an error therefore ends hvFindNameServer's retries
    // at once.
    hvGuardedCall([&] { address = pns->call<QString>(QStringLiteral("getNameServer")); },
                  [&](const HVChannelException& e) {
                      brs::logMessage("Exception %s occurred asking %s for the name server: %s\n",
                                      qPrintable(e.name()), qPrintable(pnsServiceName),
                                      qPrintable(e.reason()));
                  });
    pns->invalidate();  // the PNS connection is needed for this one question only
    return address.isEmpty() ? HVRegistry::session() : HVRegistry::atAddress(address);
}

}  // namespace

HVRegistry hvRegistryFromNameServer(const QString& pnsServiceName,
                                    const HVDaemonAuthorizer& authorizer) {
    return askNameServer(pnsServiceName, authorizer).value_or(HVRegistry::session());
}

std::optional<HVRegistry> hvFindNameServer(const QString& pnsServiceName,
                                           const HVDaemonAuthorizer& authorizer,
                                           HVRetryPolicy policy) {
    // With tries set to 3, the service is asked up to three times, with a pause after the first
    // and second tries only. With tries at 0 or below, nothing is asked and the failure is logged
    // straight away.
    for (int attempt = 1; attempt <= policy.tries; ++attempt) {
        if (auto registry = askNameServer(pnsServiceName, authorizer)) return registry;
        if (attempt < policy.tries) std::this_thread::sleep_for(policy.pause);
    }
    brs::logMessage("Could not find %s after %d tries\n", qPrintable(pnsServiceName),
                    policy.tries);
    return std::nullopt;
}

std::unique_ptr<HVService> hvRegisterCallbackService(const QString& pnsServiceName,
                                                     const QString& serviceName,
                                                     const QMetaObject& protocol, QObject* target,
                                                     const HVDaemonAuthorizer& authorizer,
                                                     HVRetryPolicy policy) {
    // The fallback form never fails, so registration still goes ahead on the session bus when no
    // PNS service answers.
    const HVRegistry registry = hvRegistryFromNameServer(pnsServiceName, authorizer);
    return HVService::registerService(registry, serviceName, protocol, target, authorizer, policy,
                                      &HVDaemonCallersOnly::shared());
}
