/*
 * Tests how login items are added to and removed from a user's loginwindow.plist under the
 * temporary root, and how the matching desktop autostart entry follows them. Each test drives
 * addAlerterToUsersLoginItems, setLoginItemForUser or createLoginwindowPrefsAtPath for alice, bob
 * or an unknown user from the UsersRoot fixture, then reads the file back with libplist into Item
 * values. Ownership, mode, inode, modification time and the logged messages are checked alongside
 * the items, so an edit must keep the file's attributes and other keys. Planted symbolic links,
 * unreadable files and the quoting of the autostart Exec line are covered as well.
 */
#include "users/loginitems.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <plist/plist.h>

#include <fstream>
#include <iterator>
#include <memory>

#include "users/autostart.h"
#include "users_fixture.h"

namespace brs::users::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

// Bundle paths as std::string, so they compare with Item::path and join with other text.
const std::string kAlerter(paths::kAlerterBundle);
const std::string kStatusItem(paths::kStatusItemBundle);

// A login item as the file holds it: "Hide" and "Path", and how many keys.
struct Item {
    bool hide = false;
    std::string path;
    // Counting keys lets a test notice an item written with keys beyond Hide and Path.
    unsigned keys = 0;
    // Defaulted comparison lets ElementsAre and Optional match items member by member.
    bool operator==(const Item&) const = default;
};

// gmock calls PrintTo to show an Item in a failure message instead of its raw bytes.
void PrintTo(const Item& item, std::ostream* os) {
    *os << "{" << item.hide << ", " << item.path << ", " << item.keys << " keys}";
}

class LoginItems : public UsersRoot {
protected:
    // Path of the user's preferences file under the home the fixture gives; alice is the default
    // user.
    std::string file(const std::string& user = "alice") const {
        return home(user) + "/.config/briselx/loginwindow.plist";
    }
    // The alerter's desktop autostart entry, which the tests expect to exist exactly while the
    // login item is present.
    std::string autostart(const std::string& user = "alice") const {
        return home(user) + "/.config/autostart/BRSAlerter.desktop";
    }

    // The login items of the file; nullopt without the key.
    std::optional<std::vector<Item>> itemsIn(const std::string& path) const {
        std::string bytes = readBytes(path);
        plist_t root = nullptr;
        plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
        // A file libplist cannot parse fails the test and yields nullopt, so the caller's Optional
        // matcher fails as well.
        if (root == nullptr) ADD_FAILURE() << "not a property list: " << path;
        if (root == nullptr) return std::nullopt;
        // The parsed tree is freed with plist_free on every return path after this point.
        std::unique_ptr<void, void (*)(plist_t)> owner(root, plist_free);
        plist_t array = plist_dict_get_item(root, kAutoLaunchedApplicationsKey);
        // A missing array key gives nullopt, unlike an empty array, which gives an empty vector.
        if (array == nullptr) return std::nullopt;
        std::vector<Item> items;
        for (uint32_t i = 0; i < plist_array_get_size(array); ++i) {
            plist_t dict = plist_array_get_item(array, i);
            Item item;
            // Every key of the item is counted, so an item holding Hide and Path gives 2.
            item.keys = plist_dict_get_size(dict);
            // Hide and Path are read only when present; a missing one keeps false or the empty
            // string.
            if (plist_t hide = plist_dict_get_item(dict, "Hide")) {
                uint8_t value = 0;
                plist_get_bool_val(hide, &value);
                item.hide = value != 0;
            }
            if (plist_t path = plist_dict_get_item(dict, "Path")) {
                uint64_t length = 0;
                // The string is taken with its length rather than read up to a terminating zero.
                const char* text = plist_get_string_ptr(path, &length);
                item.path.assign(text, length);
            }
            items.push_back(item);
        }
        return items;
    }

    static std::string readBytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        // Reads all bytes unchanged, so binary plists and exact XML text can be compared; a
        // missing file gives an empty string.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Writes alice's preferences file whatever the other arguments, then sets owner, group and
    // mode so a later edit can be checked for keeping them.
    void writeLoginwindow(const std::string& bytes, uid_t uid, gid_t gid, mode_t mode) {
        root.writeFile("/Users/alice/.config/briselx/loginwindow.plist", bytes);
        ASSERT_EQ(chown(file().c_str(), uid, gid), 0);
        ASSERT_EQ(chmod(file().c_str(), mode), 0);
    }

    // Moves the file's modification date an hour back.
    void ageFile(const std::string& path) {
        // Access and modification times both move back 3600 s, so a rewrite within the same second
        // still shows a later mtime; AT_SYMLINK_NOFOLLOW changes a link itself, not its target.
        struct stat st = statOf(path);
        timespec times[2] = {st.st_atim, st.st_mtim};
        times[0].tv_sec -= 3600;
        times[1].tv_sec -= 3600;
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    }

    // The item expected for the alerter: hidden, the bundle path, and exactly the two keys Hide
    // and Path.
    static Item alerterItem() { return Item{true, kAlerter, 2}; }

    // Wraps dictionary entries in an XML plist header and root dict; plistWith("") is an empty
    // dictionary.
    static std::string plistWith(const std::string& body) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<plist version=\"1.0\"><dict>" + body + "</dict></plist>\n";
    }
};

// A new account has no preferences folder yet: adding an item makes it, the
// user's own and private; removing an item makes nothing.
TEST_F(LoginItems, AUserWithoutPreferencesFolderGetsOneOnlyForAnItemAdded) {
    addAlerterToUsersLoginItems("bob", false);
    EXPECT_FALSE(fs::exists(home("bob") + "/.config"));
    addAlerterToUsersLoginItems("bob", true);
    EXPECT_THAT(itemsIn(file("bob")), ::testing::Optional(ElementsAre(alerterItem())));
    EXPECT_TRUE(fs::exists(autostart("bob")));
    // The folder checked is the plist's parent, .config/briselx: owned by bob and mode 0700, so
    // other users cannot read it.
    struct stat folder = statOf(fs::path(file("bob")).parent_path());
    EXPECT_EQ(folder.st_uid, kBobUid);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    // No log lines: a missing folder is an expected case here, not an error.
    EXPECT_THAT(loggedTexts(), ElementsAre());
}

// Removal for a user without a preferences folder still takes the
// autostart entry: left behind, the desktop would start a program that is gone.
TEST_F(LoginItems, RemovalWithoutPreferencesFolderTakesTheAutostartEntry) {
    // The entry is planted with the exact text the code would write, so only the missing
    // preferences folder differs from a normal removal.
    root.writeFile("/Users/bob/.config/autostart/BRSAlerter.desktop",
                   autostartEntryText(paths::kAlerterBundle));
    addAlerterToUsersLoginItems("bob", false);
    EXPECT_FALSE(fs::exists(autostart("bob")));
    EXPECT_FALSE(fs::exists(home("bob") + "/Library"));
}

TEST_F(LoginItems, AMissingFileIsCreatedForTheUserAndHoldsTheItem) {
    struct Case {
        bool staffExists;
        gid_t expectedGroup;
    } cases[] = {{true, kStaffGid}, {false, 0}};
    // The file is removed each round, so both cases go through creation; without the group staff
    // the new file's group is 0 rather than the creation failing.
    for (const auto& c : cases) {
        writeGroups(c.staffExists);
        fs::remove(file());
        addAlerterToUsersLoginItems("alice", true);
        struct stat st = statOf(file());
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_uid, kAliceUid);
        EXPECT_EQ(st.st_gid, c.expectedGroup);
        EXPECT_EQ(st.st_mode & 07777, 0644u);
        EXPECT_THAT(itemsIn(file()), ::testing::Optional(ElementsAre(alerterItem())));
        // rfind with position 0 is a starts-with test: the file must begin with the XML
        // declaration.
        EXPECT_EQ(readBytes(file()).rfind("<?xml", 0), 0u) << "written as XML";
    }
    EXPECT_THAT(loggedTexts(), ElementsAre());
}

// The second add must not duplicate the item yet must rewrite the file: the bytes stay equal, and
// the hour of ageing makes the fresh mtime visible.
TEST_F(LoginItems, AddingTwiceKeepsOneItemAndRewritesTheFile) {
    addAlerterToUsersLoginItems("alice", true);
    std::string first = readBytes(file());
    ageFile(file());
    struct stat before = statOf(file());
    addAlerterToUsersLoginItems("alice", true);
    struct stat after = statOf(file());
    EXPECT_EQ(readBytes(file()), first);
    EXPECT_GT(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_THAT(itemsIn(file()), ::testing::Optional(ElementsAre(alerterItem())));
}

TEST_F(LoginItems, EditsKeepOtherItemsAndTheFilesAttributes) {
    // The user's own items stay; the file keeps its owner, group and mode.
    writeLoginwindow(plistWith("<key>AutoLaunchedApplicationDictionary</key><array>"
                               "<dict><key>Path</key><string>/Applications/Mail.app</string>"
                               "<key>Hide</key><false/></dict></array>"
                               "<key>Other</key><string>kept</string>"),
                     kAliceUid, kUsersGid, 0600);
    // Written with Hide false and two keys, this item must survive every step.
    const Item mail{false, "/Applications/Mail.app", 2};
    // Steps run in order on one file: adding appends after existing items, removal takes only the
    // named bundle, and removing an absent item (the fourth step) leaves the list as it was.
    struct Step {
        std::string application;
        bool add;
        std::vector<Item> expected;
    } steps[] = {
        {kAlerter, true, {mail, alerterItem()}},
        {kStatusItem, true, {mail, alerterItem(), Item{true, kStatusItem, 2}}},
        {kAlerter, false, {mail, Item{true, kStatusItem, 2}}},
        {kAlerter, false, {mail, Item{true, kStatusItem, 2}}},
        {kStatusItem, false, {mail}},
    };
    for (const auto& step : steps) {
        setLoginItemForUser("alice", step.application, step.add);
        EXPECT_THAT(itemsIn(file()), ::testing::Optional(step.expected))
            << step.application << " " << step.add;
        struct stat st = statOf(file());
        EXPECT_EQ(st.st_uid, kAliceUid);
        EXPECT_EQ(st.st_gid, kUsersGid);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
    }
    // Keys outside the login items, here Other, also survive every rewrite.
    EXPECT_NE(readBytes(file()).find("<string>kept</string>"), std::string::npos);
}

TEST_F(LoginItems, ABinaryFileIsReadAndWrittenBackAsXML) {
    // Builds a binary plist holding an empty item array, so reading must accept the binary form
    // and writing must still produce XML.
    plist_t prefs = plist_new_dict();
    plist_dict_set_item(prefs, kAutoLaunchedApplicationsKey, plist_new_array());
    char* binary = nullptr;
    uint32_t length = 0;
    plist_to_bin(prefs, &binary, &length);
    writeLoginwindow(std::string(binary, length), kAliceUid, kStaffGid, 0644);
    // The buffer from plist_to_bin is freed with its matching call after its bytes are copied into
    // the string.
    plist_to_bin_free(binary);
    plist_free(prefs);
    addAlerterToUsersLoginItems("alice", true);
    EXPECT_EQ(readBytes(file()).rfind("<?xml", 0), 0u);
    EXPECT_THAT(itemsIn(file()), ::testing::Optional(ElementsAre(alerterItem())));
}

// Removing from a file without the array must not write at all: same bytes, same inode, so the
// file was not replaced, and the aged mtime unchanged.
TEST_F(LoginItems, RemovingWithoutTheKeyLeavesTheFileUntouched) {
    const std::string content = plistWith("<key>Other</key><true/>");
    writeLoginwindow(content, kAliceUid, kStaffGid, 0644);
    ageFile(file());
    struct stat before = statOf(file());
    addAlerterToUsersLoginItems("alice", false);
    struct stat after = statOf(file());
    EXPECT_EQ(readBytes(file()), content);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_THAT(loggedTexts(), ElementsAre());
}

TEST_F(LoginItems, TheAutostartEntryFollowsTheLoginItem) {
    addAlerterToUsersLoginItems("alice", true);
    ASSERT_TRUE(fs::exists(autostart()));
    // The entry's text must be exactly what autostartEntryText produces for the alerter bundle.
    EXPECT_EQ(readBytes(autostart()), autostartEntryText(paths::kAlerterBundle));
    struct stat st = statOf(autostart());
    EXPECT_EQ(st.st_uid, kAliceUid);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    // The .config folder made on the way belongs to alice, not to the process writing it.
    EXPECT_EQ(statOf(home("alice") + "/.config").st_uid, kAliceUid);

    addAlerterToUsersLoginItems("alice", false);
    EXPECT_FALSE(fs::exists(autostart()));
    // Removing from a file without the key removes a stray entry too.
    fs::remove(file());
    writeLoginwindow(plistWith(""), kAliceUid, kStaffGid, 0644);
    root.writeFile("/Users/alice/.config/autostart/BRSAlerter.desktop", "stray");
    addAlerterToUsersLoginItems("alice", false);
    EXPECT_FALSE(fs::exists(autostart()));
}

// With root "/" no --root is passed; any other root is put before the program path and also passed
// after --root. Inside Exec's double quotes $, a quote and a backslash each get a backslash, that
// backslash is doubled again, and % becomes %%; the C++ literals then double every backslash once
// more.
TEST(AutostartEntry, RunsTheBundlesProgramUnderTheRoot) {
    struct Case {
        const char* root;
        std::string expectedExec;
    } cases[] = {
        {"/", "Exec=\"/usr/lib/briselx/BRSAlerter.app/Contents/MacOS/"
              "BRSAlerter\""},
        {"/tmp/r $1",
         "Exec=\"/tmp/r \\\\$1/usr/lib/briselx/BRSAlerter.app/Contents/"
         "MacOS/BRSAlerter\" --root \"/tmp/r \\\\$1\""},
        {"/tmp/100%\"q\\",
         "Exec=\"/tmp/100%%\\\\\"q\\\\\\\\/usr/lib/briselx/BRSAlerter.app/"
         "Contents/MacOS/BRSAlerter\" --root \"/tmp/100%%\\\\\"q\\\\\\\\\""},
    };
    for (const auto& c : cases) {
        paths::setRoot(c.root);
        std::string text = autostartEntryText(paths::kAlerterBundle);
        EXPECT_THAT(text, ::testing::HasSubstr("\n" + c.expectedExec + "\n")) << c.root;
        EXPECT_THAT(text, ::testing::StartsWith("[Desktop Entry]\nType=Application\n"));
    }
    // With the plain root, TryExec names the bundle's program path as it stands.
    paths::setRoot("/");
    // The desktop skips the entry once the program is gone.
    EXPECT_THAT(autostartEntryText(paths::kAlerterBundle),
                ::testing::HasSubstr("\nTryExec=" + std::string(paths::kAlerterBundle) +
                                     "/Contents/MacOS/BRSAlerter\n"));
    paths::setRoot("");
    EXPECT_EQ(autostartEntryName(paths::kStatusItemBundle), "BRSStatusItem.desktop");
}

// The plist path is a link to a root-owned file outside the home and the autostart folder is a
// link to /etc; the add and the removal must each log the refusal and the open failure and leave
// the target's text, owner 0 and mode 0644 as they were.
TEST_F(LoginItems, PlantedLinksAreNeitherFollowedNorOverwritten) {
    const std::string secret = root.real("/etc/secret");
    const std::string secretText = plistWith("<key>AutoLaunchedApplicationDictionary</key><array/>");
    root.writeFile("/etc/secret", secretText);
    fs::create_symlink(secret, file());
    fs::create_directories(home("alice") + "/.config");
    fs::create_directory_symlink(root.real("/etc"), home("alice") + "/.config/autostart");

    const std::string refusedFile =
        "Refusing the symbolic link " + file() + " in the home folder of user alice";
    addAlerterToUsersLoginItems("alice", true);
    addAlerterToUsersLoginItems("alice", false);
    EXPECT_TRUE(fs::is_symlink(file()));
    EXPECT_EQ(root.readFile("/etc/secret"), secretText);
    struct stat st = statOf(secret);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_THAT(loggedTexts(),
                ElementsAre(refusedFile, "Failed to open loginwindow.plist file for user alice",
                            refusedFile, "Failed to open loginwindow.plist file for user alice"));

    // With the file link gone the login item is written, but the linked
    // autostart folder is not entered.
    log.clear();
    fs::remove(file());
    addAlerterToUsersLoginItems("alice", true);
    EXPECT_THAT(itemsIn(file()), ::testing::Optional(ElementsAre(alerterItem())));
    EXPECT_FALSE(fs::exists(root.real("/etc/BRSAlerter.desktop")));
    EXPECT_THAT(loggedTexts(),
                ElementsAre("Refusing the symbolic link " + home("alice") +
                                "/.config/autostart in the home folder of user alice",
                            "Could not write the autostart entry BRSAlerter.desktop for user alice"));

    // A linked preferences folder counts as no folder: nothing is created
    // where it points.
    fs::remove(file());
    fs::remove_all(home("alice") + "/.config/briselx");
    fs::create_directory_symlink(root.real("/etc"), home("alice") + "/.config/briselx");
    addAlerterToUsersLoginItems("alice", true);
    EXPECT_FALSE(fs::exists(root.real("/etc/loginwindow.plist")));
}

TEST_F(LoginItems, UnreadableFilesAndUnknownUsersChangeNothing) {
    const std::string garbage = "not a property list";
    // Text that is no property list makes the add fail without rewriting the file or creating the
    // autostart entry, and an unknown user is only logged.
    writeLoginwindow(garbage, kAliceUid, kStaffGid, 0644);
    addAlerterToUsersLoginItems("alice", true);
    EXPECT_EQ(readBytes(file()), garbage);
    EXPECT_FALSE(fs::exists(autostart()));
    addAlerterToUsersLoginItems("mallory", true);
    EXPECT_THAT(loggedTexts(),
                ElementsAre("Failed to open loginwindow.plist file for user alice",
                            "No account for user mallory, login items left unchanged"));
}

TEST_F(LoginItems, CreatingAFileDirectly) {
    std::string inside = home("alice") + "/.config/briselx/other.plist";
    // Writes an empty item array owned by alice with group staff and mode 0644; false comes for a
    // path outside her home, an unknown user, or bob's preferences folder, which does not exist.
    EXPECT_TRUE(createLoginwindowPrefsAtPath(inside, "alice"));
    EXPECT_THAT(itemsIn(inside), ::testing::Optional(ElementsAre()));
    struct stat st = statOf(inside);
    EXPECT_EQ(st.st_uid, kAliceUid);
    EXPECT_EQ(st.st_gid, kStaffGid);
    EXPECT_EQ(st.st_mode & 07777, 0644u);

    std::string outside = root.real("/etc/loginwindow.plist");
    EXPECT_FALSE(createLoginwindowPrefsAtPath(outside, "alice"));
    EXPECT_FALSE(createLoginwindowPrefsAtPath(inside, "mallory"));
    EXPECT_FALSE(createLoginwindowPrefsAtPath(home("bob") + "/.config/briselx/x", "bob"));
    // A refused path leaves no file behind.
    EXPECT_FALSE(fs::exists(outside));
}

TEST_F(LoginItems, AFileWrittenButNotGivenToItsUserIsReportedAsCreated) {
    // Needs root to fork a child that drops to alice's uid with users as its only group; such a
    // process can write the file but cannot give it the group staff.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as the user";
    // alice must be able to pass through the test root, so it is opened to 0755.
    ASSERT_EQ(chmod(root.path().c_str(), 0755), 0);
    const std::string path = file();
    // Run as alice, outside the group "staff": the file is written, its
    // group cannot be set.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Exit 2 marks a failure to drop privileges, apart from 1 for a false result.
        if (setgroups(0, nullptr) != 0 || setgid(kUsersGid) != 0 || setuid(kAliceUid) != 0) _exit(2);
        _exit(createLoginwindowPrefsAtPath(path, "alice") ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // The call must still report success: the file exists with an empty item array even though its
    // group is not staff.
    EXPECT_EQ(WEXITSTATUS(status), 0) << "reported as not created";
    EXPECT_THAT(itemsIn(path), ::testing::Optional(ElementsAre()));
    EXPECT_NE(statOf(path).st_gid, kStaffGid);
}

}  // namespace
}  // namespace brs::users::test
