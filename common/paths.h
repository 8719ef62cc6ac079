// The root prefix: every absolute system path the programs use is taken
// relative to one root, so the whole system can run inside a throw-away
// folder (demo, tests) or at "/" when installed. This module is the one place
// that turns a system path into a real path, and the one list of the system
// paths themselves.
#pragma once

#include <string>
#include <string_view>

namespace brs::paths {

// System paths, as the system names them (relative to the root prefix).
inline constexpr std::string_view kControlDevice = "/dev/brsk0";
inline constexpr std::string_view kKeyDevice = "/dev/brsk1";
inline constexpr std::string_view kLogSocket = "/dev/log";
inline constexpr std::string_view kSupportDir = "/Library/Application Support/BriselX";
inline constexpr std::string_view kDaemonWorker = "/Library/Application Support/BriselX/BRSDaemon";
inline constexpr std::string_view kDriverProgram = "/Library/Application Support/BriselX/BRSDriver";
inline constexpr std::string_view kDriverDbDir = "/var/db/BRSDriver";
inline constexpr std::string_view kFirewallLog = "/var/log/brsfirewall.log";
inline constexpr std::string_view kAppLog = "/var/log/brsapplog.log";
// A flushed log waiting to be archived: the log's path with this suffix.
inline constexpr std::string_view kPendingLogSuffix = ".flush";
// The packet loop's progress through the driver's events.
inline constexpr std::string_view kDeliveryLedger = "/var/run/BRSDaemon/delivery.ledger";
inline constexpr std::string_view kPrefsDir = "/Library/Preferences/BriselX";
inline constexpr std::string_view kDaemonSettings =
    "/Library/Preferences/BriselX/com.halvorn.BRSDaemon.plist";
inline constexpr std::string_view kLocationsDir = "/Library/Preferences/BriselX/Locations";
inline constexpr std::string_view kLogArchiveDir = "/Library/Logs/Brisel X Logs";
inline constexpr std::string_view kPrefPane = "/Library/PreferencePanes/BRSPrefs.prefPane";
inline constexpr std::string_view kNetworkPreferences =
    "/Library/Preferences/SystemConfiguration/preferences.plist";
inline constexpr std::string_view kSystemBusSocket = "/var/run/dbus/system_bus_socket";
inline constexpr std::string_view kPasswdFile = "/etc/passwd";
inline constexpr std::string_view kGroupFile = "/etc/group";
inline constexpr std::string_view kLoginDefsFile = "/etc/login.defs";
// The kernel's network interfaces and udev's recorded device properties.
// A fabricated copy of either under a test root replaces the real one.
inline constexpr std::string_view kSysClassNet = "/sys/class/net";
inline constexpr std::string_view kUdevData = "/run/udev/data";
// A user's global defaults (locale overrides), relative to the home folder.
inline constexpr std::string_view kGlobalPreferences = "Library/Preferences/.GlobalPreferences.plist";
inline constexpr std::string_view kAlerterBundle =
    "/Library/Application Support/BriselX/BRSAlerter.app";
inline constexpr std::string_view kStatusItemBundle =
    "/Library/Application Support/BriselX/BRSStatusItem.app";
inline constexpr std::string_view kUninstallBundle =
    "/Library/Application Support/BriselX/BRSUninstall.app";
// The maintenance tool, and the root-only folder it moves removed items into
// (emptied by the clean-up unit at the next start of the machine).
inline constexpr std::string_view kFileHelperProgram =
    "/Library/Application Support/BriselX/brsfilehelper";
inline constexpr std::string_view kFileHelperTempDir = "/var/db/brsfilehelper";
// Where systemd reads the units an administrator adds, and the program that
// runs another as root after asking polkit.
inline constexpr std::string_view kSystemdUnitDir = "/etc/systemd/system";
inline constexpr std::string_view kPkexecProgram = "/usr/bin/pkexec";

// Inside a bundle: the folder that holds its program.
inline constexpr std::string_view kBundleProgramDir = "Contents/MacOS";

// Paths inside a user's home folder (relative to the home).
inline constexpr std::string_view kUserPreferencesDir = "Library/Preferences";
inline constexpr std::string_view kLoginWindowPrefsName = "loginwindow.plist";
// The alert application's defaults, in the user's preferences folder.
inline constexpr std::string_view kAlerterPrefsName = "com.halvorn.BRSAlerter.plist";
inline constexpr std::string_view kUserAutostartDir = ".config/autostart";
// The pane's application cache.
inline constexpr std::string_view kAppCacheFile = "Library/Caches/com.halvorn.app.cache";

// The environment variable that names the root prefix.
inline constexpr const char* kRootVariable = "BRS_ROOT";

// The current root: set explicitly, else BRS_ROOT when set and not empty,
// else "/". Never ends in "/" unless it is "/" itself.
std::string root();

// Fixes the root for this process (a program's --root argument, or the
// daemon worker, which runs with an empty environment). An empty text
// returns to the BRS_ROOT / "/" rule.
void setRoot(std::string_view root);

// True when the root is "/": the system runs for real.
bool isRealRoot();

// The real path of a system path under the current root. A relative path is
// taken as if it began with "/".
std::string real(std::string_view systemPath);

// The root of a daemon worker from its own executable path, which is always
// <root>/Library/Application Support/BriselX/BRSDaemon. Empty when the path
// does not end that way.
std::string rootFromWorkerExecutable(std::string_view executablePath);

// Handles a "--root R" (or "--root=R") pair in argv: sets the root and
// removes the pair from argv. Returns false when --root lacks its value.
bool takeRootArgument(int& argc, char** argv);

}  // namespace brs::paths
