/*
 * Wraps the platform's authorization check and login-session query as the callbacks that
 * DaemonAccess and CallbackOwners take.
 */
#include "platformchecks.h"

#include "platform/authorization.h"
#include "platform/loginsession.h"

namespace brs::daemon {

DaemonAccess::AdminGrant adminActionGranted() {
    return [](const HVIncomingCall& call) {
        // A call without a caller is refused, and only an Authorized result grants the action;
        // every other result counts as a refusal.
        return call.caller &&
               hvCheckBusNameAuthorization(call.connection, call.caller->busName,
                                           QString::fromLatin1(kBriselAdminAction)) ==
                   HVAuthorizationResult::Authorized;
    };
}

CallbackOwners::ActiveSession activeSessionOfUser() {
    return [](uint32_t uid) { return hvUserHasActiveSession(uid); };
}

}  // namespace brs::daemon
