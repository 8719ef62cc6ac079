// Ethernet controllers (wired and wireless): MAC address, vendor and model.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace brs {

struct ControllerEntry {
    // The controller's 6-byte MAC address as 12 lowercase hexadecimal
    // digits, or the empty string when it has none.
    std::string hardwareAddr;
    std::string vendor;  // "(?)" when unknown
    std::string model;   // "(?)" when unknown
};

// The text for a controller property nobody recorded.
inline constexpr const char* kUnknownProperty = "(?)";

// The Ethernet interfaces backed by a controller: link type 1 (Ethernet,
// which wireless LAN interfaces share) with a "device" entry. Virtual
// interfaces (bridges, veth, tunnels, loopback) have no controller.
std::vector<std::string> findEthernetInterfaces();

// The properties the hardware database holds for a key ("pci:v…d…",
// "usb:v…p…"), such as ID_VENDOR_FROM_DATABASE; empty when it knows none.
using HardwareDatabase = std::function<std::map<std::string, std::string>(const std::string& key)>;

// The system's hardware database (udev's compiled hwdb, read through
// libudev); a look-up of nothing when it cannot be opened.
HardwareDatabase systemHardwareDatabase();

// Appends one controller entry per interface: the MAC from the interface's
// "address"; vendor and model (ID_VENDOR_FROM_DATABASE,
// ID_MODEL_FROM_DATABASE) as udev recorded them for it, else as the
// hardware database holds them for the controller's sysfs ids (machines
// without a udev daemon record nothing), else "(?)".
void getDeviceInfo(const std::vector<std::string>& interfaces, std::vector<ControllerEntry>& out,
                   const HardwareDatabase& database = systemHardwareDatabase());

// findEthernetInterfaces then getDeviceInfo.
std::vector<ControllerEntry> getInstalledNetworkDevices();

}  // namespace brs
