/*
 * Tests reading interfaces and their controllers from a fabricated sysfs under a test root.
 * getDeviceListing gives every interface in index order with its address as lowercase hex without
 * separators, or none; findEthernetInterfaces picks the ones backed by a controller;
 * getInstalledNetworkDevices and getDeviceInfo name each controller from what udev recorded or,
 * failing that, from a hardware database asked with a key built from the controller's ids.
 * addController builds nested /sys/devices levels with subsystem links so those ids can be found
 * by walking up from the interface's device link.
 */
#include "devices/interfacelisting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "devices/controllers.h"
#include "fake_machine.h"

namespace brs {
namespace {

TEST(DeviceListing, FabricatedInterfacesComeInIndexOrderWithTheirAddresses) {
    test::TempRoot root;
    // Interfaces are added out of index order so the listing's sort is what puts them in order.
    test::addInterface(root, {"wlan0", 3, 1, "3C:A9:F4:12:34:56", true, "", ""});
    test::addInterface(root, {"lo", 1, 772, "00:00:00:00:00:00", false, "", ""});
    test::addInterface(root, {"tun0", 12, 65534, "", false, "", ""});
    test::addInterface(root, {"eth0", 2, 1, "00:0a:95:a1:b2:c3", true, "", ""});

    std::vector<InterfaceListingEntry> listing = getDeviceListing();
    ASSERT_EQ(listing.size(), 4u);
    // Colons are dropped and letters lowered; tun0, whose address file is empty, has no address.
    const std::pair<const char*, std::optional<std::string>> expected[] = {
        {"lo", "000000000000"},
        {"eth0", "000a95a1b2c3"},
        {"wlan0", "3ca9f4123456"},
        {"tun0", std::nullopt}};
    for (size_t i = 0; i < listing.size(); ++i) {
        EXPECT_EQ(listing[i].deviceName, expected[i].first);
        EXPECT_EQ(listing[i].hardwareAddr, expected[i].second) << expected[i].first;
    }
    // Only eth0 and wlan0 have a controller; lo has an address but no controller and is left out.
    EXPECT_EQ(findEthernetInterfaces(), (std::vector<std::string>{"eth0", "wlan0"}));
}

TEST(DeviceListing, ControllerWithUnreadableAddressHasAnEmptyOne) {
    test::TempRoot root;
    // An address that is not hex gives an empty hardware address rather than a failure, and the
    // missing model becomes "(?)".
    test::addInterface(root, {"eth0", 2, 1, "garbage", true, "Acme", ""});
    std::vector<ControllerEntry> controllers = getInstalledNetworkDevices();
    ASSERT_EQ(controllers.size(), 1u);
    EXPECT_EQ(controllers[0].hardwareAddr, "");
    EXPECT_EQ(controllers[0].vendor, "Acme");
    EXPECT_EQ(controllers[0].model, "(?)");
}

TEST(DeviceListing, WithoutAFabricatedTreeTheKernelsInterfacesAreListed) {
    // At the real root (no test root set) the loopback interface is always
    // there, with its all-zero link-level address.
    std::vector<InterfaceListingEntry> listing = getDeviceListing();
    auto lo = std::find_if(listing.begin(), listing.end(),
                           [](const InterfaceListingEntry& e) { return e.deviceName == "lo"; });
    ASSERT_NE(lo, listing.end());
    // Loopback's zeroed address still counts as an address: twelve zeros, not none.
    EXPECT_EQ(lo->hardwareAddr, "000000000000");
}

// A controller in a fabricated /sys/devices: each level a folder with its
// subsystem link and id files; the interface's "device" links to the last.
struct FakeDeviceLevel {
    // Folder name of this level under the previous one.
    std::string name;
    // Name of the /sys/bus folder that this level's subsystem link points to.
    std::string subsystem;
    // Id files of this level with their contents, each written with a trailing newline as sysfs
    // shows them.
    std::vector<std::pair<std::string, std::string>> files;
};

void addController(const test::TempRoot& root, const std::string& interface,
                   const std::vector<FakeDeviceLevel>& levels) {
    namespace fs = std::filesystem;
    // Each level is made inside the previous one, so the first entry of levels is the outermost.
    std::string dir = "/sys/devices";
    for (const FakeDeviceLevel& level : levels) {
        dir += "/" + level.name;
        // An empty uevent file makes each folder a device level.
        root.writeFile(dir + "/uevent", "");
        for (const auto& [file, text] : level.files) root.writeFile(dir + "/" + file, text + "\n");
        // Making the parents of a file named x creates /sys/bus/<subsystem> itself.
        root.makeParents("/sys/bus/" + level.subsystem + "/x");
        // The links are relative, so they resolve inside the test root and not at the real /sys.
        fs::create_symlink(fs::relative(root.real("/sys/bus/" + level.subsystem),
                                        root.real(dir)),
                           root.real(dir + "/subsystem"));
    }
    const std::string link = "/sys/class/net/" + interface + "/device";
    // The interface's device link points at the innermost level.
    fs::create_symlink(fs::relative(root.real(dir), root.real("/sys/class/net/" + interface)),
                       root.real(link));
}

// Machines without a udev daemon record nothing in /run/udev/data: vendor
// and model then come from the hardware database, by the controller's ids.
TEST(DeviceListing, WithoutUdevsRecordTheHardwareDatabaseNamesTheController) {
    const std::map<std::string, std::map<std::string, std::string>> known = {
        {"pci:v00008086d000015BC",
         {{"ID_VENDOR_FROM_DATABASE", "Intel Corporation"},
          {"ID_MODEL_FROM_DATABASE", "Ethernet Connection (7) I219-V"}}},
        {"usb:v0BDAp8153",
         {{"ID_VENDOR_FROM_DATABASE", "Realtek Semiconductor Corp."},
          {"ID_MODEL_FROM_DATABASE", "RTL8153 Gigabit Ethernet Adapter"}}},
        {"pci:v00001AF4d00001000", {{"ID_VENDOR_FROM_DATABASE", "Red Hat, Inc."}}},
    };
    std::vector<std::string> asked;
    // Every key asked is recorded so the test can check which ids were looked up and in what
    // order; an unknown key gives an empty map.
    const HardwareDatabase database = [&](const std::string& key) {
        asked.push_back(key);
        auto it = known.find(key);
        return it != known.end() ? it->second : std::map<std::string, std::string>{};
    };
    // sysfs ids are prefixed with 0x and written in lowercase; the key pads them to eight
    // uppercase digits: vendor 0x8086 and device 0x15bc give "pci:v00008086d000015BC".
    const FakeDeviceLevel intel{"0000:00:1f.6", "pci", {{"vendor", "0x8086"}, {"device", "0x15bc"}}};
    struct Case {
        const char* interface;
        std::vector<FakeDeviceLevel> levels;  // outermost first
        const char* udevVendor;
        const char* vendor;
        const char* model;
    };
    // In the USB case only 2-1's ids are asked, as "usb:v0BDAp8153" with four digits each, not the
    // root hub's; in the virtio case only the PCI function's ids are asked, not the virtio
    // level's.
    const Case cases[] = {
        {"enp0s31f6", {intel}, "", "Intel Corporation", "Ethernet Connection (7) I219-V"},
        // A USB adapter: its interface (no ids) under the USB device.
        {"enx00e04c680001",
         {{"usb2", "usb", {{"idVendor", "1d6b"}, {"idProduct", "0003"}}},
          {"2-1", "usb", {{"idVendor", "0bda"}, {"idProduct", "8153"}}},
          {"2-1:1.0", "usb", {}}},
         "",
         "Realtek Semiconductor Corp.",
         "RTL8153 Gigabit Ethernet Adapter"},
        // A virtio device under its PCI function; the database has no model.
        {"eth0",
         {{"0000:00:03.0", "pci", {{"vendor", "0x1af4"}, {"device", "0x1000"}}},
          {"virtio2", "virtio", {{"vendor", "0x1af4"}, {"device", "0x0001"}}}},
         "",
         "Red Hat, Inc.",
         "(?)"},
        // What udev recorded comes first.
        {"enp1s0",
         {{"0000:01:00.0", "pci", {{"vendor", "0x8086"}, {"device", "0x15bc"}}}},
         "Recorded Vendor",
         "Recorded Vendor",
         "Ethernet Connection (7) I219-V"},
        // Ids nobody knows, and a controller without ids.
        {"enp2s0", {{"0000:02:00.0", "pci", {{"vendor", "0x1234"}, {"device", "0x5678"}}}}, "",
         "(?)", "(?)"},
        {"enp3s0", {{"platform0", "platform", {}}}, "", "(?)", "(?)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.interface);
        test::TempRoot root;
        // The controller flag is false because addController makes the device link; a non-empty
        // udevVendor is written as udev's record, with no model.
        test::addInterface(root, {c.interface, 2, 1, "00:e0:4c:68:00:01", false, c.udevVendor, ""});
        addController(root, c.interface, c.levels);
        ASSERT_EQ(findEthernetInterfaces(), std::vector<std::string>{c.interface});
        std::vector<ControllerEntry> controllers;
        // getDeviceInfo appends to the vector it is given, so it starts empty.
        getDeviceInfo({c.interface}, controllers, database);
        ASSERT_EQ(controllers.size(), 1u);
        EXPECT_EQ(controllers[0].hardwareAddr, "00e04c680001");
        EXPECT_EQ(controllers[0].vendor, c.vendor);
        EXPECT_EQ(controllers[0].model, c.model);
    }
    // Five keys for six cases: the platform controller has no ids and is never asked about, while
    // enp1s0 is still asked about despite its recorded vendor, which is how it gets its model.
    EXPECT_EQ(asked, (std::vector<std::string>{"pci:v00008086d000015BC", "usb:v0BDAp8153",
                                               "pci:v00001AF4d00001000", "pci:v00008086d000015BC",
                                               "pci:v00001234d00005678"}));
}

// The system's database, as udev compiled it on this machine.
TEST(DeviceListing, TheSystemsHardwareDatabaseKnowsCommonControllers) {
    const HardwareDatabase database = systemHardwareDatabase();
    // systemHardwareDatabase gives an empty function when udev's compiled database cannot be used.
    ASSERT_TRUE(database) << "udev's hardware database (hwdb.bin) is missing";
    const auto intel = database("pci:v00008086d000015BC");
    ASSERT_TRUE(intel.contains("ID_VENDOR_FROM_DATABASE"));
    EXPECT_EQ(intel.at("ID_VENDOR_FROM_DATABASE"), "Intel Corporation");
    // Ids the database does not know give an empty map, not an error.
    EXPECT_TRUE(database("pci:vFFFFFFFFdFFFFFFFF").empty());
}

TEST(HardwareAddress, BytesAreLowercaseHexWithoutSeparators) {
    const unsigned char bytes[] = {0x00, 0x0a, 0x95, 0xA1, 0xb2, 0xff};
    // Uppercase input such as 0xA1 comes out as "a1", and a length of 0 gives an empty string.
    EXPECT_EQ(hexHardwareAddress(bytes, sizeof bytes), "000a95a1b2ff");
    EXPECT_EQ(hexHardwareAddress(bytes, 0), "");
}

}  // namespace
}  // namespace brs
