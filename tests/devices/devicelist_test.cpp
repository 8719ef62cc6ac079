/*
 * Tests the device list offered for interface rules. getCompleteDeviceArray reads a fabricated
 * machine, lists the interfaces that have a controller as "vendor; model (name)" in index order,
 * and appends four fixed entries, the last passed through a translation function. matchDevice,
 * findIndexOfDevice and getNameForDescription are checked against a hand-made list with repeated
 * names and descriptions, and splitting and re-forming interface names is checked over a shared
 * table of real names.
 */
#include "devices/devicelist.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>

#include "devices/interfacename.h"
#include "fake_machine.h"
#include "log_listener.h"
#include "real_interface_names.h"
#include "paths.h"

namespace brs {

// Lets gtest print a DeviceEntry in failure messages as its name and description.
void PrintTo(const DeviceEntry& e, std::ostream* os) { *os << e.name << " / " << e.description; }

namespace {

// Translation function given to the list builders: only "All devices" has a translation, and any
// other text is returned as given.
std::string french(const char* english) {
    return std::string(english) == "All devices" ? "Tous les appareils" : english;
}

// The four entries every complete list ends with, in this order; only the last is translated.
const DeviceList kStaticTail = {
    {"lo0", "Loopback (lo0)"},
    {"ppp0", "Point-to-Point Protocol (ppp0)"},
    {"pppoe0", "Point-to-Point Protocol over Ethernet (pppoe0)"},
    {"all", "Tous les appareils"},
};

DeviceList withStaticTail(DeviceList head) {
    head.insert(head.end(), kStaticTail.begin(), kStaticTail.end());
    return head;
}

// A laptop: loopback, a wireless port, a wired port, a bridge and a tunnel.
// Index order differs from name order on purpose.
class LaptopTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Fields in order: name, index, link type, address, controller present, vendor, model. lo,
        // docker0 and tun0 have no controller, and none of them appears in the result below.
        test::addInterface(root, {"lo", 1, 772, "00:00:00:00:00:00", false, "", ""});
        test::addInterface(root, {"wlp2s0", 2, 1, "3C:A9:F4:12:34:56", true, "Intel Corporation",
                                  "Centrino Advanced-N 6235"});
        test::addInterface(
            root, {"en0", 3, 1, "00:0a:95:a1:b2:c3", true, "Realtek Semiconductor Co., Ltd.",
                   "RTL8111/8168 PCI Express Gigabit Ethernet controller"});
        test::addInterface(root, {"docker0", 4, 1, "02:42:ac:11:00:01", false, "", ""});
        test::addInterface(root, {"tun0", 5, 65534, "", false, "", ""});
    }
    test::TempRoot root;
};

TEST_F(LaptopTest, EthernetAndWirelessPortsComeFirstThenTheFixedEntries) {
    DeviceList expected = withStaticTail({
        {"wlp2s0", "Intel Corporation; Centrino Advanced-N 6235 (wlp2s0)"},
        {"en0",
         "Realtek Semiconductor Co., Ltd.; RTL8111/8168 PCI Express Gigabit Ethernet "
         "controller (en0)"},
    });
    // wlp2s0 comes before en0 because its index is 2 and en0's is 3, even though "en0" sorts first
    // by name.
    EXPECT_EQ(getCompleteDeviceArray(french), expected);
}

TEST_F(LaptopTest, ControllerWithoutDatabaseEntryIsDescribedAsUnknown) {
    test::addInterface(root,
                       {"enx001122334455", 6, 1, "00:11:22:33:44:55", true, "", "USB 2.0 LAN"});
    DeviceList list = getCompleteDeviceArray(french);
    ASSERT_EQ(list.size(), 3u + kStaticTail.size());
    // An empty vendor is shown as "(?)"; the new interface, index 6, takes position 2 after the
    // other two.
    EXPECT_EQ(list[2], (DeviceEntry{"enx001122334455", "(?); USB 2.0 LAN (enx001122334455)"}));
}

TEST(DeviceArray, UnreadableInterfaceTableLeavesTheFixedEntriesAndIsLogged) {
    test::TempRoot root;
    test::LogListener log(root.real(paths::kLogSocket));
    // The net folder exists but holds no interfaces, so only the fixed tail remains and the
    // failure is logged.
    std::filesystem::create_directories(root.real("/sys/class/net"));
    EXPECT_EQ(getCompleteDeviceArray(french), kStaticTail);
    EXPECT_TRUE(log.waitForText("Could not get interface table"));
}

TEST(DeviceArray, InterfaceWithoutAddressNeverMatchesAControllerWithoutOne) {
    // tun0 has no address and the first controller has an empty one; the two must not pair up, so
    // only eth0 is described.
    std::vector<InterfaceListingEntry> interfaces = {{"tun0", std::nullopt},
                                                     {"eth0", "001122334455"}};
    std::vector<ControllerEntry> controllers = {{"", "Vendor", "Model"},
                                                {"001122334455", "Acme", "Fast"}};
    EXPECT_EQ(describeInterfaces(interfaces, controllers),
              (DeviceList{{"eth0", "Acme; Fast (eth0)"}}));
}

class LookupTest : public ::testing::Test {
protected:
    // en1 appears twice with different descriptions, and en2 reuses en1's first description, so
    // first-match and last-match lookups give different answers.
    DeviceList list = withStaticTail({
        {"en0", "Apple; Built-in Ethernet (en0)"},
        {"en1", "Apple; AirPort (en1)"},
        {"en2", "Apple; AirPort (en1)"},
        {"en1", "Other; Renamed (en1)"},
    });
};

TEST_F(LookupTest, MatchDeviceGivesTheLastMatchingDescriptionOrTheFormedName) {
    struct Case {
        const char* name;
        int unit;
        std::string expected;
    };
    // Where nothing matches, the result is family and unit joined, as for gif; "all" forms "all0"
    // because the fixed entry's name is not matched as family "all" with unit 0; a null family
    // gives just the unit.
    const Case cases[] = {
        {"en", 0, "Apple; Built-in Ethernet (en0)"},
        {"gif", 0, "gif0"},
        {"en", 1, "Other; Renamed (en1)"},
        {"lo", 0, "Loopback (lo0)"},
        {"all", 0, "all0"},
        {nullptr, 7, "7"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(matchDevice(c.name, c.unit, list), c.expected)
            << (c.name ? c.name : "null") << c.unit;
    }
}

TEST_F(LookupTest, FindIndexOfDeviceGivesTheFirstMatchOrZero) {
    // The first en1 is at index 1; ppp0 is at 5, after the four head entries and lo0; a failed
    // lookup gives 0, which is also the first entry's index.
    EXPECT_EQ(findIndexOfDevice("en", 1, list), 1);
    EXPECT_EQ(findIndexOfDevice("ppp", 0, list), 5);
    EXPECT_EQ(findIndexOfDevice("gif", 0, list), 0);
    EXPECT_EQ(findIndexOfDevice("en", 9, list), 0);
}

TEST_F(LookupTest, NameForDescriptionIsTheFirstEntrysName) {
    // Two entries share this description, and the first of them, en1, is named; a partial
    // description matches nothing.
    EXPECT_EQ(getNameForDescription("Apple; AirPort (en1)", list), "en1");
    EXPECT_EQ(getNameForDescription("Tous les appareils", list), "all");
    EXPECT_EQ(getNameForDescription("Apple; AirPort", list), std::nullopt);
}

TEST(AllDevices, WithoutTranslationTheEnglishTextIsShown) {
    DeviceList list;
    // addStaticDevices with no translation function gives the English text.
    addStaticDevices(list);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list.back(), (DeviceEntry{"all", "All devices"}));
}

TEST(InterfaceName, SplitsAtTrailingDigitsThatFormTheNameAgain) {
    for (const test::RealInterfaceName& c : test::kRealInterfaceNames) {
        SCOPED_TRACE(c.name);
        const InterfaceName split = splitInterfaceName(c.name);
        EXPECT_EQ(split, (InterfaceName{c.family, c.unit}));
        // A name ending in digits is formed again from its parts.
        if (std::isdigit(static_cast<unsigned char>(std::string_view(c.name).back())))
            EXPECT_EQ(formInterfaceName(split.family, split.unit), c.name);
    }
    EXPECT_EQ(splitInterfaceName(""), (InterfaceName{"", 0}));
    // A run of digits too large for a unit is not split: the whole name becomes the family with
    // unit 0.
    EXPECT_EQ(splitInterfaceName("eth99999999999"), (InterfaceName{"eth99999999999", 0}));
}

// A rule stored for a present device finds that device, whatever its name:
// the pane shows it as present rather than as a bare name.
TEST(InterfaceName, RuleForAPresentDeviceFindsItInTheList) {
    DeviceList list;
    for (const test::RealInterfaceName& c : test::kRealInterfaceNames)
        list.push_back({c.name, std::string("Vendor; Model (") + c.name + ")"});
    for (std::size_t i = 0; i < list.size(); ++i) {
        const test::RealInterfaceName& c = test::kRealInterfaceNames[i];
        SCOPED_TRACE(c.name);
        // Each entry is found at its own index, so splitting a name and forming list names agree
        // for every name in the table.
        EXPECT_EQ(findIndexOfDevice(c.family, c.unit, list), static_cast<int>(i));
        EXPECT_EQ(matchDevice(c.family, c.unit, list), list[i].description);
    }
    // A family that already ends in digits is given back without a 0 appended, unlike gif and all
    // above.
    EXPECT_EQ(matchDevice("enx00e04c680002", 0, list), "enx00e04c680002");
    EXPECT_EQ(matchDevice("eth", 7, list), "eth7");
}

}  // namespace
}  // namespace brs
