/*
 * Finds, reads and writes the pane's own property-list preferences, and derives the pane's two
 * time formats from one locale time format. panePreferencesPath joins the current account's real
 * home, the user preferences folder and the file name. readPanePreferences and
 * writePanePreferences both take that path and treat an empty one as no account. Reading copies up
 * to four keys out of a dictionary root. Writing builds a fresh dictionary, leaves out the two
 * optional integers when they are unset, and replaces the file while keeping its attributes.
 */
#include "brspanepreferences.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "hvutil.h"
#include "paths.h"
#include "platform/userlocale.h"
#include "plistfile.h"
#include "syslogger.h"
#include "users/accounts.h"

namespace {

// Reading and writing share these key names, so renaming one would leave values already saved
// under the old key unread.
constexpr const char* kCheckAtLaunch = "checkAtLaunch";
constexpr const char* kLastUpdateDate = "lastUpdateDateNew";
constexpr const char* kUse24hr = "use24hr";
constexpr const char* kFirstRun = "firstRun";

// Turns an errno-style code into text with hv_strerror_r and logs it with the path; it serves both
// filesystem error codes and errno after a failed write.
void logWriteFailure(const std::string& path, int error) {
    char reason[40];
    hv_strerror_r(error, reason, sizeof reason);
    brs::logMessage("BRSPrefs: could not save the preferences %s: %s", path.c_str(), reason);
}

}  // namespace

std::string panePreferencesPath() {
    auto account = brs::users::currentAccount();
    // With no account entry there is no home folder, so the empty string stands for no file, and
    // both the reader and the writer check for it first.
    if (!account) return {};
    std::filesystem::path path(account->realHome());
    path /= std::string(brs::paths::kUserPreferencesDir);
    path /= kBRSPrefsFileName;
    return path.string();
}

std::optional<BRSPanePreferences> readPanePreferences(const std::string& path) {
    if (path.empty()) return std::nullopt;
    bool exists = false;
    brs::plistfile::NodePtr root = brs::plistfile::readNode(path, &exists);
    // A missing file, an unreadable one, or a root that is not a dictionary all give nullopt,
    // which restorePreferences shows as an update check never run.
    if (!root || plist_get_node_type(root.get()) != PLIST_DICT) return std::nullopt;
    BRSPanePreferences preferences;
    preferences.checkAtLaunch = brs::plistfile::integerValue(root.get(), kCheckAtLaunch);
    preferences.lastUpdateDateNew = brs::plistfile::dateValue(root.get(), kLastUpdateDate);
    // Absent booleans become false, but the two integers stay nullopt, so a later write leaves
    // them out instead of storing zero.
    preferences.use24hr = brs::plistfile::booleanValue(root.get(), kUse24hr).value_or(false);
    preferences.firstRun = brs::plistfile::booleanValue(root.get(), kFirstRun).value_or(false);
    return preferences;
}

bool writePanePreferences(const std::string& path, const BRSPanePreferences& preferences) {
    if (path.empty()) {
        brs::logMessage("BRSPrefs: no account for this user, preferences not saved");
        return false;
    }
    std::error_code error;
    // Makes the preferences folder and any missing parents; an error here ends the save before any
    // file is touched.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    if (error) {
        logWriteFailure(path, error.value());
        return false;
    }
    brs::plistfile::NodePtr dict(plist_new_dict());
    // Unset optionals stay out of the dictionary, so writing back what was read never invents a
    // check-at-launch value or an update date.
    if (preferences.checkAtLaunch) {
        brs::plistfile::setInteger(dict.get(), kCheckAtLaunch, *preferences.checkAtLaunch);
    }
    if (preferences.lastUpdateDateNew) {
        brs::plistfile::setDate(dict.get(), kLastUpdateDate, *preferences.lastUpdateDateNew);
    }
    brs::plistfile::setBoolean(dict.get(), kUse24hr, preferences.use24hr);
    brs::plistfile::setBoolean(dict.get(), kFirstRun, preferences.firstRun);
    // The file keeps its owner, group and mode; a new one is the user's, 0600.
    brs::plistfile::Attributes attributes = brs::plistfile::attributesOf(path).value_or(
        brs::plistfile::Attributes{getuid(), getgid(), 0600});
    // A failed write is reported with errno as the reason.
    if (!brs::plistfile::writeAtomically(path, static_cast<plist_t>(dict.get()), attributes)) {
        logWriteFailure(path, errno);
        return false;
    }
    return true;
}

// Example: "%I:%M:%S %p" is cut at %S to "%I:%M:", then everything past the two characters of %M
// goes, giving "%I:%M"; that also drops the separator and any day period. brs::withDayPeriod then
// runs on both formats, while the log format keeps its seconds.
BRSTimeFormats timeFormatsFromLocale(const std::string& timeFormat) {
    BRSTimeFormats formats{timeFormat, timeFormat};
    std::string& shortFormat = formats.shortTimeFormat;
    if (auto seconds = shortFormat.find("%S"); seconds != std::string::npos) {
        shortFormat.erase(seconds);
    }
    if (auto minutes = shortFormat.find("%M"); minutes != std::string::npos) {
        shortFormat.erase(minutes + 2);
    }
    for (std::string* format : {&formats.logTimeFormat, &shortFormat}) *format = brs::withDayPeriod(*format);
    return formats;
}
