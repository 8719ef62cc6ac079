// brsfilehelper in the users' folders: preferences and login items removed
// as root without ever following a link a user planted.
#include <gmock/gmock.h>
#include <sys/stat.h>

#include "filehelper_fixture.h"

namespace brs::filehelper::test {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using users::test::kAliceUid;
using users::test::kBobUid;

// Bundle paths as login items name them; hasItem looks for these exact strings.
const std::string kStatusItem(paths::kStatusItemBundle);
const std::string kAlerter(paths::kAlerterBundle);

// Builds a login-window property list whose AutoLaunchedApplicationDictionary array holds one
// hidden entry per path, in the given order; the paths go in unescaped.
std::string loginWindow(const std::vector<std::string>& items) {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
        "<key>AutoLaunchedApplicationDictionary</key><array>";
    for (const std::string& path : items) {
        xml += "<dict><key>Hide</key><true/><key>Path</key><string>" + path + "</string></dict>";
    }
    return xml + "</array></dict></plist>\n";
}

// Builds daemon settings whose alertUsers array lists the given user names, the users -modlogin
// adds login items for.
std::string settingsWithAlertUsers(const std::vector<std::string>& users) {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
        "<key>alertUsers</key><array>";
    for (const std::string& u : users) xml += "<string>" + u + "</string>";
    return xml + "</array></dict></plist>\n";
}

class UsersFiles : public FileHelperRoot {
protected:
    const std::string alicePrefs = "/Users/alice/.config/briselx";
    const std::string aliceLogin = "/Users/alice/.config/briselx/loginwindow.plist";

    // True when the file holds a string element with exactly this text; a longer path that
    // contains it would not match.
    bool hasItem(const std::string& systemPath, const std::string& item) {
        return root.readFile(systemPath).find("<string>" + item + "</string>") != std::string::npos;
    }
};

TEST_F(UsersFiles, FullRemovalTakesTheUsersPreferencesAndLoginItemsByTheirWholeNames) {
    root.writeFile(paths::kDaemonSettings, settingsWithAlertUsers({"alice"}));
    // Only the three exact names and the preference file in the home folder go; other.plist and
    // the name with a my. prefix stay.
    for (std::string name :
         {"com.halvorn.BRSAlerter.plist", "com.halvorn.BRSPrefs.plist",
          "ByHost/com.halvorn.BRSPrefs.plist", "other.plist", "my.com.halvorn.BRSPrefs.plist"}) {
        writeOwned(alicePrefs + "/" + name, "x", kAliceUid);
    }
    writeOwned("/Users/alice/com.halvorn.BRSPrefs.plist", "x", kAliceUid);
    writeOwned("/Users/alice/.cache/briselx/com.halvorn.app.cache", "x", kAliceUid);
    writeOwned(aliceLogin, loginWindow({kStatusItem, kAlerter, "/Applications/Mail.app"}),
               kAliceUid);
    // Mode 0640 and owner alice must survive the edit of her login items, as checked after the
    // run.
    ASSERT_EQ(chmod(root.real(aliceLogin).c_str(), 0640), 0);
    writeOwned("/Users/alice/.config/autostart/BRSAlerter.desktop", "x", kAliceUid);
    writeOwned("/Users/alice/.config/autostart/BRSStatusItem.desktop", "x", kAliceUid);

    ASSERT_EQ(run({"-fullremove"}).status, 0);

    for (std::string gone : {"com.halvorn.BRSAlerter.plist", "com.halvorn.BRSPrefs.plist",
                             "ByHost/com.halvorn.BRSPrefs.plist"}) {
        EXPECT_FALSE(exists(alicePrefs + "/" + gone)) << gone;
    }
    EXPECT_FALSE(exists("/Users/alice/com.halvorn.BRSPrefs.plist"));
    EXPECT_TRUE(exists(alicePrefs + "/other.plist"));
    EXPECT_TRUE(exists(alicePrefs + "/my.com.halvorn.BRSPrefs.plist"));
    // No volume-wide name search here: the application cache stays.
    EXPECT_TRUE(exists("/Users/alice/.cache/briselx/com.halvorn.app.cache"));

    // Both of this tool's items leave the login list while Mail's stays.
    EXPECT_FALSE(hasItem(aliceLogin, kStatusItem));
    EXPECT_FALSE(hasItem(aliceLogin, kAlerter));
    EXPECT_TRUE(hasItem(aliceLogin, "/Applications/Mail.app"));
    struct stat st = users::test::statOf(root.real(aliceLogin));
    EXPECT_EQ(st.st_uid, kAliceUid);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_FALSE(exists("/Users/alice/.config/autostart/BRSAlerter.desktop"));
    EXPECT_FALSE(exists("/Users/alice/.config/autostart/BRSStatusItem.desktop"));
}

TEST_F(UsersFiles, LinksPlantedInAUsersFolderAreRefusedAndTheirTargetsUntouched) {
    root.writeFile(paths::kDaemonSettings, settingsWithAlertUsers({"alice", "bob"}));
    // bob's .config is a link to a folder he does not own.
    root.writeFile("/victim/briselx/com.halvorn.BRSPrefs.plist", "victim prefs");
    root.writeFile("/victim/briselx/loginwindow.plist", loginWindow({kStatusItem}));
    fs::create_directory_symlink(root.real("/victim"), root.real("/Users/bob/.config"));
    // alice's login-window file and a preferences file are links.
    root.writeFile("/victim/login.plist", loginWindow({kStatusItem, kAlerter}));
    root.writeFile("/victim/secret", "secret");
    fs::create_symlink(root.real("/victim/login.plist"), root.real(aliceLogin));
    fs::create_symlink(root.real("/victim/secret"),
                       root.real(alicePrefs + "/com.halvorn.BRSAlerter.plist"));

    ASSERT_EQ(run({"-fullremove"}).status, 0);

    // Every file behind the links keeps its contents: nothing was edited through them.
    EXPECT_EQ(root.readFile("/victim/briselx/com.halvorn.BRSPrefs.plist"), "victim prefs");
    EXPECT_EQ(root.readFile("/victim/briselx/loginwindow.plist"), loginWindow({kStatusItem}));
    EXPECT_EQ(root.readFile("/victim/login.plist"), loginWindow({kStatusItem, kAlerter}));
    EXPECT_EQ(root.readFile("/victim/secret"), "secret");
    // alice's login-window link is left in place rather than replaced by an edited file.
    EXPECT_TRUE(fs::is_symlink(root.real(aliceLogin)));
    // The preferences link itself goes; what it pointed at stays.
    EXPECT_FALSE(exists(alicePrefs + "/com.halvorn.BRSAlerter.plist"));
    auto texts = loggedTexts();
    // Each refusal is logged with the link's full path under the staged root.
    EXPECT_THAT(texts, Contains(HasSubstr("Refusing the symbolic link " +
                                          root.real("/Users/bob/.config"))));
    EXPECT_THAT(texts, Contains(HasSubstr("Refusing the symbolic link " + root.real(aliceLogin))));
}

TEST_F(UsersFiles, LoginItemsAreAddedForAlertUsersAndCleanedForEveryone) {
    // ghost has no account in the users' root; the tool logs that and still exits 0 after alice's
    // edit.
    root.writeFile(paths::kDaemonSettings, settingsWithAlertUsers({"alice", "ghost"}));
    writeOwned(aliceLogin, loginWindow({kStatusItem}), kAliceUid);
    // -modlogin adds the alerter beside the existing status item and writes an autostart entry for
    // it.
    ASSERT_EQ(run({"-modlogin"}).status, 0);
    EXPECT_TRUE(hasItem(aliceLogin, kAlerter));
    EXPECT_TRUE(hasItem(aliceLogin, kStatusItem));
    EXPECT_TRUE(exists("/Users/alice/.config/autostart/BRSAlerter.desktop"));
    EXPECT_THAT(loggedTexts(), Contains(HasSubstr("No account for user ghost")));

    // Without the daemon's settings the alert users are unknown, but every
    // user's status item login item still goes.
    fs::remove(root.real(paths::kDaemonSettings));
    ASSERT_EQ(run({"-cleanlogin"}).status, 0);
    EXPECT_FALSE(hasItem(aliceLogin, kStatusItem));
    // The alerter item added above stays.
    EXPECT_TRUE(hasItem(aliceLogin, kAlerter));

    // Settings that cannot be read stop the edit before anything changes.
    root.writeFile(paths::kDaemonSettings, "not a property list");
    // The file is reset to hold the status item; with unreadable settings the item stays, and the
    // run still exits 0.
    writeOwned(aliceLogin, loginWindow({kStatusItem}), kAliceUid);
    ASSERT_EQ(run({"-cleanlogin"}).status, 0);
    EXPECT_TRUE(hasItem(aliceLogin, kStatusItem));
}

}  // namespace
}  // namespace brs::filehelper::test
