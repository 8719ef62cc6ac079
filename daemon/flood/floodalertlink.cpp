/*
 * Implements FloodAlertSink for the flood watcher. ensureConnection keeps one link to the alert
 * application's flood service: it drops a link that is no longer valid and makes a new one only
 * while an alerter is running. send encodes the entry and makes the call only if admit allows the
 * link's owner, and it does nothing without a link, so ensureConnection must succeed first.
 * dropConnection forgets the link and releases it.
 */
#include "floodalertlink.h"

#include <QtCore/QByteArray>

#include "brsalerterprotocol_adaptor.h"
#include "hvchannelexception.h"
#include "hvservicelink.h"
#include "syslogger.h"

namespace brs::daemon {

AlerterFloodLink::AlerterFloodLink(std::function<bool()> alerterRunning, Connect connect,
                                   std::function<void()> release, Admit admit)
    : alerterRunning_(std::move(alerterRunning)),
      connect_(std::move(connect)),
      release_(std::move(release)),
      admit_(std::move(admit)) {}

AlerterFloodLink::Connect AlerterFloodLink::lookupOn(const HVRegistry& registry,
                                                     const HVDaemonAuthorizer& authorizer) {
    // Captures registry and authorizer by reference, so both must outlive the returned Connect.
    return [&registry, &authorizer] {
        return HVServiceLink::lookup(registry, QString::fromLatin1(kAlerterFloodServer),
                                     BRSAlerterProtocolAdaptor::staticMetaObject, authorizer);
    };
}

bool AlerterFloodLink::ensureConnection() {
    // A link whose service went away is dropped; the next packet makes a new one.
    if (link_ && !link_->isValid()) link_.reset();
    if (link_) return true;
    // No connection attempt, and no log line, while no alert application has announced itself.
    if (!alerterRunning_()) return false;
    link_ = connect_();
    if (!link_) {
        logMessage("BRSDaemon: Could not establish connection with Alerter\n");
        return false;
    }
    return true;
}

void AlerterFloodLink::send(const char* member, const brisel_message_entry& entry) {
    if (!link_) return;
    // The link is kept while its owner lives; whether that owner may have
    // alerts is asked for every alert (its user may have left the list).
    if (admit_ && !admit_(*link_)) return;
    // The buffer is exactly kSize bytes, and encodeRecord fills the whole span.
    QByteArray data(static_cast<qsizetype>(brisel_message_entry::kSize), Qt::Uninitialized);
    encodeRecord(entry, std::span<uint8_t, brisel_message_entry::kSize>(
                            reinterpret_cast<uint8_t*>(data.data()), brisel_message_entry::kSize));
    // The local copy holds its own reference to the link for the duration of the call.
    auto link = link_;
    hvGuardedCall([&] { link->call(QString::fromLatin1(member), data); }, hvLogDaemonException);
}

void AlerterFloodLink::sendFloodAlert(const brisel_message_entry& entry) {
    send("processFloodAlert", entry);
}
void AlerterFloodLink::sendScanAlert(const brisel_message_entry& entry) {
    send("processScanAlert", entry);
}

void AlerterFloodLink::dropConnection() {
    // link_ is emptied in both branches; when release_ is given, it is left to that callback to
    // invalidate the kept connection, otherwise the link is invalidated here.
    auto link = std::move(link_);
    if (release_) {
        release_();
    } else if (link) {
        link->invalidate();
    }
}

}  // namespace brs::daemon
