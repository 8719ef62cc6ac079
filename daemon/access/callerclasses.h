// The classes of accounts the daemon tells apart when it decides who may
// call a member or receive a call-back: administrators (root and the
// daemon's own account, which can do anything the daemon can anyway),
// authorized users ("authUsers"), alert users ("alertUsers") and status
// users ("statusUsers"). A uid is placed by the account database of the
// daemon's root and the settings file, read anew for every question.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "hvrefusallog.h"

namespace brs::daemon {

class SettingsFile;

enum class UserList { Authorized, Alert, Status };

// The settings key of a list ("authUsers", "alertUsers", "statusUsers").
const char* keyOf(UserList list);

class CallerClasses {
public:
    explicit CallerClasses(SettingsFile& settings, uid_t daemonUid);

    bool isAdministrator(uint32_t uid) const { return uid == 0 || uid == daemonUid_; }
    // The account name of uid; nullopt when the account database has none.
    std::optional<std::string> userName(uint32_t uid) const;
    // Whether uid's account is in the list.
    bool inList(uint32_t uid, UserList list) const;

private:
    SettingsFile& settings_;
    const uid_t daemonUid_;
};

}  // namespace brs::daemon
