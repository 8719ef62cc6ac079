// A connection the daemon keeps to one of a client's call-back services:
// looked up on first need, kept for the next messages, dropped when the
// service's name loses its owner.
//
// The link is shared, never borrowed: every user takes its own reference
// under the lock, so a death handled on another thread (which clears the
// field and invalidates the link) can never free a link that a call is
// still using; such a call fails with the channel layer's exception, which
// the caller's guard logs, and the next use looks the service up anew.
#pragma once

#include <QtCore/QString>

#include <functional>
#include <memory>
#include <mutex>

#include "hvdaemonauthorizer.h"
#include "hvregistry.h"
#include "hvservicelink.h"

namespace brs::daemon {

class KeptConnection {
public:
    // onDeath runs on the channel layer's watcher thread after the kept link
    // died and was dropped.
    KeptConnection(QString serviceName, const QMetaObject& protocol, const HVRegistry& registry,
                   const HVDaemonAuthorizer& authorizer, std::function<void()> onDeath = {});
    KeptConnection(const KeptConnection&) = delete;
    KeptConnection& operator=(const KeptConnection&) = delete;

    // Decides whether the owner of a link may receive this service's
    // messages; set once, before the connection is used.
    using Admit = std::function<bool(const HVServiceLink&)>;
    void setAdmit(Admit admit) { admit_ = std::move(admit); }

    // The kept link, or nullptr when none is kept (or the kept one died, or
    // its owner is not admitted).
    std::shared_ptr<HVServiceLink> current() const;
    // The kept link, looked up and kept when there is none; nullptr when no
    // process owns the service's name, or when its owner is not admitted
    // (refused, when given, tells which). A refused link stays kept until
    // it dies, so the same owner is not looked up again for every message.
    std::shared_ptr<HVServiceLink> open(bool* refused = nullptr);
    // The kept link, or one looked up and kept, whoever owns the name: for
    // notices that carry nothing but "look at the settings again", which
    // an owner who may no longer have the events must hear most of all.
    std::shared_ptr<HVServiceLink> openWhateverTheOwner() { return lookUp(); }
    // Invalidates and drops the kept link (no death handler runs).
    void release();

    const QString& serviceName() const { return serviceName_; }

private:
    void died(const HVServiceLink* link);
    std::shared_ptr<HVServiceLink> kept() const;
    std::shared_ptr<HVServiceLink> lookUp();
    bool admitted(const std::shared_ptr<HVServiceLink>& link) const;

    const QString serviceName_;
    const QMetaObject& protocol_;
    const HVRegistry registry_;
    const HVDaemonAuthorizer& authorizer_;
    const std::function<void()> onDeath_;
    Admit admit_;
    mutable std::mutex mutex_;
    std::shared_ptr<HVServiceLink> link_;
};

}  // namespace brs::daemon
