#include "settings.h"

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <mutex>

#include "users/accounts.h"
#include "hvutil.h"
#include "paths.h"
#include "plistfile.h"
#include "settingskeys.h"
#include "syslogger.h"

namespace brs::daemon {

int64_t nextLogFlushDate(uint8_t mode, int64_t now) {
    constexpr int64_t kDay = 24 * 60 * 60;
    if (mode == 1) return now + kDay;
    if (mode == 2) return now + 7 * kDay;
    std::time_t t = static_cast<std::time_t>(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    tm.tm_mon += 1;
    tm.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&tm));
}

namespace {

// Every reader and writer of the settings file in the process takes this
// lock, so the listener threads' read-modify-writes never interleave.
// Recursive: a change that reads the file again inside save() does not
// wait for itself.
std::recursive_mutex& settingsLock() {
    static std::recursive_mutex lock;
    return lock;
}

// A settings file that is a symbolic link is rewritten at its target: the
// new contents are renamed over the file the link names, so the link stays.
std::string writtenPath(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_symlink(path, error)) return path;
    std::filesystem::path target = std::filesystem::canonical(path, error);
    return error ? path : target.string();
}

}  // namespace

SettingsFile::SettingsFile() : path_(paths::real(paths::kDaemonSettings)) {}

RestoredSettings SettingsFile::restore(int64_t now) const {
    RestoredSettings r;
    plistfile::NodePtr owned = load();
    plist_t dict = owned.get();
    using namespace settings;
    if (auto v = plistfile::integerValue(dict, kFloodDetection)) r.floodEnabled = *v != 0;
    if (auto v = plistfile::integerValue(dict, kScanThreshold)) r.scanThreshold = static_cast<uint16_t>(*v);
    r.lastLocation = plistfile::stringValue(dict, kLastLocation);
    if (auto v = plistfile::integerValue(dict, kLogFlushMode)) r.logFlushMode = static_cast<uint8_t>(*v);
    if (auto v = plistfile::booleanValue(dict, kLogExportOnFlush)) r.exportLogsOnFlush = *v;
    r.logFlushDate = plistfile::dateValue(dict, kLogFlushDate);
    if (r.logFlushMode != 0 && !r.logFlushDate) r.logFlushDate = nextLogFlushDate(r.logFlushMode, now);
    return r;
}

plistfile::NodePtr SettingsFile::load() const {
    std::lock_guard lock(settingsLock());
    plistfile::NodePtr dict = plistfile::readNode(path_);
    if (dict && plist_get_node_type(dict.get()) == PLIST_DICT) return dict;
    return plistfile::NodePtr(plist_new_dict());
}

bool SettingsFile::save(const std::function<void(plist_t dict)>& change) {
    return save(change, true);
}

bool SettingsFile::saveExisting(const std::function<void(plist_t dict)>& change) {
    return save(change, false);
}

bool SettingsFile::save(const std::function<void(plist_t dict)>& change, bool createMissing) {
    std::lock_guard lock(settingsLock());
    bool exists = false;
    plistfile::NodePtr dict = plistfile::readNode(path_, &exists);
    if (!exists && !createMissing) return true;
    plistfile::Attributes attributes{0, users::groupIdNamed(users::kWheelGroup), 0644};
    if (exists) {
        // A file that is not a dictionary is left alone, and the lost change
        // is reported rather than dropped silently.
        if (!dict || plist_get_node_type(dict.get()) != PLIST_DICT) {
            logMessage("BRSDaemon: Settings file %s is not a dictionary, change not saved\n",
                       paths::kDaemonSettings.data());
            return false;
        }
        if (auto existing = plistfile::attributesOf(path_)) attributes = *existing;
    } else {
        dict.reset(plist_new_dict());
    }
    change(dict.get());
    if (!plistfile::writeAtomically(writtenPath(path_), dict.get(), attributes)) {
        char text[40];
        hv_strerror_r(errno, text, sizeof text);
        logMessage("BRSDaemon: Could not save settings: %s\n", text);
        return false;
    }
    return true;
}

}  // namespace brs::daemon
