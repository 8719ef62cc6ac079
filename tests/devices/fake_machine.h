// A machine described by a fabricated /sys/class/net and udev database under
// a test root.
#pragma once

#include <string>

#include "temp_root.h"

namespace brs::test {

struct FakeInterface {
    std::string name;
    int ifindex = 0;
    int type = 1;            // 1 Ethernet, 772 loopback, 65534 no link layer
    std::string address;     // as sysfs shows it, "aa:bb:..."; empty: no address
    bool hasDevice = false;  // backed by a controller
    std::string vendor;      // udev database vendor; empty: none recorded
    std::string model;       // udev database model; empty: none recorded
};

inline void addInterface(const TempRoot& root, const FakeInterface& i) {
    const std::string dir = "/sys/class/net/" + i.name + "/";
    root.writeFile(dir + "ifindex", std::to_string(i.ifindex) + "\n");
    root.writeFile(dir + "type", std::to_string(i.type) + "\n");
    root.writeFile(dir + "address", i.address + "\n");
    root.writeFile(dir + "addr_len",
                   std::to_string(i.address.empty() ? 0 : (i.address.size() + 1) / 3) + "\n");
    if (i.hasDevice) root.writeFile(dir + "device/uevent", "DRIVER=fake\n");
    std::string udev;
    if (!i.vendor.empty()) udev += "E:ID_VENDOR_FROM_DATABASE=" + i.vendor + "\n";
    if (!i.model.empty()) udev += "E:ID_MODEL_FROM_DATABASE=" + i.model + "\n";
    if (!udev.empty())
        root.writeFile("/run/udev/data/n" + std::to_string(i.ifindex), "I:123\n" + udev);
}

}  // namespace brs::test
