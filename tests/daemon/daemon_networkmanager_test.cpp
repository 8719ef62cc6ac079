// The running daemon's locations from a stand-in NetworkManager on its
// private system bus: the primary connection's profile picks the rule set.
#include <climits>

#include "fake_networkmanager.h"
#include "location_change.h"
#include "location_daemon_fixture.h"

namespace brs::test {
namespace {

using namespace std::chrono_literals;
using Ports = std::vector<int>;

// Each test runs a fake NetworkManager on the same bus as the daemon, starting it before or after
// the daemon as the test needs.
class DaemonNetworkManagerTest : public DaemonLocationTest {
protected:
    // A failed lookup gives the text "(no daemon)" rather than a crash, so an EXPECT_EQ on the
    // result fails with a readable mismatch.
    std::string currentLocation() {
        auto daemon = daemonLink();
        return daemon ? daemon->call<QString>(QStringLiteral("getCurrentLocation")).toStdString()
                      : "(no daemon)";
    }

    // Runs action and waits for the daemon to log the switch it causes.
    bool switches(const std::function<void()>& action, const std::string& from,
                  const std::string& to) {
        // Clearing the log first keeps an earlier identical switch line from satisfying this wait.
        system_.log().clear();
        action();
        return system_.log().waitForText("Location changed from " + from + " to " + to, 20s);
    }

    // Sorting makes the comparison independent of directory iteration order; the folder is the
    // real one inside the temporary root.
    std::vector<std::string> locationsFolder() {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(system_.root().real(paths::kLocationsDir)))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Base members are built before derived ones, so system_ already has its bus address when the
    // fake is constructed.
    FakeNetworkManager networkManager_{system_.busAddress()};
};

TEST_F(DaemonNetworkManagerTest, ThePrimaryConnectionSwitchesRuleSetsAndBack) {
    const int home = networkManager_.addProfile("Home");
    const int office = networkManager_.addProfile("Office");
    networkManager_.setPrimary(home);
    networkManager_.start();
    startDaemon();
    // Home is primary before the daemon starts, so it is current from startup.
    EXPECT_EQ(currentLocation(), "Home");
    addRule("22");
    addRule("25");
    FakePane pane;
    auto service = registerPaneLog(pane);
    ASSERT_TRUE(service);
    auto daemon = daemonLink();
    ASSERT_TRUE(daemon);
    // Once the daemon knows the pane is running, it calls the pane back; announce returns only
    // after the notice was handled.
    announce(*daemon, "prefsIsRunningNotification");

    ASSERT_TRUE(switches([&] { networkManager_.setPrimary(office); }, "Home", "Office"));
    // Exactly one updateForNewLocation per switch, not one per rule.
    EXPECT_TRUE(waitFor([&] { return pane.count("updateForNewLocation") == 1; }));
    EXPECT_EQ(currentLocation(), "Office");
    EXPECT_EQ(tcpInputPorts(), (Ports{22, 25}));  // Office had no rules of its own

    // Office now holds 22 and 443; the switch to Home and back shows each location restores only
    // its own saved set.
    changeRule("delete", "25");
    addRule("443");
    ASSERT_TRUE(switches([&] { networkManager_.setPrimary(home); }, "Office", "Home"));
    EXPECT_EQ(tcpInputPorts(), (Ports{22, 25}));
    ASSERT_TRUE(switches([&] { networkManager_.setPrimary(office); }, "Home", "Office"));
    EXPECT_EQ(tcpInputPorts(), (Ports{22, 443}));

    // Without a connection the rules and the location stay; Office coming
    // back is no change, and leaving it saves what was loaded meanwhile.
    networkManager_.setPrimary(-1);
    // Loaded while no connection is primary, so it joins Office's live rules and is saved when
    // Office is left for Home.
    addRule("8080");
    networkManager_.setPrimary(office);
    ASSERT_TRUE(switches([&] { networkManager_.setPrimary(home); }, "Office", "Home"));
    EXPECT_EQ(tcpInputPorts(), (Ports{22, 25}));
    ASSERT_TRUE(switches([&] { networkManager_.setPrimary(office); }, "Home", "Office"));
    EXPECT_EQ(tcpInputPorts(), (Ports{22, 443, 8080}));
    // One file per location and none for the time without a connection.
    EXPECT_EQ(locationsFolder(), (std::vector<std::string>{"Home.brsloc", "Office.brsloc"}));
}

TEST_F(DaemonNetworkManagerTest, NetworkManagerStartingAndStoppingLaterIsFollowed) {
    // Before NetworkManager runs, the preferences file says Home.
    writeLocations("H");
    startDaemon();
    EXPECT_EQ(currentLocation(), "Home");
    addRule("22");

    networkManager_.addProfile("Home");
    networkManager_.setPrimary(networkManager_.addProfile("Office"));
    // Once NetworkManager appears with Office primary, it overrides the file's Home.
    ASSERT_TRUE(switches([&] { networkManager_.start(); }, "Home", "Office"));
    EXPECT_EQ(currentLocation(), "Office");
    addRule("443");

    // Gone again: the file's location is current once more.
    ASSERT_TRUE(switches([&] { networkManager_.stop(); }, "Office", "Home"));
    // 443 was added while Office was current, so Home shows only 22.
    EXPECT_EQ(tcpInputPorts(), (Ports{22}));
    ASSERT_TRUE(switches([&] { networkManager_.start(); }, "Home", "Office"));
    EXPECT_EQ(tcpInputPorts(), (Ports{22, 443}));
}

TEST_F(DaemonNetworkManagerTest, HostileProfileNamesKeepTheirRulesInsideTheFolder) {
    std::string accents;
    // In UTF-8 each é is two bytes, so this name has 300 bytes, like the 300-'x' one.
    for (int i = 0; i < 150; ++i) accents += "é";
    const std::vector<std::string> names = {"../../evil",          ".hidden", "100%", "a/b", "Café",
                                            std::string(300, 'x'), accents};
    std::vector<int> profiles;
    for (const auto& name : names) profiles.push_back(networkManager_.addProfile(name));
    networkManager_.setPrimary(profiles[0]);
    networkManager_.start();
    startDaemon();
    // The location keeps the profile name exactly as given, slashes and dots included.
    ASSERT_EQ(currentLocation(), names[0]);

    // Each location gets one rule of its own: port 1000 + its index.
    auto port = [](size_t i) { return std::to_string(1000 + i); };
    addRule(port(0).c_str());
    // Leaving profile i-1 saves its single port; deleting that port and adding 1000+i leaves i
    // with only its own. At i=2, for example, the rules go from {1001} to {1002}.
    for (size_t i = 1; i < names.size(); ++i) {
        ASSERT_TRUE(
            switches([&] { networkManager_.setPrimary(profiles[i]); }, names[i - 1], names[i]))
            << i;
        changeRule("delete", port(i - 1).c_str());
        addRule(port(i).c_str());
    }
    for (size_t i = 0; i < names.size(); ++i) {
        // The first switch starts from the last name, which is current after the previous loop.
        const std::string& from = i == 0 ? names.back() : names[i - 1];
        ASSERT_TRUE(switches([&] { networkManager_.setPrimary(profiles[i]); }, from, names[i]))
            << i;
        // Getting back exactly 1000+i shows that no two names shared a file.
        EXPECT_EQ(tcpInputPorts(), (Ports{1000 + static_cast<int>(i)})) << i;
    }

    std::vector<std::string> expected;
    // daemon::locationFileName gives each name's file; the disk must hold exactly these, one per
    // profile.
    for (const auto& name : names) expected.push_back(daemon::locationFileName(name));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(locationsFolder(), expected);
    // With NAME_MAX at 255 on Linux, the 300-byte names must have been shortened.
    for (const auto& file : locationsFolder())
        EXPECT_LE(file.size(), static_cast<size_t>(NAME_MAX)) << file;
    // Nothing reached the folders above.
    const fs::path above = fs::path(system_.root().real(paths::kLocationsDir)).parent_path();
    // Taken as a path, ../../evil would land one or two levels above the folder.
    EXPECT_FALSE(fs::exists(above / "evil.brsloc"));
    EXPECT_FALSE(fs::exists(above.parent_path() / "evil.brsloc"));
    // a/b must not have created a subfolder a.
    EXPECT_FALSE(fs::exists(system_.root().real(paths::kLocationsDir) + "/a"));
}

}  // namespace
}  // namespace brs::test
