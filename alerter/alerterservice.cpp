/*
 * Takes the daemon's calls on the service threads and returns without waiting for any alert. Event
 * records are decoded, and those that decode are handed to the controller's queues. Users and
 * auto-respond notices are posted to the controller's own thread, while the ignore list is
 * reloaded on the calling thread.
 */
#include "alerterservice.h"

#include "controller.h"
#include "syslogger.h"

namespace brs::alerter {

namespace {

// A record of the daemon's: exactly 1092 bytes, else dropped with a log line.
std::optional<brisel_message_entry> entryOf(const QByteArray& data, const char* member) {
    // The QByteArray's bytes are viewed as unsigned bytes in place for decoding, with no copy made
    // first.
    auto entry = decodeRecord<brisel_message_entry>(
        std::span(reinterpret_cast<const uint8_t*>(data.constData()), static_cast<std::size_t>(data.size())));
    if (!entry) {
        logMessage("%s: dropped an event of %lld bytes\n", member, static_cast<long long>(data.size()));
    }
    return entry;
}

}  // namespace

void BRSAlerterService::processPacket_isAsk_isAppAlert(const QByteArray& data, uchar isAsk,
                                                       uchar isAppAlert) {
    if (auto entry = entryOf(data, "processPacket")) {
        // Ask wins over application: an event flagged as both goes to the ask queue, because
        // enqueuePacket tests isAsk first.
        controller_.queues().enqueuePacket(*entry, isAsk != 0, isAppAlert != 0);
    }
}

void BRSAlerterService::processFloodAlert(const QByteArray& data) {
    if (auto entry = entryOf(data, "processFloodAlert")) {
        controller_.queues().enqueueReport(*entry, AlertKind::Flood);
    }
}

void BRSAlerterService::processScanAlert(const QByteArray& data) {
    if (auto entry = entryOf(data, "processScanAlert")) {
        controller_.queues().enqueueReport(*entry, AlertKind::Scan);
    }
}

// The settings the main thread reads are changed there, and a quit it
// calls for happens there too.
void BRSAlerterService::updateUsers() {
    // A queued invocation posts the call to the controller's event loop and returns at once, so
    // the service thread never blocks on the main thread.
    QMetaObject::invokeMethod(&controller_, [c = &controller_] { c->updateUsersMain(); },
                              Qt::QueuedConnection);
}

void BRSAlerterService::updateAutoRespond() {
    QMetaObject::invokeMethod(&controller_, [c = &controller_] { c->updateAutoRespond(); },
                              Qt::QueuedConnection);
}

void BRSAlerterService::updateIgnoreList() {
    // Unlike the two notices above, this reload runs on the service thread itself.
    controller_.ignoreList().load(controller_.ignoreListPath());
}

}  // namespace brs::alerter
