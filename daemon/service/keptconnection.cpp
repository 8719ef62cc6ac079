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

std::shared_ptr<HVServiceLink> KeptConnection::kept() const {
    std::lock_guard lock(mutex_);
    if (link_ && !link_->isValid()) return nullptr;
    return link_;
}

// Asked outside the lock: the answer may take a question to the bus.
bool KeptConnection::admitted(const std::shared_ptr<HVServiceLink>& link) const {
    return !admit_ || admit_(*link);
}

std::shared_ptr<HVServiceLink> KeptConnection::current() const {
    std::shared_ptr<HVServiceLink> link = kept();
    return link && admitted(link) ? link : nullptr;
}

std::shared_ptr<HVServiceLink> KeptConnection::open(bool* refused) {
    if (refused) *refused = false;
    std::shared_ptr<HVServiceLink> link = lookUp();
    if (!link || admitted(link)) return link;
    if (refused) *refused = true;
    return nullptr;
}

std::shared_ptr<HVServiceLink> KeptConnection::lookUp() {
    if (auto link = kept()) return link;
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
