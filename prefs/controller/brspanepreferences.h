// The pane's own preferences, ~/.config/briselx/com.halvorn.BRSPrefs.plist
// in the current user's home folder under the root, and the time formats
// the pane derives from the user's locale.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct BRSPanePreferences {
    std::optional<int64_t> checkAtLaunch;      // "checkAtLaunch": the update box
    std::optional<int64_t> lastUpdateDateNew;  // "lastUpdateDateNew": seconds since 1970
    bool use24hr = false;                      // "use24hr": written for information
    bool firstRun = false;                     // "firstRun": the lock has been opened once
};

inline constexpr const char* kBRSPrefsFileName = "com.halvorn.BRSPrefs.plist";

// The file of the current user; empty when the account database has no
// entry for this process's user.
std::string panePreferencesPath();

// nullopt when the file cannot be read as a dictionary.
std::optional<BRSPanePreferences> readPanePreferences(const std::string& path);

// Writes all four keys through a temporary file renamed into place, so a
// torn write never loses "firstRun" (which would offer the setup
// assistant, and with it the replacement of every rule, again). The
// preferences folder is made when missing. False, logged, on failure; the
// old file is then unchanged.
bool writePanePreferences(const std::string& path, const BRSPanePreferences& preferences);

// The locale's time format for the pane: the full format for the log
// tables, and a short one without seconds for every other time shown.
struct BRSTimeFormats {
    std::string logTimeFormat;
    std::string shortTimeFormat;
};
// 12-hour formats get " %p" when they lack it.
BRSTimeFormats timeFormatsFromLocale(const std::string& timeFormat);
