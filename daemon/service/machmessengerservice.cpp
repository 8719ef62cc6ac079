/*
 * Forwards the daemon protocol's client announcements, log clears, status-item refresh and
 * name-server query straight to the shared MachMessenger, with no conversion or state of its own,
 * on whichever thread the service runs.
 */
#include "machmessengerservice.h"

#include "machmessenger.h"

namespace brs::daemon {

QString MachMessengerService::getNameServer() {
    return messenger_.getNameServer();
}

void MachMessengerService::alerterIsClosingNotification() {
    messenger_.alerterIsClosingNotification();
}

void MachMessengerService::alerterIsRunningNotification() {
    messenger_.alerterIsRunningNotification();
}

void MachMessengerService::clearAppLog() {
    messenger_.clearAppLog();
}

void MachMessengerService::clearFirewallLog() {
    messenger_.clearFirewallLog();
}

void MachMessengerService::prefsIsRunningNotification() {
    messenger_.prefsIsRunningNotification();
}

void MachMessengerService::updateStatusItemState() {
    messenger_.updateStatusItemState();
}

}  // namespace brs::daemon
