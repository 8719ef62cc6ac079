// A user's login items: the applications the login window launches when
// the user logs in, kept in ~/.config/briselx/loginwindow.plist under
// "AutoLaunchedApplicationDictionary", each written by this system as
// {"Hide" true, "Path" <application>}. Every edit also keeps the bundle's
// XDG autostart entry in step (autostart.h). Files are edited through
// userfiles.h, so a link planted in the user's folder is never followed.
#pragma once

#include <string>
#include <string_view>

namespace brs::users {

inline constexpr const char* kAutoLaunchedApplicationsKey = "AutoLaunchedApplicationDictionary";

// Writes a login-window preferences file with an empty list of login items
// at path (which must lie inside the user's home folder), owned by the user,
// group "staff" (gid 0 when there is no such group), mode 0644. False when
// the user has no account or the file cannot be written; a file written
// whose owner, group and mode could not be set is in place (true), and that
// failure is logged.
bool createLoginwindowPrefsAtPath(const std::string& path, const std::string& user);

// Adds (add) or removes the login item for applicationPath in the user's
// login-window preferences file, creating the file when the user's
// preferences folder exists without it. A user with no account, or with no
// preferences folder, is left as is.
void setLoginItemForUser(const std::string& user, std::string_view applicationPath, bool add);

// The login item edit for the alert application.
void addAlerterToUsersLoginItems(const std::string& user, bool add);

}  // namespace brs::users
