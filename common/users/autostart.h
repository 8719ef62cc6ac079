// On Linux the login window does not read loginwindow.plist, so each login
// item of the system's own bundles also has an XDG autostart entry,
// ~/.config/autostart/<Name>.desktop for the bundle <...>/<Name>.app,
// that starts the bundle's program at login. The login item edit keeps the
// entry in step with the login-window file.
#pragma once

#include <string>
#include <string_view>

#include "accounts.h"

namespace brs::users {

// "BRSAlerter" for ".../BRSAlerter.app".
std::string bundleName(std::string_view bundlePath);

// "BRSAlerter.desktop" for ".../BRSAlerter.app".
std::string autostartEntryName(std::string_view bundlePath);

// The Exec value of a desktop entry that runs the program at programPath (a
// system path) under the root, with "--root <root>" when the root is not "/".
std::string desktopExecLine(std::string_view programPath);

// The entry's text: it runs <root><bundle>/Contents/MacOS/<Name>, with
// "--root <root>" when the root is not "/".
std::string autostartEntryText(std::string_view bundlePath);

// Writes (present) or removes the user's entry for the bundle, inside the
// user's folder without following links; missing folders are created for
// the user. Failures are logged; true when the entry is as asked.
bool setAutostartEntry(const Account& account, std::string_view bundlePath, bool present);

}  // namespace brs::users
