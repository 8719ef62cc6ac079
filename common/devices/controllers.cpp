#include "devices/controllers.h"

#include <optional>

#include "devices/sysfsnet.h"

namespace brs {
namespace {

constexpr const char* kArpEthernet = "1";

std::string propertyOrUnknown(const std::string& interface, const char* key) {
    std::optional<std::string> value = sysfsnet::udevProperty(interface, key);
    return value && !value->empty() ? *value : std::string(kUnknownProperty);
}

std::string macAddress(const std::string& interface) {
    std::optional<std::string> text = sysfsnet::attribute(interface, "address");
    std::optional<std::string> compact =
        text ? sysfsnet::compactHardwareAddress(*text) : std::nullopt;
    return compact && compact->size() == 12 ? *compact : std::string();
}

}  // namespace

std::vector<std::string> findEthernetInterfaces() {
    std::vector<std::string> found;
    for (const std::string& name : sysfsnet::interfaceNames()) {
        if (sysfsnet::attribute(name, "type") == kArpEthernet && sysfsnet::hasDevice(name)) {
            found.push_back(name);
        }
    }
    return found;
}

void getDeviceInfo(const std::vector<std::string>& interfaces, std::vector<ControllerEntry>& out) {
    for (const std::string& name : interfaces) {
        out.push_back({macAddress(name), propertyOrUnknown(name, "ID_VENDOR_FROM_DATABASE"),
                       propertyOrUnknown(name, "ID_MODEL_FROM_DATABASE")});
    }
}

std::vector<ControllerEntry> getInstalledNetworkDevices() {
    std::vector<ControllerEntry> controllers;
    getDeviceInfo(findEthernetInterfaces(), controllers);
    return controllers;
}

}  // namespace brs
