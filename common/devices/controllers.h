// Ethernet controllers (wired and wireless): MAC address, vendor and model.
#pragma once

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

// Appends one controller entry per interface: the MAC from the interface's
// "address", vendor and model from the udev hardware database's properties
// recorded for it (ID_VENDOR_FROM_DATABASE, ID_MODEL_FROM_DATABASE).
void getDeviceInfo(const std::vector<std::string>& interfaces, std::vector<ControllerEntry>& out);

// findEthernetInterfaces then getDeviceInfo.
std::vector<ControllerEntry> getInstalledNetworkDevices();

}  // namespace brs
