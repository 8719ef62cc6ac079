// The system's network locations: named sets of network settings, one of
// them current. A provider reads them and tells when they may have changed.
// Two sources exist: NetworkManager on the system bus (connection profiles
// are the locations, the primary connection's profile is the current one)
// and the system configuration preferences file under the root ("Sets",
// each set's "UserDefinedName", "CurrentSet"), which tests and the demo use.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace brs::platform {

class LocationProvider {
public:
    virtual ~LocationProvider() = default;

    // The names of all locations in the sets' order (sets without a name
    // are skipped); nullopt when the location data cannot be read.
    virtual std::optional<std::vector<std::string>> setNames() = 0;
    // The name of the current location; nullopt when it cannot be told.
    virtual std::optional<std::string> currentName() = 0;
    // Calls onChange, on the calling thread's event loop, whenever the
    // location data may have changed. Returns false with a reason in error
    // when the watch cannot be set up.
    virtual bool watch(std::function<void()> onChange, std::string& error) = 0;
};

// The provider of the system configuration preferences file.
std::unique_ptr<LocationProvider> makePreferencesFileLocationProvider();

// The system's provider: NetworkManager whenever it is on the system bus
// (the daemon's registry), else the preferences file. Asked afresh on each
// read, so NetworkManager starting or stopping later is followed; its watch
// covers both sources.
std::unique_ptr<LocationProvider> makeDefaultLocationProvider();

// The clients' two look-ups through the system's provider.
std::optional<std::vector<std::string>> getNetworkLocationSetNames();
std::optional<std::string> getNameOfCurrentLocation();

}  // namespace brs::platform
