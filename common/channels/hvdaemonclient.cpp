#include "hvdaemonclient.h"

#include "driver/driver_client.h"
#include "hvregistry.h"
#include "hvservicelink.h"

quint32 hvReadDriverKey() {
    uint32_t key = 0;
    brs::device_setup_key(&key);  // logs when the node cannot be opened; the key stays 0
    return key;
}

HVDaemonAuthorizer hvAuthorizerFromDriver() { return HVDaemonAuthorizer(hvReadDriverKey()); }

HVDaemonClient::HVDaemonClient(QString serviceName, const QMetaObject& protocol,
                               const HVDaemonAuthorizer& authorizer)
    : serviceName_(std::move(serviceName)), protocol_(protocol), authorizer_(authorizer) {}

HVDaemonClient::~HVDaemonClient() { drop(); }

bool HVDaemonClient::connect() {
    drop();
    link_ =
        HVServiceLink::lookup(HVRegistry::daemonRegistry(), serviceName_, protocol_, authorizer_);
    return link_ != nullptr;
}

void HVDaemonClient::drop() {
    if (link_) link_->invalidate();
    link_.reset();
}

std::optional<QVariant> HVDaemonClient::invoke(const QString& member,
                                               const QVariantList& arguments) {
    if (!link_) return std::nullopt;
    // The link is held for the call, so a handler that drops the
    // connection never frees it under the call.
    std::shared_ptr<HVServiceLink> link = link_;
    QVariant result;
    const auto delivery = awaitOneWay_ ? HVServiceLink::Delivery::AwaitAnswer
                                       : HVServiceLink::Delivery::AsDeclared;
    bool done = hvGuardedCall([&] { result = link->invoke(member, arguments, delivery); },
                              [&](const HVChannelException& e) {
                                  if (!hvIsRefusal(e)) drop();
                                  if (onFailure_) onFailure_(e);
                              });
    if (!done) return std::nullopt;
    return result;
}
