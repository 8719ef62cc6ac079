/*
 * Lists the hardware-backed Ethernet interfaces from sysfs and describes each one by MAC, vendor
 * and model. For each interface, a DeviceProperties object first tries udev's recorded properties.
 * When these are missing, it falls back to a single hardware-database lookup using the interface's
 * hwdb key and reuses that result for both vendor and model. systemHardwareDatabase wraps
 * libudev's hwdb in a function object that keeps the udev context alive.
 */
#include "devices/controllers.h"

#include <libudev.h>

#include <memory>
#include <optional>

#include "devices/sysfsnet.h"
#include "syslogger.h"

namespace brs {
namespace {

// Compared with the interface's "type" attribute text; an unreadable attribute compares unequal,
// so its interface is skipped.
constexpr const char* kArpEthernet = "1";

constexpr const char* kVendorKey = "ID_VENDOR_FROM_DATABASE";
constexpr const char* kModelKey = "ID_MODEL_FROM_DATABASE";

// What udev recorded for the interface, else what the hardware database
// holds for its controller's ids, else "(?)".
class DeviceProperties {
public:
    DeviceProperties(const std::string& interface, const HardwareDatabase& database)
        : interface_(interface), database_(database) {}

    // The database is consulted at most once per interface, even when it finds nothing: asking for
    // the vendor does the lookup, and the model query reuses found_. An empty value from either
    // source counts as unknown.
    std::string operator[](const char* key) {
        std::optional<std::string> value = sysfsnet::udevProperty(interface_, key);
        if (value && !value->empty()) return *value;
        if (!looked_) {
            looked_ = true;
            std::optional<std::string> hwdbKey = sysfsnet::hardwareDatabaseKey(interface_);
            // With no hwdb key, or an empty HardwareDatabase (which systemHardwareDatabase returns
            // when it cannot open one), found_ stays empty and every fallback gives "(?)".
            if (hwdbKey && database_) found_ = database_(*hwdbKey);
        }
        auto it = found_.find(key);
        return it != found_.end() && !it->second.empty() ? it->second
                                                         : std::string(kUnknownProperty);
    }

private:
    // These are references to the caller's objects, so a DeviceProperties must not outlive them;
    // getDeviceInfo keeps it within one loop iteration.
    const std::string& interface_;
    const HardwareDatabase& database_;
    bool looked_ = false;
    std::map<std::string, std::string> found_;
};

std::string macAddress(const std::string& interface) {
    std::optional<std::string> text = sysfsnet::attribute(interface, "address");
    std::optional<std::string> compact =
        text ? sysfsnet::compactHardwareAddress(*text) : std::nullopt;
    // An unreadable address, or one that does not compact to 12 hex digits (6 bytes), gives the
    // empty string.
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

HardwareDatabase systemHardwareDatabase() {
    std::shared_ptr<udev> context(udev_new(), udev_unref);
    // shared_ptr calls its deleter even for a null pointer, so the deleter checks for null before
    // calling udev_hwdb_unref.
    std::shared_ptr<udev_hwdb> hwdb(context ? udev_hwdb_new(context.get()) : nullptr,
                                    [](udev_hwdb* h) {
                                        if (h != nullptr) udev_hwdb_unref(h);
                                    });
    if (!hwdb) {
        logMessage("Hardware database cannot be opened: devices are described by udev only");
        return {};
    }
    // The closure holds both shared_ptrs, so the context and the hwdb stay open for as long as any
    // copy of the function exists.
    return [context, hwdb](const std::string& key) {
        std::map<std::string, std::string> properties;
        udev_list_entry* entry = nullptr;
        udev_list_entry_foreach(entry,
                                udev_hwdb_get_properties_list_entry(hwdb.get(), key.c_str(), 0)) {
            const char* value = udev_list_entry_get_value(entry);
            // A missing value is stored as "", which DeviceProperties treats as unknown.
            properties[udev_list_entry_get_name(entry)] = value != nullptr ? value : "";
        }
        return properties;
    };
}

void getDeviceInfo(const std::vector<std::string>& interfaces, std::vector<ControllerEntry>& out,
                   const HardwareDatabase& database) {
    for (const std::string& name : interfaces) {
        DeviceProperties properties(name, database);
        std::string vendor = properties[kVendorKey];
        std::string model = properties[kModelKey];
        out.push_back({macAddress(name), std::move(vendor), std::move(model)});
    }
}

std::vector<ControllerEntry> getInstalledNetworkDevices() {
    std::vector<ControllerEntry> controllers;
    // Uses the default argument, so each call opens the system hardware database again.
    getDeviceInfo(findEthernetInterfaces(), controllers);
    return controllers;
}

}  // namespace brs
