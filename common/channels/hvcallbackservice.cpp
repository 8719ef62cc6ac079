#include "hvcallbackservice.h"

#include "brsdaemonpnsprotocol_adaptor.h"
#include "hvservicelink.h"
#include "syslogger.h"

HVRegistry hvRegistryFromNameServer(const QString& pnsServiceName,
                                    const HVDaemonAuthorizer& authorizer) {
    auto pns = HVServiceLink::lookup(HVRegistry::daemonRegistry(), pnsServiceName,
                                     BRSDaemonPNSProtocolAdaptor::staticMetaObject, authorizer);
    if (!pns) return HVRegistry::session();
    QString address;
    hvGuardedCall([&] { address = pns->call<QString>(QStringLiteral("getNameServer")); },
                  [&](const HVChannelException& e) {
                      brs::logMessage("Exception %s occurred asking %s for the name server: %s\n",
                                      qPrintable(e.name()), qPrintable(pnsServiceName),
                                      qPrintable(e.reason()));
                  });
    pns->invalidate();  // the PNS connection is needed for this one question only
    return address.isEmpty() ? HVRegistry::session() : HVRegistry::atAddress(address);
}

std::unique_ptr<HVService> hvRegisterCallbackService(const QString& pnsServiceName,
                                                     const QString& serviceName,
                                                     const QMetaObject& protocol, QObject* target,
                                                     const HVDaemonAuthorizer& authorizer,
                                                     HVRetryPolicy policy) {
    const HVRegistry registry = hvRegistryFromNameServer(pnsServiceName, authorizer);
    return HVService::registerService(registry, serviceName, protocol, target, authorizer, policy);
}
