/*
 * Keeps the daemon's plist settings file. restore reads stored flood, location and log-flush
 * values into RestoredSettings, and fills in a missing flush date with nextLogFlushDate. load
 * hands out a private copy of the dictionary, and save does a read-modify-write with an atomic
 * write. Both load and save hold the same mutex, so their file accesses through this object do not
 * overlap.
 */
#include "settings.h"

#include <cerrno>
#include <ctime>

#include "users/accounts.h"
#include "hvutil.h"
#include "paths.h"
#include "plistfile.h"
#include "settingskeys.h"
#include "syslogger.h"

namespace brs::daemon {

// Mode 1 adds a day and mode 2 a week, so now = 1000 gives 87400 or 605800. Any other mode moves
// one calendar month ahead in local time, and mktime normalises overflow, for example 31 January
// to early March.
int64_t nextLogFlushDate(uint8_t mode, int64_t now) {
    constexpr int64_t kDay = 24 * 60 * 60;
    if (mode == 1) return now + kDay;
    if (mode == 2) return now + 7 * kDay;
    std::time_t t = static_cast<std::time_t>(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    tm.tm_mon += 1;
    // Setting -1 lets mktime decide daylight saving for the new date instead of keeping the old
    // date's offset.
    tm.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&tm));
}

SettingsFile::SettingsFile() : path_(paths::real(paths::kDaemonSettings)) {}

RestoredSettings SettingsFile::restore(int64_t now) const {
    RestoredSettings r;
    // load always returns a dictionary, empty when the file is missing or is not one, so *dict is
    // valid.
    auto dict = load();
    using namespace settings;
    if (auto v = plistfile::integerValue(*dict, kFloodDetection)) r.floodEnabled = *v != 0;
    // Absent keys leave RestoredSettings' defaults in place. The cast keeps only the low 16 bits,
    // so 70000 becomes 4464.
    if (auto v = plistfile::integerValue(*dict, kScanThreshold)) r.scanThreshold = static_cast<uint16_t>(*v);
    r.lastLocation = plistfile::stringValue(*dict, kLastLocation);
    if (auto v = plistfile::integerValue(*dict, kLogFlushMode)) r.logFlushMode = static_cast<uint8_t>(*v);
    if (auto v = plistfile::booleanValue(*dict, kLogExportOnFlush)) r.exportLogsOnFlush = *v;
    auto it = dict->Find(kLogFlushDate);
    if (it != dict->End()) r.logFlushDate = plistfile::unixSecondsOf(it->second);
    // A nonzero mode with no stored date gets a date computed from now.
    if (r.logFlushMode != 0 && !r.logFlushDate) r.logFlushDate = nextLogFlushDate(r.logFlushMode, now);
    return r;
}

std::unique_ptr<PList::Dictionary> SettingsFile::load() const {
    std::lock_guard lock(mutex_);
    auto contents = plistfile::read(path_);
    if (auto* d = contents.dictionary()) {
        // The dictionary is cloned so the returned copy outlives contents, which goes out of scope
        // when load returns.
        return std::unique_ptr<PList::Dictionary>(static_cast<PList::Dictionary*>(d->Clone()));
    }
    return std::make_unique<PList::Dictionary>();
}

bool SettingsFile::save(const std::function<void(PList::Dictionary&)>& change) {
    std::lock_guard lock(mutex_);
    auto contents = plistfile::read(path_);
    // These attributes apply to a new file: owner 0, group wheel, mode 0644. An existing file
    // keeps its own attributes.
    plistfile::Attributes attributes{0, users::groupIdNamed(users::kWheelGroup), 0644};
    std::unique_ptr<PList::Dictionary> fresh;
    PList::Dictionary* dict = contents.dictionary();
    if (contents.exists) {
        // A file that is not a dictionary is left alone, and the lost change
        // is reported rather than dropped silently.
        if (dict == nullptr) {
            logMessage("BRSDaemon: Settings file %s is not a dictionary, change not saved\n",
                       paths::kDaemonSettings.data());
            return false;
        }
        if (auto existing = plistfile::attributesOf(path_)) attributes = *existing;
    } else {
        fresh = std::make_unique<PList::Dictionary>();
        dict = fresh.get();
    }
    // change edits dict in place, whether that is the file's tree or the fresh empty dictionary.
    change(*dict);
    if (!plistfile::writeAtomically(path_, *dict, attributes)) {
        char text[40];
        hv_strerror_r(errno, text, sizeof text);
        logMessage("BRSDaemon: Could not save settings: %s\n", text);
        return false;
    }
    return true;
}

}  // namespace brs::daemon
