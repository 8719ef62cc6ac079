// The platform's answers behind the daemon's access decisions: polkit's
// authority for the administrator action, logind for active sessions.
#pragma once

#include "callbackowners.h"
#include "memberaccess.h"

namespace brs::daemon {

// Asks the authority whether the call's sender (its bus name as the
// subject, no interaction) holds the administrator action; false on any
// failure or without an authority.
DaemonAccess::AdminGrant adminActionGranted();

// Asks logind whether the account has an active session; nullopt without
// logind.
CallbackOwners::ActiveSession activeSessionOfUser();

}  // namespace brs::daemon
