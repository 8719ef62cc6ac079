// The items the maintenance tool moves out of their places, each with the
// name it gets in the tool's temporary folder and the message logged when
// its move fails.
#pragma once

#include <string_view>

#include "paths.h"

namespace brs::filehelper {

struct HelperItem {
    std::string_view path;      // system path under the root
    std::string_view tempName;  // name in the tool's temporary folder
    bool mustBeFolder;          // present means "is a folder", else "exists"
    const char* failure;        // logged when the move fails; null: not reported
};

inline constexpr HelperItem kDriverItem{"/System/Library/Extensions/BRSDriver.kext",
                                        "BRSDriver.kext", true,
                                        "brsfilehelper: failed to move driver to tmp\n"};
// The driver substitute keeps its tables here between starts; it goes with
// the driver.
inline constexpr HelperItem kDriverTablesItem{paths::kDriverDbDir, "BRSDriver.db", true,
                                              "brsfilehelper: failed to move driver to tmp\n"};
inline constexpr HelperItem kSupportItem{paths::kSupportDir, "BriselX1", true,
                                         "brsfilehelper: failed to move app support to tmp\n"};
inline constexpr HelperItem kPrefPaneItem{paths::kPrefPane,
                                          "BRSPrefs.prefPane", true,
                                          "brsfilehelper: failed to move pref to tmp\n"};
inline constexpr HelperItem kStartupItem{"/Library/StartupItems/BriselX", "BriselX2", true,
                                         "brsfilehelper: failed to move startup items to tmp\n"};
inline constexpr HelperItem kBootScriptItem{"/private/etc/brsstartup", "brsstartup", false,
                                            "brsfilehelper: failed to move boot script to tmp\n"};
inline constexpr HelperItem kBooterItem{"/System/Library/LoginPlugins/BRSDaemonBooter.loginPlugin",
                                        "BRSDaemonBooter.loginPlugin", true,
                                        "brsfilehelper: failed to move booter to tmp\n"};
// The binary logs where the daemon writes them.
inline constexpr HelperItem kFirewallLogItem{paths::kFirewallLog, "brsfirewall.log", false, nullptr};
inline constexpr HelperItem kAppLogItem{paths::kAppLog, "brsapplog.log", false, nullptr};
inline constexpr HelperItem kArchivedLogsItem{paths::kLogArchiveDir, "BRSExportLogs", false, nullptr};
inline constexpr HelperItem kReceiptItem{"/Library/Receipts/BriselX2.pkg", "BriselX2.pkg", true,
                                         nullptr};
inline constexpr HelperItem kInstallerLogItem{"/Library/Receipts/Brisel X 2.log", "Brisel X 2.log",
                                              false, nullptr};
// The programs of an installation of the older layout, at its places; the
// removal of an older version moves them aside once their settings, logs
// and users' files are carried to the current places.
inline constexpr HelperItem kOlderSupportItem{paths::systemNameOf(paths::kSupportDir),
                                              "BriselX1.older", true,
                                              "brsfilehelper: failed to move app support to tmp\n"};
inline constexpr HelperItem kOlderPrefPaneItem{paths::systemNameOf(paths::kPrefPane),
                                               "BRSPrefs.prefPane.older", true,
                                               "brsfilehelper: failed to move pref to tmp\n"};
// The log folder of an older version.
inline constexpr HelperItem kOldIpfwLogsItem{"/var/log/ipfw", "ipfw", true, nullptr};

// Files deleted wherever a name search finds them, and per-user preferences.
inline constexpr std::string_view kPrefPaneCacheName = "com.apple.preferencepanes.cache";
using paths::kAlerterPrefsName;
using paths::kAppCacheName;
using paths::kPanePrefsName;

// Items of an older version.
inline constexpr std::string_view kOldAppNames[] = {"Brisel X.app", "Brisel X Repair Kit.app",
                                                    "Brisel X Switcher.dock"};
inline constexpr std::string_view kApplicationsDir = "/Applications";
inline constexpr std::string_view kOldStartupDir = "/Library/StartupItems/Firewall";
inline constexpr std::string_view kOldStartupMarker = "firewall.conf";

}  // namespace brs::filehelper
