// The device list the pane and the alert application show: one described
// entry per Ethernet interface, the fixed entries and "all".
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devices/controllers.h"
#include "devices/interfacelisting.h"

namespace brs {

// The name of the entry that stands for every interface; it is no interface
// and matches no rule's interface.
inline constexpr const char* kAllDevicesName = "all";

struct DeviceEntry {
    std::string name;         // "en0", "lo0", ...; "all" for every interface
    std::string description;  // what the user sees
    bool operator==(const DeviceEntry&) const = default;
};
using DeviceList = std::vector<DeviceEntry>;

// Looks a text up by its English wording in the calling program's string
// table. The default, localizableText, uses the program's installed Qt
// translators in the context "Localizable".
using Localizer = std::function<std::string(const char* english)>;
std::string localizableText(const char* english);

// Appends "lo0", "ppp0", "pppoe0" with their fixed descriptions, then "all"
// with the localized "All devices".
void addStaticDevices(DeviceList& list, const Localizer& localize = localizableText);

// The described entries of the interfaces whose address is a controller's,
// in listing order ("vendor; model (name)"). Interfaces without a matching
// controller give nothing.
DeviceList describeInterfaces(const std::vector<InterfaceListingEntry>& interfaces,
                              const std::vector<ControllerEntry>& controllers);

// The complete device list of this machine.
DeviceList getCompleteDeviceArray(const Localizer& localize = localizableText);

// The description of the last entry whose name splits into name and unit
// (splitInterfaceName); the formed name itself when none does.
std::string matchDevice(const char* name, int unit, const DeviceList& list);

// The index of the first entry whose name splits into name and unit; 0 when
// none does.
int findIndexOfDevice(const char* name, int unit, const DeviceList& list);

// The name of the first entry with that description; nullopt when none has it.
std::optional<std::string> getNameForDescription(std::string_view description,
                                                 const DeviceList& list);

}  // namespace brs
