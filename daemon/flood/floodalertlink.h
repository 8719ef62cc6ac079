// The flood watcher's alerts over the process channels: one-way
// processFloodAlert / processScanAlert calls on the alert application's
// "BRSAlerterFloodServer" service, each carrying the packet's whole
// 1092-byte entry.
#pragma once

#include <functional>
#include <memory>

#include "flooddetector.h"

class HVServiceLink;
class HVRegistry;
class HVDaemonAuthorizer;

namespace brs::daemon {

inline constexpr const char* kAlerterFloodServer = "BRSAlerterFloodServer";

class AlerterFloodLink : public FloodAlertSink {
public:
    // The kept connection to the flood service, or a new one; nullptr when
    // none can be made.
    using Connect = std::function<std::shared_ptr<HVServiceLink>()>;

    // alerterRunning: whether an alert application has announced itself;
    // release invalidates and forgets the kept connection.
    // admit, when given, decides whether the link's owner may have the
    // alerts; it is asked before every alert sent.
    using Admit = std::function<bool(const HVServiceLink&)>;
    AlerterFloodLink(std::function<bool()> alerterRunning, Connect connect,
                     std::function<void()> release, Admit admit = {});

    // A connect that looks the flood service up on registry, for a caller
    // that keeps no connection of its own.
    static Connect lookupOn(const HVRegistry& registry, const HVDaemonAuthorizer& authorizer);

    bool ensureConnection() override;
    void sendFloodAlert(const brisel_message_entry& entry) override;
    void sendScanAlert(const brisel_message_entry& entry) override;
    void dropConnection() override;

private:
    void send(const char* member, const brisel_message_entry& entry);

    std::function<bool()> alerterRunning_;
    Connect connect_;
    std::function<void()> release_;
    Admit admit_;
    std::shared_ptr<HVServiceLink> link_;  // the watcher thread's reference
};

}  // namespace brs::daemon
