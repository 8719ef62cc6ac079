/*
 * Fills an AccountNameList and an AccountTable from forEachAccount, one callback per account. The
 * reference and refresh forms delegate to getFullListOfSystemUsers; the refresh forms clear first,
 * since filling only appends.
 */
#include "user_utils.h"

#include "accounts.h"

namespace brs::users {

void getListOfSystemUsers(AccountNameList& names, AccountTable& table) {
    getFullListOfSystemUsers(&names, &table);
}

void getFullListOfSystemUsers(AccountNameList* names, AccountTable* table) {
    forEachAccount([&](const Account& account) {
        if (table != nullptr) {
            // A name read twice keeps its last id.
            table->uidOfName[account.name] = account.uid;
            table->nameOfUid[account.uid] = account.name;
        }
        if (names != nullptr) names->push_back(account.name);
        return true;
    });
}

void refreshSystemUsers(AccountNameList& names, AccountTable& table) {
    names.clear();
    table.clear();
    getListOfSystemUsers(names, table);
}

void fullRefreshSystemUsers(AccountNameList* names, AccountTable* table) {
    if (names != nullptr) names->clear();
    if (table != nullptr) table->clear();
    getFullListOfSystemUsers(names, table);
}

std::string makeStringFromUID(uid_t uid, const AccountTable& table) {
    auto found = table.nameOfUid.find(uid);
    // An id missing from the table gives "?".
    return found == table.nameOfUid.end() ? std::string("?") : found->second;
}

}  // namespace brs::users
