#include "devices/interfacelisting.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "devices/controllers.h"
#include "fake_machine.h"

namespace brs {
namespace {

TEST(DeviceListing, FabricatedInterfacesComeInIndexOrderWithTheirAddresses) {
    test::TempRoot root;
    test::addInterface(root, {"wlan0", 3, 1, "3C:A9:F4:12:34:56", true, "", ""});
    test::addInterface(root, {"lo", 1, 772, "00:00:00:00:00:00", false, "", ""});
    test::addInterface(root, {"tun0", 12, 65534, "", false, "", ""});
    test::addInterface(root, {"eth0", 2, 1, "00:0a:95:a1:b2:c3", true, "", ""});

    std::vector<InterfaceListingEntry> listing = getDeviceListing();
    ASSERT_EQ(listing.size(), 4u);
    const std::pair<const char*, std::optional<std::string>> expected[] = {
        {"lo", "000000000000"},
        {"eth0", "000a95a1b2c3"},
        {"wlan0", "3ca9f4123456"},
        {"tun0", std::nullopt}};
    for (size_t i = 0; i < listing.size(); ++i) {
        EXPECT_EQ(listing[i].deviceName, expected[i].first);
        EXPECT_EQ(listing[i].hardwareAddr, expected[i].second) << expected[i].first;
    }
    EXPECT_EQ(findEthernetInterfaces(), (std::vector<std::string>{"eth0", "wlan0"}));
}

TEST(DeviceListing, ControllerWithUnreadableAddressHasAnEmptyOne) {
    test::TempRoot root;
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
    EXPECT_EQ(lo->hardwareAddr, "000000000000");
}

TEST(HardwareAddress, BytesAreLowercaseHexWithoutSeparators) {
    const unsigned char bytes[] = {0x00, 0x0a, 0x95, 0xA1, 0xb2, 0xff};
    EXPECT_EQ(hexHardwareAddress(bytes, sizeof bytes), "000a95a1b2ff");
    EXPECT_EQ(hexHardwareAddress(bytes, 0), "");
}

}  // namespace
}  // namespace brs
