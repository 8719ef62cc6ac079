// The root prefix: every absolute system path the programs use is taken
// relative to one root, so the whole system can run inside a throw-away
// folder (demo, tests) or at "/" when installed. This module is the one place
// that turns a system path into a real path, and the one list of the system
// paths themselves.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace brs::paths {

// System paths (relative to the root prefix), at their places in the Linux
// file-system hierarchy: programs in /usr/lib/briselx, state in
// /var/lib/briselx, logs in /var/log/briselx, sockets and run-time state in
// /run/briselx. kPlaces below names each place as the system's texts name
// it; a path shown to a person is always the real one.
inline constexpr std::string_view kRunDir = "/run/briselx";
inline constexpr std::string_view kControlDevice = "/run/briselx/brsk0";
inline constexpr std::string_view kKeyDevice = "/run/briselx/brsk1";
inline constexpr std::string_view kLogSocket = "/dev/log";
inline constexpr std::string_view kSupportDir = "/usr/lib/briselx";
inline constexpr std::string_view kDaemonWorker = "/usr/lib/briselx/BRSDaemon";
inline constexpr std::string_view kDriverProgram = "/usr/lib/briselx/BRSDriver";
inline constexpr std::string_view kDriverDbDir = "/var/lib/briselx/driver";
inline constexpr std::string_view kLogDir = "/var/log/briselx";
inline constexpr std::string_view kFirewallLog = "/var/log/briselx/brsfirewall.log";
inline constexpr std::string_view kAppLog = "/var/log/briselx/brsapplog.log";
// A flushed log waiting to be archived: the log's path with this suffix.
inline constexpr std::string_view kPendingLogSuffix = ".flush";
// The daemon's run-time state, and the packet loop's progress through the
// driver's events in it.
inline constexpr std::string_view kDaemonRunDir = "/run/briselx/daemon";
inline constexpr std::string_view kDeliveryLedger = "/run/briselx/daemon/delivery.ledger";
// The daemon's settings and its location files.
inline constexpr std::string_view kPrefsDir = "/var/lib/briselx";
inline constexpr std::string_view kDaemonSettings = "/var/lib/briselx/com.halvorn.BRSDaemon.plist";
inline constexpr std::string_view kLocationsDir = "/var/lib/briselx/Locations";
inline constexpr std::string_view kLogArchiveDir = "/var/log/briselx/archives";
inline constexpr std::string_view kPrefPane = "/usr/lib/briselx/BRSPrefs.prefPane";
// The network-locations file of the file provider.
inline constexpr std::string_view kNetworkPreferences = "/etc/briselx/network-locations.plist";
inline constexpr std::string_view kSystemBusSocket = "/var/run/dbus/system_bus_socket";
inline constexpr std::string_view kPasswdFile = "/etc/passwd";
inline constexpr std::string_view kGroupFile = "/etc/group";
inline constexpr std::string_view kLoginDefsFile = "/etc/login.defs";
// The kernel's network interfaces and udev's recorded device properties.
// A fabricated copy of either under a test root replaces the real one.
inline constexpr std::string_view kSysClassNet = "/sys/class/net";
inline constexpr std::string_view kUdevData = "/run/udev/data";
inline constexpr std::string_view kAlerterBundle = "/usr/lib/briselx/BRSAlerter.app";
inline constexpr std::string_view kStatusItemBundle = "/usr/lib/briselx/BRSStatusItem.app";
inline constexpr std::string_view kUninstallBundle = "/usr/lib/briselx/BRSUninstall.app";
// The maintenance tool, and the root-only folder it moves removed items into
// (emptied by the clean-up unit at the next start of the machine).
inline constexpr std::string_view kFileHelperProgram = "/usr/lib/briselx/brsfilehelper";
inline constexpr std::string_view kFileHelperTempDir = "/var/lib/briselx/filehelper";
// Where systemd reads the units an administrator adds, and the program that
// runs another as root after asking polkit.
inline constexpr std::string_view kSystemdUnitDir = "/etc/systemd/system";
inline constexpr std::string_view kPkexecProgram = "/usr/bin/pkexec";

// Inside a bundle: the folder that holds its program.
inline constexpr std::string_view kBundleProgramDir = "Contents/MacOS";

// Paths inside a user's home folder (relative to the home). The users'
// defaults domains live in the configuration folder, the caches in the
// cache folder (the XDG defaults): the daemon and the maintenance tool,
// running as root, reach the same files as the user's own programs.
inline constexpr std::string_view kUserPreferencesDir = ".config/briselx";
inline constexpr std::string_view kUserCacheDir = ".cache/briselx";
inline constexpr std::string_view kLoginWindowPrefsName = "loginwindow.plist";
// A user's global defaults (locale overrides).
inline constexpr std::string_view kGlobalPreferencesName = ".GlobalPreferences.plist";
inline constexpr std::string_view kGlobalPreferences = ".config/briselx/.GlobalPreferences.plist";
// The alert application's defaults, in the user's preferences folder.
inline constexpr std::string_view kAlerterPrefsName = "com.halvorn.BRSAlerter.plist";
// The pane's defaults, in the user's preferences folder.
inline constexpr std::string_view kPanePrefsName = "com.halvorn.BRSPrefs.plist";
inline constexpr std::string_view kUserAutostartDir = ".config/autostart";
// The pane's application cache.
inline constexpr std::string_view kAppCacheName = "com.halvorn.app.cache";
inline constexpr std::string_view kAppCacheFile = ".cache/briselx/com.halvorn.app.cache";

// The one table of the system's places: the name the system's texts give a
// place (the layout the system was first installed with, which an older
// installation used for real), and where it is. `carried` places hold
// settings, logs or users' files, which are moved from an older
// installation's place to the new one; the others hold programs or
// run-time state, which the package system and a restart renew.
struct Place {
    std::string_view systemName;
    std::string_view path;
    bool carried;
};
inline constexpr Place kPlaces[] = {
    {"/Library/Application Support/BriselX", kSupportDir, false},
    {"/Library/PreferencePanes/BRSPrefs.prefPane", kPrefPane, false},
    {"/Library/Preferences/BriselX", kPrefsDir, true},
    {"/Library/Preferences/SystemConfiguration/preferences.plist", kNetworkPreferences, true},
    {"/Library/Logs/Brisel X Logs", kLogArchiveDir, true},
    {"/var/log/brsfirewall.log", kFirewallLog, true},
    {"/var/log/brsapplog.log", kAppLog, true},
    {"/var/db/BRSDriver", kDriverDbDir, true},
    {"/var/db/brsfilehelper", kFileHelperTempDir, true},
    {"/dev/brsk0", kControlDevice, false},
    {"/dev/brsk1", kKeyDevice, false},
    {"/var/run/BRSDaemon", kDaemonRunDir, false},
};
// The system's name of the place at path; empty when the table has none.
constexpr std::string_view systemNameOf(std::string_view path) {
    for (const Place& place : kPlaces) {
        if (place.path == path) return place.systemName;
    }
    return {};
}

// The same for places inside a user's home folder (relative to the home).
// Only the system's own files are carried from there (`names`): the folders
// are shared with other programs.
inline constexpr std::string_view kOlderUserLibraryDir = "Library";
inline constexpr std::string_view kOlderUserPreferencesDir = "Library/Preferences";
inline constexpr std::string_view kUserPreferenceNames[] = {
    kAlerterPrefsName, kPanePrefsName, kLoginWindowPrefsName, kGlobalPreferencesName};
inline constexpr std::string_view kUserCacheNames[] = {kAppCacheName};
struct UserPlace {
    std::string_view systemName;
    std::string_view path;
    std::span<const std::string_view> names;
};
inline constexpr UserPlace kUserPlaces[] = {
    {kOlderUserPreferencesDir, kUserPreferencesDir, kUserPreferenceNames},
    {"Library/Caches", kUserCacheDir, kUserCacheNames},

};

// The folders an older installation made only to hold the places above;
// removed when they are left empty.
inline constexpr std::string_view kOlderLayoutFolders[] = {
    "/Library/Preferences/SystemConfiguration", "/Library/Preferences", "/Library/Logs",
    "/Library/Application Support", "/Library/PreferencePanes", "/Library", "/var/db",
};
// The same inside a home folder: each a folder and the entry in it.
inline constexpr std::pair<std::string_view, std::string_view> kOlderUserFolders[] = {
    {kOlderUserLibraryDir, "Preferences"}, {kOlderUserLibraryDir, "Caches"}, {"", kOlderUserLibraryDir}};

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
// <root>/usr/lib/briselx/BRSDaemon. Empty when the path
// does not end that way.
std::string rootFromWorkerExecutable(std::string_view executablePath);

// The root of an installed program from its own executable path, which is
// <root><systemPath>. Empty when the path does not end that way (a program
// run from its build folder).
std::string rootFromExecutable(std::string_view executablePath, std::string_view systemPath);

// For installed programs that run as root, or choose what runs as root:
// when this process's executable is <root><systemPath>, fixes the root to
// that <root> and returns true, so neither BRS_ROOT nor --root of the caller
// counts. A program run from elsewhere (its build folder, in tests) keeps
// the root it was given.
bool fixRootFromOwnLocation(std::string_view systemPath);

// Handles a "--root R" (or "--root=R") pair in argv: sets the root and
// removes the pair from argv. Returns false when --root lacks its value.
bool takeRootArgument(int& argc, char** argv);

}  // namespace brs::paths
