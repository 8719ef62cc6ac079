// The daemon's settings file: read once at start, rewritten by every
// setter through one saving routine. Saves are serialised across the
// listener threads by one lock for the whole process, whichever
// SettingsFile object a writer uses (one read-modify-write at a time, so no
// client's change is lost) and written through a temporary file renamed into place (so a
// crash never leaves a truncated file), keeping the file's owner, group and
// mode; a new file is root:wheel 0644.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "plistfile.h"

namespace brs::daemon {

// What the daemon takes from the file at start.
struct RestoredSettings {
    bool floodEnabled = false;
    uint16_t scanThreshold = 30;
    std::optional<std::string> lastLocation;  // absent: use the current location
    uint8_t logFlushMode = 0;
    bool exportLogsOnFlush = false;
    std::optional<int64_t> logFlushDate;  // seconds since 1970
};

// The next flush from now for a mode without a stored date: one day for
// mode 1, seven days for mode 2, one calendar month for any other mode.
int64_t nextLogFlushDate(uint8_t mode, int64_t now);

class SettingsFile {
public:
    SettingsFile();  // the system's settings file under the root

    // Reads the file; defaults for absent keys, and for everything when the
    // file is missing or not a dictionary.
    RestoredSettings restore(int64_t now) const;

    // The file's dictionary (an empty one when missing or not one). Read
    // and written through libplist's C interface: the C++ wrappers leak the
    // items of arrays ("alertUsers" and the other user lists).
    plistfile::NodePtr load() const;

    // The one saving routine: applies change to the current dictionary and
    // writes it back. Logs and returns false when the file is not a
    // dictionary or the write fails; the file is then unchanged.
    bool save(const std::function<void(plist_t dict)>& change);
    // The same for a change that means nothing without a file (a removal):
    // when there is no file, nothing is written and true is returned.
    bool saveExisting(const std::function<void(plist_t dict)>& change);

    const std::string& path() const { return path_; }

private:
    bool save(const std::function<void(plist_t dict)>& change, bool createMissing);

    std::string path_;
};

}  // namespace brs::daemon
