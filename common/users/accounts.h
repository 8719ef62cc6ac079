// The machine's account database. At the real root it is the system's own
// (getpwent / getgrent and the name look-ups); under any other root it is
// <root>/etc/passwd and <root>/etc/group. Home folders it names are system
// paths, taken relative to the root like every other path.
#pragma once

#include <sys/types.h>

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace brs::users {

struct Account {
    std::string name;
    uid_t uid = 0;
    gid_t gid = 0;
    std::string home;  // as the database gives it (a system path)

    // The home folder's real path under the current root.
    std::string realHome() const;
};

// The one process-wide lock, created on first use, held over every pass
// through the account database: the enumeration state is process-wide.
std::mutex& pwdthreadlock();

// Calls visit for every account, in the database's order, under
// pwdthreadlock; visit returns false to stop early. A database that cannot
// be read is logged and visits nothing. visit must not enter the account
// database itself.
void forEachAccount(const std::function<bool(const Account&)>& visit);

// The account named name, or nullopt when there is none.
std::optional<Account> findAccount(std::string_view name);

// The account with this user id (the first the database lists when several
// share it), or nullopt when there is none.
std::optional<Account> findAccountById(uid_t uid);

// The account of this process's real user id: the current user of a user
// program (the pane, the alert application).
std::optional<Account> currentAccount();

// The id of the group named name ("staff", "wheel", "admin"); 0 when the
// group does not exist.
gid_t groupIdNamed(std::string_view name);

// The first id of a person's account: UID_MIN of the root's
// /etc/login.defs, 1000 when the file or the setting is missing. Accounts
// below it belong to the system.
uid_t firstUserId();

// The groups the system gives its files.
inline constexpr std::string_view kStaffGroup = "staff";
inline constexpr std::string_view kWheelGroup = "wheel";
inline constexpr std::string_view kAdminGroup = "admin";

}  // namespace brs::users
