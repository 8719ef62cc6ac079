// The kernel's network interfaces with their link-level addresses.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace brs {

struct InterfaceListingEntry {
    std::string deviceName;
    // Lowercase hexadecimal, two digits per byte, no separators
    // ("000a95a1b2c3"); absent when the interface has no link-level address.
    std::optional<std::string> hardwareAddr;
};

// Every network interface in the kernel's order. Read with getifaddrs, or
// from a fabricated tree under a test root (see sysfsnet.h). When the table
// cannot be read, logs "Could not get interface table" and returns an empty
// array.
std::vector<InterfaceListingEntry> getDeviceListing();

// Bytes as lowercase hexadecimal, two digits per byte.
std::string hexHardwareAddress(const unsigned char* bytes, size_t length);

}  // namespace brs
