/*
 * Implements AlertUsers on top of SettingsFile. Each list change becomes one closure passed to
 * save or saveExisting, which rewrites a whole string array inside the settings file's own locked
 * read-modify-write. Each query loads a fresh dictionary and searches it. Work inside users' home
 * folders (login items, the alert application's defaults) runs under a separate process-wide
 * mutex, held only around that work, so it never encloses a settings save. Each setter that
 * informs the alert application calls notify_ last, after its save has returned.
 */
#include "alertusers.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

#include "alerterkeys.h"
#include "hvutil.h"
#include "paths.h"
#include "plistfile.h"
#include "settings.h"
#include "settingskeys.h"
#include "syslogger.h"
#include "users/loginitems.h"
#include "users/userfiles.h"
#include "users/userplist.h"

namespace brs::daemon {
namespace {

// Two clients editing the same user's files at once would lose one edit:
// the daemon makes its edits in users' folders one at a time.
std::mutex& userFilesLock() {
    // A function-local static, built on first use, so every AlertUsers object in the process
    // shares this one lock.
    static std::mutex lock;
    return lock;
}

void logIgnoreListFailure(const std::string& user, int error) {
    logMessage("BRSDaemon: Could not clear the ignore list of user %s: %s\n", user.c_str(),
               hv_strerror(error).c_str());
}

// Removes "ignoreList" from the user's alert application defaults, creating
// an empty defaults file when there is none. False (errno set) on failure.
bool clearIgnoreList(const users::Account& account) {
    auto folder = users::UserFolder::open(account, paths::kUserPreferencesDir);
    if (!folder) return false;
    const std::string name(paths::kAlerterPrefsName);
    // No defaults file yet: an empty dictionary already has no ignore list, so it is written owned
    // by the user and the staff group with mode 0600.
    if (!folder->entryStatus(name)) {
        plistfile::NodePtr empty(plist_new_dict());
        users::FileAttributes attrs{account.uid, users::groupIdNamed(users::kStaffGroup), 0600};
        return users::writeUserPlist(*folder, name, empty.get(), attrs) ==
               users::WriteResult::Written;
    }
    // The existing file's stat is kept so the rewrite keeps its owner, group and permission bits;
    // masking with 07777 drops the file-type bits, e.g. st_mode 0100644 becomes 0644.
    struct stat kept {};
    plistfile::NodePtr prefs = users::readUserDictionary(*folder, name, &kept);
    // An unreadable file, or one that is not a dictionary, counts as failure.
    if (!prefs) return false;
    plistfile::removeKey(prefs.get(), alerterdefaults::kIgnoreList);
    users::FileAttributes attrs{kept.st_uid, kept.st_gid,
                                static_cast<mode_t>(kept.st_mode & 07777)};
    // Only WriteResult::Written counts as success; every other result makes the caller log a
    // failure.
    return users::writeUserPlist(*folder, name, prefs.get(), attrs) == users::WriteResult::Written;
}

}  // namespace

// Only a reference to the settings file is stored, so it must outlive this object.
AlertUsers::AlertUsers(SettingsFile& settings, Notify notify)
    : settings_(settings), notify_(std::move(notify)) {}

std::optional<users::Account> AlertUsers::accountFor(const std::string& user,
                                                     const char* what) const {
    auto account = users::findAccount(user);
    if (!account)
        logMessage("BRSDaemon: No account for user %s, %s not changed\n", user.c_str(), what);
    return account;
}

void AlertUsers::updateList(const char* key, const std::string& user, bool add,
                            MissingList missing) {
    auto change = [&](plist_t dict) {
        // With Leave, a removal from a file whose key is absent (or not an array) writes no key;
        // with StoreEmpty, the same removal stores an empty array.
        if (!add && missing == MissingList::Leave && !plistfile::itemOfType(dict, key, PLIST_ARRAY)) return;
        // For an absent key this list is empty, so the write below creates the array.
        std::vector<std::string> names = plistfile::stringArrayValue(dict, key);
        if (!add) {
            std::erase(names, user);  // every occurrence
        } else if (std::find(names.begin(), names.end(), user) == names.end()) {
            names.push_back(user);
        }
        // The whole array is replaced by the edited copy.
        plistfile::setStringArray(dict, key, names);
    };
    // Without a settings file nobody is on any list: a removal writes nothing.
    if (add)
        settings_.save(change);
    else
        settings_.saveExisting(change);
}

bool AlertUsers::listContains(const char* key, const std::string& user) const {
    // load gives an empty dictionary when the file is missing, so nobody is then on any list.
    plistfile::NodePtr dict = settings_.load();
    auto names = plistfile::stringArrayValue(dict.get(), key);
    return std::find(names.begin(), names.end(), user) != names.end();
}

// Accounts are checked when a user is added, not when one is removed: a user
// whose account was deleted can still be taken off the lists, so a later
// account of the same name does not inherit the old one's place.
void AlertUsers::processNewAlertUser(const std::string& user, bool add) {
    // On add, a missing account is logged and stops the change; on remove, the lookup is silent
    // and only decides whether login items can be edited.
    const bool known = add ? accountFor(user, "alert users").has_value()
                           : users::findAccount(user).has_value();
    if (add && !known) return;
    // Login items are touched only for an existing account. The lock is released before
    // updateList, so a settings save never runs while it is held.
    if (known) {
        std::lock_guard lock(userFilesLock());
        users::addAlerterToUsersLoginItems(user, add);
    }
    // StoreEmpty: removing the last alert user leaves an empty "alertUsers", which
    // getAlertUserList reports as an empty list, not nullopt.
    updateList(settings::kAlertUsers, user, add, MissingList::StoreEmpty);
    // Sent after every call that passes the account check, whatever the save returned.
    notify_(AlerterNotice::UpdateUsers);
}

std::optional<std::vector<std::string>> AlertUsers::getAlertUserList() const {
    plistfile::NodePtr dict = settings_.load();
    // A missing key, or one that is not an array, gives nullopt, unlike an empty array.
    if (!plistfile::itemOfType(dict.get(), settings::kAlertUsers, PLIST_ARRAY)) return std::nullopt;
    return plistfile::stringArrayValue(dict.get(), settings::kAlertUsers);
}

void AlertUsers::addNewAuthorizedUser(const std::string& user, bool add) {
    // Only adding needs an account; a removal goes ahead for a deleted account too.
    if (add && !accountFor(user, "authorized users")) return;
    // Leave: removing a user when "authUsers" is absent does not create the key.
    updateList(settings::kAuthUsers, user, add, MissingList::Leave);
}

bool AlertUsers::isAuthorizedUser(const std::string& user) const {
    return listContains(settings::kAuthUsers, user);
}

void AlertUsers::setStatusMode(bool on, const std::string& user) {
    if (on && !accountFor(user, "status users")) return;
    updateList(settings::kStatusUsers, user, on, MissingList::StoreEmpty);
}

bool AlertUsers::checkStatusUser(const std::string& user) const {
    return listContains(settings::kStatusUsers, user);
}

void AlertUsers::setAlerterKeepFront(bool keep, const std::string& user) {
    // Unlike the lists, both turning the setting on and turning it off need an existing account.
    if (!accountFor(user, "keep-front setting")) return;
    settings_.save([&](plist_t dict) {
        // The per-user dictionary is made on first use. A value under that key that is not a
        // dictionary is replaced by a new one, which the settings dictionary then owns.
        plist_t front = plistfile::itemOfType(dict, settings::kKeepFrontDict, PLIST_DICT);
        if (front == nullptr) {
            front = plist_new_dict();
            plist_dict_set_item(dict, settings::kKeepFrontDict, front);
        }
        plistfile::setBoolean(front, user.c_str(), keep);
    });
    notify_(AlerterNotice::UpdateUsers);
}

bool AlertUsers::getAlertKeepFrontStatusForUser(const std::string& user) const {
    plistfile::NodePtr dict = settings_.load();
    plist_t front = plistfile::itemOfType(dict.get(), settings::kKeepFrontDict, PLIST_DICT);
    // True when the file, the dictionary or the user's entry is absent.
    return plistfile::booleanValue(front, user.c_str()).value_or(true);
}

void AlertUsers::clearIgnoreListForUser(const std::string& user) {
    auto account = accountFor(user, "ignore list");
    if (!account) return;
    int error = 0;
    {
        std::lock_guard lock(userFilesLock());
        // errno is read right after the failing call, before the unlock and the logging run other
        // calls that may change it.
        if (!clearIgnoreList(*account)) error = errno;
    }
    if (error != 0) logIgnoreListFailure(user, error);
    // The notice is sent even when clearing failed.
    notify_(AlerterNotice::UpdateIgnoreList);
}

}  // namespace brs::daemon
