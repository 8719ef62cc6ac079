#include "keptconnection.h"

namespace brs::daemon {

KeptConnection::KeptConnection(QString serviceName, const QMetaObject& protocol,
                               const HVRegistry& registry, const HVDaemonAuthorizer& authorizer,
                               std::function<void()> onDeath)
    : serviceName_(std::move(serviceName)),
      protocol_(protocol),
      registry_(registry),
      authorizer_(authorizer),
      onDeath_(std::move(onDeath)) {}

std::shared_ptr<HVServiceLink> KeptConnection::current() const {
    std::lock_guard lock(mutex_);
    if (link_ && !link_->isValid()) return nullptr;
    return link_;
}

std::shared_ptr<HVServiceLink> KeptConnection::open() {
    if (auto kept = current()) return kept;
    // The lookup may wait for the bus; it runs outside the lock so a death
    // or a release on another thread is never held up by it.
    std::shared_ptr<HVServiceLink> found =
        HVServiceLink::lookup(registry_, serviceName_, protocol_, authorizer_);
    if (!found) return nullptr;
    found->setDeathHandler([this, raw = found.get()] { died(raw); });
    // A death between the lookup and the handler left the link invalid
    // without telling anyone: it is not kept.
    if (!found->isValid()) return nullptr;
    std::lock_guard lock(mutex_);
    if (link_ && link_->isValid()) return link_;  // another thread kept one meanwhile
    link_ = found;
    return link_;
}

void KeptConnection::release() {
    std::shared_ptr<HVServiceLink> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped = std::move(link_);
    }
    if (dropped) dropped->invalidate();
}

void KeptConnection::died(const HVServiceLink* link) {
    std::shared_ptr<HVServiceLink> dropped;
    {
        std::lock_guard lock(mutex_);
        if (link_.get() != link) return;  // not the kept one (any more)
        dropped = std::move(link_);
    }
    if (onDeath_) onDeath_();
    // dropped goes here, outside the lock; a call still using the link
    // holds its own reference.
}

}  // namespace brs::daemon
