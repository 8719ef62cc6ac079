// Account listings: the names of the machine's accounts in the database's
// order, and a table between names and user ids, for the daemon, the pane,
// the alert application and the maintenance tool.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace brs::users {

using AccountNameList = std::vector<std::string>;

// Both directions between names and user ids. They are kept apart, so an
// account whose name is the decimal text of another account's id cannot
// overwrite that account's entry.
struct AccountTable {
    std::map<std::string, uid_t> uidOfName;
    std::map<uid_t, std::string> nameOfUid;  // a shared id keeps the last name read

    void clear() {
        uidOfName.clear();
        nameOfUid.clear();
    }
};

// Appends every account (system accounts too) to names and table, under
// pwdthreadlock.
void getListOfSystemUsers(AccountNameList& names, AccountTable& table);

// As getListOfSystemUsers, filling whichever output is given.
void getFullListOfSystemUsers(AccountNameList* names, AccountTable* table);

// Empty the given collections, then list again.
void refreshSystemUsers(AccountNameList& names, AccountTable& table);
void fullRefreshSystemUsers(AccountNameList* names, AccountTable* table);

// The name of the account with this id, or "?" when the table has none.
std::string makeStringFromUID(uid_t uid, const AccountTable& table);

}  // namespace brs::users
