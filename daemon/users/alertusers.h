// The users who take part in the firewall's user interface, kept in the
// daemon's settings file: alert users (the alert application starts at their
// login), authorized users (may change the configuration), status users
// (see the status item) and, per user, whether the alert application keeps
// its windows in front. Also empties a user's ignore list.
//
// Nothing is kept in memory: every query reads the settings file, every
// change is one save through the settings file's saving routine. Adding a
// user name the account database does not know (or editing its home folder)
// changes nothing and is logged; removing one always works. Files in
// users' home folders are edited without following links (common/users).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "users/accounts.h"

namespace brs::daemon {

class SettingsFile;

// What the alert application is told after a change.
enum class AlerterNotice { UpdateUsers, UpdateIgnoreList };

class AlertUsers {
public:
    // notify sends the notice to a running alert application.
    using Notify = std::function<void(AlerterNotice)>;

    AlertUsers(SettingsFile& settings, Notify notify);

    // Adds or removes the alert application in the user's login items,
    // updates "alertUsers", then tells the alert application.
    void processNewAlertUser(const std::string& user, bool add);
    // "alertUsers"; nullopt when the file or the key is missing.
    std::optional<std::vector<std::string>> getAlertUserList() const;

    void addNewAuthorizedUser(const std::string& user, bool add);
    bool isAuthorizedUser(const std::string& user) const;

    void setStatusMode(bool on, const std::string& user);
    bool checkStatusUser(const std::string& user) const;

    // The user's entry of "keepFrontDict", then tells the alert application.
    void setAlerterKeepFront(bool keep, const std::string& user);
    // True unless the user's entry says false.
    bool getAlertKeepFrontStatusForUser(const std::string& user) const;

    // Removes "ignoreList" from the user's alert application defaults
    // (creating an empty defaults file, 0600, owned by the user, when there
    // is none), then tells the alert application.
    void clearIgnoreListForUser(const std::string& user);

private:
    enum class MissingList { StoreEmpty, Leave };
    // The user's account; nullopt (logged) when there is none.
    std::optional<users::Account> accountFor(const std::string& user, const char* what) const;
    void updateList(const char* key, const std::string& user, bool add, MissingList missing);
    bool listContains(const char* key, const std::string& user) const;

    SettingsFile& settings_;
    Notify notify_;
};

}  // namespace brs::daemon
