// Files of an installation of the older layout are carried to their places
// once, and nothing is lost on the way.
#include "users/olderlayout.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "users_fixture.h"

namespace brs::users::test {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::HasSubstr;

// Where each carried system file of the older layout lies, and where it
// belongs now.
struct SystemCase {
    std::string older;
    std::string current;
};
const std::vector<SystemCase> kSystemCases = {
    {"/Library/Preferences/BriselX/com.halvorn.BRSDaemon.plist", std::string(paths::kDaemonSettings)},
    {"/Library/Preferences/BriselX/Locations/Home.brsloc",
     std::string(paths::kLocationsDir) + "/Home.brsloc"},
    {"/Library/Preferences/SystemConfiguration/preferences.plist",
     std::string(paths::kNetworkPreferences)},
    {"/Library/Logs/Brisel X Logs/Firewall Log 03-15-04.txt.gz",
     std::string(paths::kLogArchiveDir) + "/Firewall Log 03-15-04.txt.gz"},
    {"/var/log/brsfirewall.log", std::string(paths::kFirewallLog)},
    {"/var/log/brsapplog.log", std::string(paths::kAppLog)},
    {"/var/db/BRSDriver/tables.db", std::string(paths::kDriverDbDir) + "/tables.db"},
    {"/var/db/brsfilehelper/BriselX1/BRSDaemon",
     std::string(paths::kFileHelperTempDir) + "/BriselX1/BRSDaemon"},
};

class OlderLayout : public UsersRoot {
protected:
    bool exists(const std::string& systemPath) const {
        struct stat st {};
        return lstat(root.real(systemPath).c_str(), &st) == 0;
    }
    // A file of a user's, owned by the user.
    void writeOwned(const std::string& systemPath, const std::string& text, uid_t uid) {
        root.writeFile(systemPath, text);
        for (fs::path p = root.real(systemPath); p != fs::path(root.real("/Users"));
             p = p.parent_path()) {
            ASSERT_EQ(lchown(p.c_str(), uid, kUsersGid), 0) << p;
        }
    }
};

TEST_F(OlderLayout, SystemFilesAreCarriedOnceAndTheOldFoldersGo) {
    for (const SystemCase& c : kSystemCases) root.writeFile(c.older, "from " + c.older);
    root.writeFile("/var/log/syslog", "not ours");

    LayoutMoves moves = moveOlderSystemFiles();
    EXPECT_TRUE(moves.failed.empty());
    EXPECT_TRUE(moves.setAside.empty());
    for (const SystemCase& c : kSystemCases) {
        EXPECT_EQ(root.readFile(c.current), "from " + c.older) << c.older;
        EXPECT_FALSE(exists(c.older)) << c.older;
    }
    EXPECT_FALSE(exists("/Library"));
    EXPECT_FALSE(exists("/var/db"));
    EXPECT_EQ(root.readFile("/var/log/syslog"), "not ours");

    LayoutMoves again = moveOlderSystemFiles();
    EXPECT_TRUE(again.moved.empty() && again.setAside.empty() && again.failed.empty());
}

// Where the current place already holds a file of the name, both are kept:
// the current one in place, the older one beside it; folders are merged.
TEST_F(OlderLayout, NothingIsLostWhereTheCurrentPlaceIsTaken) {
    const std::string locations(paths::kLocationsDir);
    root.writeFile(paths::kDaemonSettings, "current settings");
    root.writeFile(std::string(paths::kDaemonSettings) + ".older", "set aside before");
    root.writeFile(locations + "/Home.brsloc", "current home");
    root.writeFile("/Library/Preferences/BriselX/com.halvorn.BRSDaemon.plist", "older settings");
    root.writeFile("/Library/Preferences/BriselX/Locations/Home.brsloc", "older home");
    root.writeFile("/Library/Preferences/BriselX/Locations/Office.brsloc", "older office");

    LayoutMoves moves = moveOlderSystemFiles();
    EXPECT_TRUE(moves.failed.empty());
    EXPECT_EQ(root.readFile(paths::kDaemonSettings), "current settings");
    EXPECT_EQ(root.readFile(std::string(paths::kDaemonSettings) + ".older"), "set aside before");
    EXPECT_EQ(root.readFile(std::string(paths::kDaemonSettings) + ".older-2"), "older settings");
    EXPECT_EQ(root.readFile(locations + "/Home.brsloc"), "current home");
    EXPECT_EQ(root.readFile(locations + "/Home.brsloc.older"), "older home");
    EXPECT_EQ(root.readFile(locations + "/Office.brsloc"), "older office");
    EXPECT_EQ(moves.setAside.size(), 2u);
    EXPECT_FALSE(exists("/Library"));
}

TEST_F(OlderLayout, UsersOwnFilesMoveInsideTheirHomes) {
    const std::string older = "/Users/alice/Library/Preferences/";
    writeOwned(older + "com.halvorn.BRSAlerter.plist", "alerter and ignore list", kAliceUid);
    writeOwned(older + "com.halvorn.BRSPrefs.plist", "pane", kAliceUid);
    writeOwned(older + "loginwindow.plist", "login items", kAliceUid);
    writeOwned(older + "org.other.plist", "another program's", kAliceUid);
    writeOwned("/Users/alice/Library/Caches/com.halvorn.app.cache", "cache", kAliceUid);
    // alice has a newer alert application file already.
    writeOwned("/Users/alice/.config/briselx/com.halvorn.BRSAlerter.plist", "newer", kAliceUid);

    LayoutMoves moves = moveOlderLayout("test");
    EXPECT_TRUE(moves.failed.empty());
    const std::string prefs = "/Users/alice/" + std::string(paths::kUserPreferencesDir) + "/";
    EXPECT_EQ(root.readFile(prefs + "com.halvorn.BRSAlerter.plist"), "newer");
    EXPECT_EQ(root.readFile(prefs + "com.halvorn.BRSAlerter.plist.older"),
              "alerter and ignore list");
    EXPECT_EQ(root.readFile(prefs + "com.halvorn.BRSPrefs.plist"), "pane");
    EXPECT_EQ(root.readFile(prefs + "loginwindow.plist"), "login items");
    const std::string cache = "/Users/alice/" + std::string(paths::kAppCacheFile);
    EXPECT_EQ(root.readFile(cache), "cache");
    // The cache folder made for it is alice's and private.
    struct stat folder = statOf(fs::path(root.real(cache)).parent_path());
    EXPECT_EQ(folder.st_uid, kAliceUid);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    // Another program's file stays, and so does its folder; the emptied
    // cache folder goes.
    EXPECT_EQ(root.readFile(older + "org.other.plist"), "another program's");
    EXPECT_FALSE(exists("/Users/alice/Library/Caches"));
    EXPECT_THAT(loggedTexts(), Contains(HasSubstr("test: Moved " + root.real(older) +
                                                  "com.halvorn.BRSPrefs.plist to ")));
}

// A user can plant links in a home folder: none is followed, and what it
// points at stays as it is.
TEST_F(OlderLayout, LinksInAHomeAreNeitherFollowedNorMoved) {
    root.writeFile("/victim/secret", "secret");
    writeOwned("/Users/alice/Library/Preferences/loginwindow.plist", "x", kAliceUid);
    fs::remove(root.real("/Users/alice/Library/Preferences/loginwindow.plist"));
    fs::create_symlink(root.real("/victim/secret"),
                       root.real("/Users/alice/Library/Preferences/loginwindow.plist"));
    writeOwned("/Users/alice/Library/Caches/com.halvorn.app.cache", "cache", kAliceUid);
    // Where the cache would go, a link to a folder alice does not own.
    fs::create_directory_symlink(root.real("/victim"), root.real("/Users/alice/.cache"));
    fs::create_directories(root.real("/victim/Library"));
    fs::create_directory_symlink(root.real("/victim/Library"), root.real("/Users/bob/Library"));
    root.writeFile("/victim/Library/Preferences/com.halvorn.BRSPrefs.plist", "victim's");

    LayoutMoves moves = moveOlderLayout("test");
    EXPECT_EQ(root.readFile("/victim/secret"), "secret");
    EXPECT_TRUE(fs::is_symlink(root.real("/Users/alice/Library/Preferences/loginwindow.plist")));
    EXPECT_EQ(root.readFile("/Users/alice/Library/Caches/com.halvorn.app.cache"), "cache");
    EXPECT_FALSE(exists("/victim/briselx"));
    EXPECT_EQ(root.readFile("/victim/Library/Preferences/com.halvorn.BRSPrefs.plist"), "victim's");
    ASSERT_EQ(moves.failed.size(), 1u);
    EXPECT_EQ(moves.failed[0].from, root.real("/Users/alice/Library/Caches/com.halvorn.app.cache"));
    EXPECT_THAT(loggedTexts(), Contains(HasSubstr("stays where it is")));
}

}  // namespace
}  // namespace brs::users::test
