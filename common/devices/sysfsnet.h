// Where the kernel's network interfaces are described: /sys/class/net and
// udev's recorded properties in /run/udev/data. Under a test root that holds
// its own <root>/sys/class/net, that fabricated tree (and <root>/run/udev/data)
// replaces the real one, so a test can describe any machine.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace brs::sysfsnet {

// True when the interfaces come from a fabricated tree under the root.
bool fabricated();

// The folder with one sub-folder per interface.
std::string netDir();

// The interface names in the folder, ordered by their "ifindex" (the kernel's
// order), names without a readable index last, ties by name.
std::vector<std::string> interfaceNames();

// One attribute file of an interface, without its trailing line feed;
// nullopt when unreadable.
std::optional<std::string> attribute(const std::string& interface, const std::string& file);

// True when the interface has a "device" entry (a physical controller).
bool hasDevice(const std::string& interface);

// A udev property (E:KEY=value) recorded for the interface; nullopt when
// udev recorded none.
std::optional<std::string> udevProperty(const std::string& interface, const std::string& key);

// The hardware database key of the controller behind the interface, from
// the sysfs ids of the nearest PCI or USB device at or above its "device":
// "pci:v00008086d000015BC" (vendor and device), "usb:v0BDAp8153" (vendor
// and product); nullopt when neither is found.
std::optional<std::string> hardwareDatabaseKey(const std::string& interface);

// "aa:bb:cc:00:11:22" as "aabbcc001122"; nullopt when the text is not
// colon-separated pairs of hexadecimal digits.
std::optional<std::string> compactHardwareAddress(const std::string& text);

}  // namespace brs::sysfsnet
