/*
 * Builds the device list: each detected interface that has a hardware address, paired with the
 * controller of the same MAC, followed by fixed loopback, PPP, PPPoE and "all devices" entries.
 * Lookups find an entry by interface family and unit, or by its description. matchDevice prefers
 * the last matching entry, while findIndexOfDevice takes the first.
 */
#include "devices/devicelist.h"

#include <QCoreApplication>

#include "devices/interfacename.h"

namespace brs {

// Translated in the "Localizable" context; when no translation is loaded, Qt returns the English
// text.
std::string localizableText(const char* english) {
    return QCoreApplication::translate("Localizable", english).toStdString();
}

// The fixed entries go after the detected ones; only the "all devices" text is localized, and it
// stays English when localize is empty.
void addStaticDevices(DeviceList& list, const Localizer& localize) {
    list.push_back({"lo0", "Loopback (lo0)"});
    list.push_back({"ppp0", "Point-to-Point Protocol (ppp0)"});
    list.push_back({"pppoe0", "Point-to-Point Protocol over Ethernet (pppoe0)"});
    list.push_back({kAllDevicesName, localize ? localize("All devices") : std::string("All devices")});
}

DeviceList describeInterfaces(const std::vector<InterfaceListingEntry>& interfaces,
                              const std::vector<ControllerEntry>& controllers) {
    DeviceList list;
    for (const InterfaceListingEntry& interface : interfaces) {
        // An interface without a link-level address matches no controller,
        // not even one whose address is unknown (empty).
        if (!interface.hardwareAddr) continue;
        for (const ControllerEntry& controller : controllers) {
            // An interface pairs with every controller of the same MAC, so duplicate addresses
            // give one entry each. The description has the form "vendor; model (eth0)".
            if (controller.hardwareAddr != *interface.hardwareAddr) continue;
            list.push_back({interface.deviceName, controller.vendor + "; " + controller.model +
                                                      " (" + interface.deviceName + ")"});
        }
    }
    return list;
}

DeviceList getCompleteDeviceArray(const Localizer& localize) {
    std::vector<ControllerEntry> controllers = getInstalledNetworkDevices();
    DeviceList list = describeInterfaces(getDeviceListing(), controllers);
    addStaticDevices(list, localize);
    return list;
}

namespace {

// The "all devices" entry never counts as an interface.
bool entryIsInterface(const DeviceEntry& entry, std::string_view family, int unit) {
    return entry.name != kAllDevicesName && interfaceNameMatches(entry.name, family, unit);
}

}  // namespace

std::string matchDevice(const char* name, int unit, const DeviceList& list) {
    const std::string_view family = name != nullptr ? name : "";
    // The search runs from the end, so a fixed entry wins over a detected one with the same name.
    // When nothing matches, the plain interface name is returned.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if (entryIsInterface(*it, family, unit)) return it->description;
    }
    return formInterfaceName(family, unit);
}

int findIndexOfDevice(const char* name, int unit, const DeviceList& list) {
    const std::string_view family = name != nullptr ? name : "";
    for (size_t i = 0; i < list.size(); ++i) {
        if (entryIsInterface(list[i], family, unit)) return static_cast<int>(i);
    }
    // When nothing matches, the result is 0, the same as a match at the first entry.
    return 0;
}

std::optional<std::string> getNameForDescription(std::string_view description,
                                                 const DeviceList& list) {
    for (const DeviceEntry& entry : list) {
        // The first entry with exactly this description wins.
        if (entry.description == description) return entry.name;
    }
    return std::nullopt;
}

}  // namespace brs
