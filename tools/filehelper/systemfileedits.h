// The maintenance tool's edits of shared system files: the boot hook, the
// syslog configuration an older version left, the pane's entry in the
// applications menu, the users' login items and the (absent) kernel caches.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brs::filehelper {

class TempFolder;

// The start-up script and the block the boot hook adds to it, after the
// line holding the marker.
inline constexpr std::string_view kStartupScript = "/private/etc/rc";
inline constexpr std::string_view kBootHook =
    "\n\tif [ -e /private/etc/brsstartup ]; then\n\t\t/private/etc/brsstartup\n\tfi\n";
inline constexpr std::string_view kBootHookMarker = "\"Configuring kernel extensions\"";

inline constexpr std::string_view kSyslogConfig = "/etc/syslog.conf";
inline constexpr std::string_view kOldSyslogText = "!ipfw\n*.*\t\t/var/log/ipfw/ipfw.log";

// The applications menu stands in for the settings application's pane
// groups: the pane is listed there by a desktop entry named after its
// identifier.
inline constexpr std::string_view kApplicationsMenuDir = "/usr/share/applications";
inline constexpr std::string_view kPaneIdentifier = "com.halvorn.preference.BRSPrefs";

// The boot hook: the block in the start-up script where there is one, else
// the driver's and the daemon's systemd units. False on failure.
bool editRC();
void cleanRC();

void oldRemoveLogFiles(const TempFolder* temp);

// The pane's entry in the applications menu. False when the menu folder is
// missing or the entry cannot be written.
bool modifySystemPrefs();
void cleanSystemPrefs();
std::string paneMenuEntryText();

// The alert application's login items of the alert users (add or remove);
// when removing, also the status item's login item of every user.
void modifyLoginItems(bool add);
void removeAutoLogin(const std::string& user);

void updateCaches();

// The name of every account once, in the account database's order: the
// users whose folders the removal visits.
std::vector<std::string> userNames();

}  // namespace brs::filehelper
