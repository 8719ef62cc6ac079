/*
 * Places a uid into a user list by looking up its account name and searching for that name in the
 * string array stored under the list's settings key. The settings are reloaded on every inList
 * call.
 */
#include "callerclasses.h"

#include <algorithm>
#include <vector>

#include "settings.h"
#include "settingskeys.h"
#include "users/accounts.h"

namespace brs::daemon {

// The kAuthUsers fallback is reached only by a value outside the three enumerators.
const char* keyOf(UserList list) {
    switch (list) {
        case UserList::Authorized:
            return settings::kAuthUsers;
        case UserList::Alert:
            return settings::kAlertUsers;
        case UserList::Status:
            return settings::kStatusUsers;
    }
    return settings::kAuthUsers;
}

CallerClasses::CallerClasses(SettingsFile& settings, uid_t daemonUid)
    : settings_(settings), daemonUid_(daemonUid) {}

std::optional<std::string> CallerClasses::userName(uint32_t uid) const {
    auto account = users::findAccountById(static_cast<uid_t>(uid));
    if (!account) return std::nullopt;
    return account->name;
}

bool CallerClasses::inList(uint32_t uid, UserList list) const {
    const std::optional<std::string> name = userName(uid);
    // A uid with no account in the database is in no list.
    if (!name) return false;
    // Reloaded on each question, so a settings edit takes effect on the next check; the match is
    // an exact string comparison of account names.
    plistfile::NodePtr dict = settings_.load();
    const std::vector<std::string> names = plistfile::stringArrayValue(dict.get(), keyOf(list));
    return std::find(names.begin(), names.end(), *name) != names.end();
}

}  // namespace brs::daemon
