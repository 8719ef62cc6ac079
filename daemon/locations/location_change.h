// One rule set per network location: when the current location changes,
// the rules and policies loaded in the driver are saved into the file of
// the location being left and the file of the location being entered (if
// any) is put in place of the driver's set at once: filtering never stops.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/locations.h"
#include "plistfile.h"

namespace brs::daemon {

class DriverControl;
class SettingsFile;

// The file name of a location: its name with "%", "/", NUL and a leading
// "." written as "%XX", then ".brsloc", so no name reaches outside the
// locations folder or hides as a dot-file. A name whose file name would be
// longer than the file system allows (NAME_MAX) keeps the start of its
// encoded form followed by "%~" and the hexadecimal SHA-256 of the whole
// name, so it stays unique and within the limit.
std::string locationFileName(std::string_view name);

struct LocationChangeHooks {
    std::function<bool()> paneRunning;
    // Sends updateForNewLocation to the pane; throws on failure.
    std::function<void()> sendUpdateForNewLocation;
};

// Where the driver refused a whole set: the kind of item and its place
// among the items of that kind.
struct SetRefusal {
    enum Kind { Rule = 0, AppRule = 1, Policy = 2, DriverUnreadable = 3 } kind;
    std::size_t index = 0;
};

class LocationChange {
public:
    LocationChange(DriverControl& driver, SettingsFile& settings, std::mutex& locationLock,
                   platform::LocationProvider& provider, LocationChangeHooks hooks,
                   std::optional<std::string> lastLocation);

    // Checks the current location and switches when it changed.
    void newLocationNotice();
    std::string getCurrentLocation() const;
    // Watches the location data (on the calling thread's event loop), then
    // takes one notice at once.
    void startWatch();
    // From then on location notices change nothing; safe from any thread.
    void stopWatch();

    // The driver's rules and policies as a location file's dictionary;
    // null when a table could not be read.
    plistfile::NodePtr snapshot();
    // Loads a location file's dictionary into the driver as one whole set.
    void load(plist_t file);

    // Makes the driver hold exactly these rules, application rules (encoded
    // records) and policies (selectors of a location's set), the way a
    // location switch loads a location: filtering is held off meanwhile.
    // When the driver refuses anything of the set, the set it held before
    // is loaded back and the first refusal is returned. The pane is told
    // to read everything anew after a change.
    std::optional<SetRefusal> replaceSet(const std::vector<std::vector<uint8_t>>& rules,
                                         const std::vector<std::vector<uint8_t>>& appRules,
                                         const std::vector<std::pair<int, int32_t>>& policies);

private:
    void cleanLocationsFolder(const std::vector<std::string>& names);
    void saveCurrent();
    // The location's file, null when there is none or it is damaged (logged).
    plistfile::NodePtr readFile(const std::string& name);
    void notifyPane();

    DriverControl& driver_;
    SettingsFile& settings_;
    std::mutex& locationLock_;
    platform::LocationProvider& provider_;
    LocationChangeHooks hooks_;
    std::atomic<bool> stopped_{false};
    mutable std::mutex currentMutex_;
    std::string currentLocation_;
};

}  // namespace brs::daemon
