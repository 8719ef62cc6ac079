// Network locations from NetworkManager: the system's provider against a
// stand-in NetworkManager on a private system bus, with a preferences file
// in the root that must give way to it while it runs.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "daemon_system.h"
#include "fake_networkmanager.h"
#include "paths.h"
#include "platform/locations.h"
#include "private_buses.h"
#include "temp_root.h"

namespace brs::platform {
namespace {

using Names = std::vector<std::string>;

class NetworkManagerLocationsTest : public ::testing::Test {
protected:
    // The written file holds one location, From the file, which is also its current set; the
    // provider answers from it whenever NetworkManager is not on the bus.
    NetworkManagerLocationsTest() {
        test::ensureQtApplication();
        root.makeParents(paths::kNetworkPreferences);
        root.writeFile(
            paths::kNetworkPreferences,
            "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Sets</key><dict>"
            "<key>F</key><dict><key>UserDefinedName</key><string>From the file</string></dict>"
            "</dict><key>CurrentSet</key><string>/Sets/F</string></dict></plist>");
    }

    test::TempRoot root;
    // Members are built in declaration order: the root, then the buses over it, then
    // networkManager on that system bus's address. Each uses the one declared before it.
    test::PrivateBuses buses{root};
    test::FakeNetworkManager networkManager{buses.systemAddress()};
};

TEST_F(NetworkManagerLocationsTest, ProfilesAreTheLocationsWhileNetworkManagerRuns) {
    auto provider = makeDefaultLocationProvider();
    // networkManager has not been started, so the file's set is the answer.
    EXPECT_EQ(provider->setNames(), Names{"From the file"});

    networkManager.addProfile("Office");
    int home = networkManager.addProfile("Home");
    // A name with a slash and a percent sign checks that profile names come through unaltered.
    networkManager.addProfile("Café / 100%");
    networkManager.start();
    const Names profiles{"Office", "Home", "Café / 100%"};
    EXPECT_EQ(provider->setNames(), profiles);
    // No primary connection: no current location, not the file's.
    EXPECT_EQ(provider->currentName(), std::nullopt);
    networkManager.setPrimary(home);
    EXPECT_EQ(provider->currentName(), "Home");
    // The clients' look-ups answer from the same source.
    EXPECT_EQ(getNetworkLocationSetNames(), profiles);
    EXPECT_EQ(getNameOfCurrentLocation(), "Home");

    // After stop, both answers come from the file again, including its current set.
    networkManager.stop();
    EXPECT_EQ(provider->setNames(), Names{"From the file"});
    EXPECT_EQ(provider->currentName(), "From the file");
}

TEST_F(NetworkManagerLocationsTest, AProfileThatCannotBeReadNeverMakesAShorterList) {
    // Each case makes reading Office's settings fail with the given D-Bus error name. names is the
    // list expected then, or nullopt where no list may be given. UnknownObject and
    // PermissionDenied drop just that profile, while the others give no list at all.
    struct Case {
        const char* error;
        std::optional<Names> names;
    } cases[] = {
        // Gone between the listing and the reading, or not the caller's to read.
        {"org.freedesktop.DBus.Error.UnknownObject", Names{"Home"}},
        {"org.freedesktop.NetworkManager.Settings.PermissionDenied", Names{"Home"}},
        // Anything else: the list cannot be told.
        {"org.freedesktop.DBus.Error.NoReply", std::nullopt},
        {"org.freedesktop.NetworkManager.Settings.Failed", std::nullopt},
    };
    int home = networkManager.addProfile("Home");
    int office = networkManager.addProfile("Office");
    // Office is the primary connection, so currentName must still name it while reading its
    // settings fails.
    networkManager.setPrimary(office);
    networkManager.start();
    auto provider = makeDefaultLocationProvider();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        networkManager.failSettings(office, c.error);
        EXPECT_EQ(provider->setNames(), c.names);
        // The active connection still tells its profile's name.
        EXPECT_EQ(provider->currentName(), "Office");
    }
    // After the failure is set to an empty error and Home is removed, the list holds just Office,
    // so Office reads normally again.
    networkManager.failSettings(office, "");
    networkManager.removeProfile(home);
    EXPECT_EQ(provider->setNames(), Names{"Office"});
}

TEST_F(NetworkManagerLocationsTest, TheWatchFollowsNetworkManagerAndItsConnections) {
    auto provider = makeDefaultLocationProvider();
    int changes = 0;
    std::string error;
    ASSERT_TRUE(provider->watch([&] { ++changes; }, error)) << error;
    // Drains pending events first so earlier notifications are not counted, runs the action, then
    // spins for up to 10 s until the counter moves.
    auto changed = [&](const std::function<void()>& action) {
        QCoreApplication::processEvents();
        const int seen = changes;
        action();
        QElapsedTimer timer;
        timer.start();
        while (changes == seen && timer.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return changes > seen;
    };

    int home = networkManager.addProfile("Home");
    networkManager.setPrimary(home);
    // The watch started before NetworkManager was on the bus, so its appearing alone must count as
    // a change.
    EXPECT_TRUE(changed([&] { networkManager.start(); })) << "NetworkManager appearing";
    EXPECT_EQ(provider->currentName(), "Home");
    int office = -1;
    EXPECT_TRUE(changed([&] { office = networkManager.addProfile("Office"); })) << "a new profile";
    EXPECT_TRUE(changed([&] { networkManager.setPrimary(office); })) << "a new primary connection";
    EXPECT_EQ(provider->currentName(), "Office");
    EXPECT_TRUE(changed([&] { networkManager.renameProfile(home, "House"); }))
        << "a profile renamed";
    EXPECT_EQ(provider->setNames(), (Names{"House", "Office"}));
    // While NetworkManager reports starting up, setNames gives nullopt rather than whatever
    // profiles it already has.
    EXPECT_TRUE(changed([&] { networkManager.setStartingUp(true); }))
        << "NetworkManager starting up";
    // Its profiles may not all be loaded yet: no list rather than a short one.
    EXPECT_EQ(provider->setNames(), std::nullopt);
    EXPECT_TRUE(changed([&] { networkManager.setStartingUp(false); })) << "NetworkManager started";
    EXPECT_EQ(provider->setNames(), (Names{"House", "Office"}));
    EXPECT_TRUE(changed([&] { networkManager.setPrimary(-1); })) << "no primary connection";
    EXPECT_EQ(provider->currentName(), std::nullopt);
    // Removing a profile is a change even though it is no longer the primary connection.
    EXPECT_TRUE(changed([&] { networkManager.removeProfile(home); })) << "a profile removed";
    // Leaving the bus is a change too, after which the file answers again.
    EXPECT_TRUE(changed([&] { networkManager.stop(); })) << "NetworkManager leaving";
    EXPECT_EQ(provider->currentName(), "From the file");
}

}  // namespace
}  // namespace brs::platform
