#include "loginitems.h"

#include <plist/plist.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>

#include "accounts.h"
#include "hvutil.h"
#include "autostart.h"
#include "paths.h"
#include "syslogger.h"
#include "userfiles.h"
#include "userplist.h"

namespace brs::users {
namespace {

constexpr const char* kHideKey = "Hide";
constexpr const char* kPathKey = "Path";

// True when the file is in place; a file that could not be given to its
// user is still in place, and that failure is logged on its own.
bool writeEmptyLoginwindowPrefs(const UserFolder& folder, std::string_view name,
                                const Account& account) {
    plistfile::NodePtr prefs(plist_new_dict());
    plist_dict_set_item(prefs.get(), kAutoLaunchedApplicationsKey, plist_new_array());
    FileAttributes attrs{account.uid, groupIdNamed(kStaffGroup), 0644};
    WriteResult result = writeUserPlist(folder, name, prefs.get(), attrs);
    if (result == WriteResult::WrittenAttributesFailed) {
        logMessage("Could not give loginwindow.plist to user %s: %s\n", account.name.c_str(),
                   hv_strerror(errno).c_str());
    }
    return result != WriteResult::NotWritten;
}

bool hasPath(plist_t item, std::string_view applicationPath) {
    if (item == nullptr || plist_get_node_type(item) != PLIST_DICT) return false;
    plist_t path = plist_dict_get_item(item, kPathKey);
    if (path == nullptr || plist_get_node_type(path) != PLIST_STRING) return false;
    uint64_t length = 0;
    const char* text = plist_get_string_ptr(path, &length);
    return text != nullptr && std::string_view(text, length) == applicationPath;
}

plist_t newLoginItem(std::string_view applicationPath) {
    plist_t item = plist_new_dict();
    plist_dict_set_item(item, kHideKey, plist_new_bool(1));
    plist_dict_set_item(item, kPathKey, plist_new_string(std::string(applicationPath).c_str()));
    return item;
}

// Applies the edit to the preferences; false when there is nothing to write
// (removing from a file without a list of login items).
bool editLoginItems(plist_t prefs, std::string_view applicationPath, bool add) {
    plist_t items = plist_dict_get_item(prefs, kAutoLaunchedApplicationsKey);
    if (items == nullptr || plist_get_node_type(items) != PLIST_ARRAY) {
        if (!add) return false;
        items = plist_new_array();
        plist_array_append_item(items, newLoginItem(applicationPath));
        plist_dict_set_item(prefs, kAutoLaunchedApplicationsKey, items);
        return true;
    }
    for (uint32_t i = 0; i < plist_array_get_size(items); ++i) {
        if (!hasPath(plist_array_get_item(items, i), applicationPath)) continue;
        if (!add) plist_array_remove_item(items, i);
        return true;
    }
    if (add) plist_array_append_item(items, newLoginItem(applicationPath));
    return true;
}

}  // namespace

bool createLoginwindowPrefsAtPath(const std::string& path, const std::string& user) {
    auto account = findAccount(user);
    if (!account) {
        logMessage("No account for user %s", user.c_str());
        return false;
    }
    // The file is written by root inside the user's folder: reach it from
    // the home folder without following links, never by its full path.
    std::string home = account->realHome();
    std::size_t slash = path.rfind('/');
    if (!path.starts_with(home + "/") || slash == std::string::npos || slash < home.size()) {
        logMessage("Refusing to create %s outside the home folder of user %s", path.c_str(),
                   user.c_str());
        return false;
    }
    std::string relativeFolder = path.substr(home.size(), slash - home.size());
    auto folder = UserFolder::open(*account, relativeFolder);
    return folder && writeEmptyLoginwindowPrefs(*folder, path.substr(slash + 1), *account);
}

void setLoginItemForUser(const std::string& user, std::string_view applicationPath, bool add) {
    auto account = findAccount(user);
    if (!account) {
        logMessage("No account for user %s, login items left unchanged", user.c_str());
        return;
    }
    // The preferences folder is made for an item to add (a new account has
    // none yet). With no folder there are no login items to remove, but an
    // autostart entry left from earlier still goes.
    auto folder = add ? UserFolder::openOrCreate(*account, paths::kUserPreferencesDir,
                                                 account->gid, 0700)
                      : UserFolder::open(*account, paths::kUserPreferencesDir);
    if (!folder) {
        if (!add) setAutostartEntry(*account, applicationPath, false);
        return;
    }
    const std::string name(paths::kLoginWindowPrefsName);
    // Created once: a file that still cannot be found afterwards is a
    // failure, not a reason to try again and again.
    if (!folder->entryStatus(name) && !writeEmptyLoginwindowPrefs(*folder, name, *account)) {
        logMessage("Unable to create loginwindow.plist for user %s\n", user.c_str());
        return;
    }
    // The attributes kept are those of the file actually read.
    struct stat kept {};
    plistfile::NodePtr prefs = readUserDictionary(*folder, name, &kept);
    if (!prefs) {
        logMessage("Failed to open loginwindow.plist file for user %s\n", user.c_str());
        return;
    }
    if (editLoginItems(prefs.get(), applicationPath, add)) {
        FileAttributes attrs{kept.st_uid, kept.st_gid, kept.st_mode};
        switch (writeUserPlist(*folder, name, prefs.get(), attrs)) {
            case WriteResult::NotWritten:
                logMessage("Could not save loginwindow.plist file for user %s\n", user.c_str());
                return;
            case WriteResult::WrittenAttributesFailed:
                logMessage("Could change perms for loginwindow.plist file for user %s\n",
                           user.c_str());
                break;
            case WriteResult::Written:
                break;
        }
    }
    setAutostartEntry(*account, applicationPath, add);
}

void addAlerterToUsersLoginItems(const std::string& user, bool add) {
    setLoginItemForUser(user, paths::kAlerterBundle, add);
}

}  // namespace brs::users
