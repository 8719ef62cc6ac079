#include "platformchecks.h"

namespace brs::daemon {

DaemonAccess::AdminGrant adminActionGranted() {
    // Fails closed until the authority's client is part of the daemon.
    return [](const HVIncomingCall&) { return false; };
}

CallbackOwners::ActiveSession activeSessionOfUser() {
    return [](uint32_t) -> std::optional<bool> { return std::nullopt; };
}

}  // namespace brs::daemon
