/*
 * Unit tests of AlertUsers working on a SettingsFile, inside a temporary root whose accounts and
 * home folders come from UsersRoot. Each test calls AlertUsers directly, then reads back the
 * settings file, the per-user files under a home's config folder, the notices its callback
 * recorded and the logged texts. The three user lists share one table of setter and query
 * functions, so one test body checks them all alike. Further tests cover the login item, the
 * keep-front dictionary, clearing an ignore list, refusal of symbolic links and names without an
 * account.
 */
#include "alertusers.h"

#include <gmock/gmock.h>
#include <plist/plist.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "../users/users_fixture.h"
#include "alerterkeys.h"
#include "plistfile.h"
#include "settings.h"
#include "settingskeys.h"
#include "users/loginitems.h"

namespace brs::daemon {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Optional;
using users::test::kAliceUid;
using users::test::kStaffGid;
using users::test::kUsersGid;
using users::test::statOf;

// The settings file is expected to be created root:wheel, with wheel taken as gid 10.
constexpr gid_t kWheelGid = 10;

// Wraps a dictionary body in a full plist document, so tests can plant settings of any shape,
// wrong types included.
std::string plistWith(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + body +
           "</dict></plist>\n";
}

class AlertUsersTest : public users::test::UsersRoot {
protected:
    // Only the settings file's folders are made. The file itself stays absent, so each test starts
    // from no file.
    void SetUp() override {
        UsersRoot::SetUp();
        root.makeParents(paths::kDaemonSettings);
    }

    std::string settingsPath() const { return root.real(paths::kDaemonSettings); }
    void writeSettings(const std::string& body) {
        root.writeFile(paths::kDaemonSettings, plistWith(body));
    }

    // The settings file's dictionary; null when there is no file.
    plistfile::NodePtr settingsDict() const { return plistfile::readNode(settingsPath()); }
    // True for a key holding an empty array. That is how the missing-list check tells a stored
    // empty list from none.
    bool hasKey(const char* key) const {
        auto dict = settingsDict();
        return dict && plist_dict_get_item(dict.get(), key) != nullptr;
    }
    std::vector<std::string> listOf(const char* key) const {
        return plistfile::stringArrayValue(settingsDict().get(), key);
    }

    std::string alerterPrefs(const std::string& user = "alice") const {
        return home(user) + "/.config/briselx/com.halvorn.BRSAlerter.plist";
    }
    std::string loginwindow(const std::string& user = "alice") const {
        return home(user) + "/.config/briselx/loginwindow.plist";
    }
    // A missing file reads as an empty string, so hasAlerterLoginItem returns false when there is
    // no loginwindow file.
    static std::string readBytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool hasAlerterLoginItem(const std::string& user = "alice") const {
        return readBytes(loginwindow(user)).find(std::string(paths::kAlerterBundle)) !=
               std::string::npos;
    }

    // Declared before users, so both exist when users is built with a reference to settings and a
    // callback that appends to notices.
    SettingsFile settings;
    std::vector<AlerterNotice> notices;
    AlertUsers users{settings, [this](AlerterNotice notice) { notices.push_back(notice); }};
};

// The three user lists, each through its own setter and query.
struct ListCase {
    const char* key;
    void (*set)(AlertUsers&, const std::string&, bool);
    bool (*query)(const AlertUsers&, const std::string&);
    // True when removing from a settings file that lacks the list still stores the key as an empty
    // array; false when the key stays absent.
    bool missingListStoredEmpty;  // when removing from a file without the list
};

// Alert and status users store an empty list in that case, authorized users do not. The alert
// query treats a missing list as not listed.
const ListCase kListCases[] = {
    {settings::kAlertUsers,
     [](AlertUsers& u, const std::string& n, bool add) { u.processNewAlertUser(n, add); },
     [](const AlertUsers& u, const std::string& n) {
         auto list = u.getAlertUserList();
         return list && std::find(list->begin(), list->end(), n) != list->end();
     },
     true},
    {settings::kAuthUsers,
     [](AlertUsers& u, const std::string& n, bool add) { u.addNewAuthorizedUser(n, add); },
     [](const AlertUsers& u, const std::string& n) { return u.isAuthorizedUser(n); }, false},
    {settings::kStatusUsers,
     [](AlertUsers& u, const std::string& n, bool on) { u.setStatusMode(on, n); },
     [](const AlertUsers& u, const std::string& n) { return u.checkStatusUser(n); }, true},
};

TEST_F(AlertUsersTest, ListsAddOnceRemoveEveryOccurrenceAndKeepTheFile) {
    for (const ListCase& c : kListCases) {
        SCOPED_TRACE(c.key);
        // Each row starts from no settings file, so rows do not see each other's lists.
        fs::remove(settingsPath());
        EXPECT_FALSE(c.query(users, "alice"));

        // Removing with no file writes nothing: no file and a file without
        // the list mean the same, an empty list would not.
        c.set(users, "alice", false);
        EXPECT_FALSE(fs::exists(settingsPath()));

        // Adding with no file creates it root:wheel 0644. Added twice,
        // removed once: gone.
        c.set(users, "alice", true);
        struct stat st = statOf(settingsPath());
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(st.st_gid, kWheelGid);
        EXPECT_EQ(st.st_mode & 07777, 0644u);
        // Adding alice a second time keeps a single entry, so the list reads alice, bob.
        c.set(users, "alice", true);
        c.set(users, "bob", true);
        EXPECT_THAT(listOf(c.key), ElementsAre("alice", "bob"));
        EXPECT_TRUE(c.query(users, "alice"));
        c.set(users, "alice", false);
        EXPECT_FALSE(c.query(users, "alice"));
        EXPECT_TRUE(c.query(users, "bob"));

        // A list written elsewhere with a name twice loses both; other keys
        // and an administrator's mode stay.
        writeSettings(std::string("<key>floodDetection</key><integer>1</integer><key>") + c.key +
                      "</key><array><string>alice</string><string>bob</string>"
                      "<string>alice</string></array>");
        // The mode is narrowed to 0600 here to show that a rewrite keeps the file's existing mode
        // instead of restoring 0644.
        ASSERT_EQ(chmod(settingsPath().c_str(), 0600), 0);
        // One removal drops both alice entries of the planted list, and floodDetection survives
        // the rewrite.
        c.set(users, "alice", false);
        EXPECT_THAT(listOf(c.key), ElementsAre("bob"));
        EXPECT_EQ(plistfile::integerValue(settingsDict().get(), settings::kFloodDetection), 1);
        EXPECT_EQ(statOf(settingsPath()).st_mode & 07777, 0600u);

        // Removing from an existing file without the list.
        writeSettings("<key>floodDetection</key><integer>1</integer>");
        c.set(users, "bob", false);
        EXPECT_EQ(hasKey(c.key), c.missingListStoredEmpty);
    }
}

// Each row plants a list naming "ghost", which has no account in the root.
TEST_F(AlertUsersTest, UsersWhoseAccountIsGoneCanStillBeRemoved) {
    // "ghost" had an account when added; a later account of that name must
    // not inherit the place, so removal never asks the account database.
    for (const ListCase& c : kListCases) {
        SCOPED_TRACE(c.key);
        writeSettings(std::string("<key>") + c.key +
                      "</key><array><string>ghost</string><string>alice</string></array>");
        c.set(users, "ghost", false);
        EXPECT_THAT(listOf(c.key), ElementsAre("alice"));
    }
    // Nothing is logged, unlike adding an unknown name, which logs a "No account" line.
    EXPECT_THAT(loggedTexts(), IsEmpty());
}

// Absent (nullopt) for no file, no alertUsers key, or a value that is not an array. Inside an
// array, items that are not strings, such as the integer 7, are skipped and the order is kept.
TEST_F(AlertUsersTest, AlertUserListIsAbsentWithoutFileOrKey) {
    EXPECT_EQ(users.getAlertUserList(), std::nullopt);
    writeSettings("<key>authUsers</key><array><string>alice</string></array>");
    EXPECT_EQ(users.getAlertUserList(), std::nullopt);
    writeSettings("<key>alertUsers</key><string>alice</string>");
    EXPECT_EQ(users.getAlertUserList(), std::nullopt);
    writeSettings(
        "<key>alertUsers</key><array><string>bob</string><integer>7</integer>"
        "<string>alice</string></array>");
    EXPECT_THAT(users.getAlertUserList(), Optional(ElementsAre("bob", "alice")));
}

// An alert user gets two entries, the loginwindow plist item and an autostart desktop file, and
// removal deletes both.
TEST_F(AlertUsersTest, AlertUsersGetTheLoginItemAndTheAlerterIsTold) {
    users.processNewAlertUser("alice", true);
    EXPECT_TRUE(hasAlerterLoginItem());
    EXPECT_TRUE(fs::exists(home("alice") + "/.config/autostart/BRSAlerter.desktop"));
    EXPECT_THAT(users.getAlertUserList(), Optional(ElementsAre("alice")));

    // Removing with no settings file still removes the item and writes no file.
    fs::remove(settingsPath());
    users.processNewAlertUser("alice", false);
    EXPECT_FALSE(hasAlerterLoginItem());
    EXPECT_FALSE(fs::exists(home("alice") + "/.config/autostart/BRSAlerter.desktop"));
    EXPECT_EQ(users.getAlertUserList(), std::nullopt);
    EXPECT_FALSE(fs::exists(settingsPath()));

    // A user without a preferences folder is listed all the same, and gets
    // one holding the login item.
    users.processNewAlertUser("bob", true);
    EXPECT_TRUE(fs::exists(home("bob") + "/" + std::string(paths::kUserPreferencesDir) +
                           "/loginwindow.plist"));
    EXPECT_THAT(users.getAlertUserList(), Optional(ElementsAre("bob")));
    // One UpdateUsers per call, the removal with no settings file included.
    EXPECT_THAT(notices, ElementsAre(AlerterNotice::UpdateUsers, AlerterNotice::UpdateUsers,
                                     AlerterNotice::UpdateUsers));
}

// No file and no entry both read as on; only an explicit false turns keep-front off for that user.
TEST_F(AlertUsersTest, KeepFrontIsOnUnlessSetOff) {
    EXPECT_TRUE(users.getAlertKeepFrontStatusForUser("alice"));  // no file
    writeSettings("<key>keepFrontDict</key><dict><key>bob</key><false/></dict>");
    EXPECT_TRUE(users.getAlertKeepFrontStatusForUser("alice"));  // no entry
    EXPECT_FALSE(users.getAlertKeepFrontStatusForUser("bob"));

    users.setAlerterKeepFront(false, "alice");
    EXPECT_FALSE(users.getAlertKeepFrontStatusForUser("alice"));
    // Setting alice off left bob's false entry untouched.
    EXPECT_FALSE(users.getAlertKeepFrontStatusForUser("bob"));
    users.setAlerterKeepFront(true, "bob");
    EXPECT_TRUE(users.getAlertKeepFrontStatusForUser("bob"));

    // A value that is not a dictionary is replaced by one.
    writeSettings("<key>keepFrontDict</key><string>x</string>");
    EXPECT_TRUE(users.getAlertKeepFrontStatusForUser("alice"));
    users.setAlerterKeepFront(false, "alice");
    EXPECT_FALSE(users.getAlertKeepFrontStatusForUser("alice"));
    // One UpdateUsers for each of the three setAlerterKeepFront calls; the reads send none.
    EXPECT_THAT(notices, ElementsAre(AlerterNotice::UpdateUsers, AlerterNotice::UpdateUsers,
                                     AlerterNotice::UpdateUsers));
}

TEST_F(AlertUsersTest, ClearingAMissingIgnoreListCreatesAnEmptyPrivateFileForTheUser) {
    users.clearIgnoreListForUser("alice");
    struct stat st = statOf(alerterPrefs());
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_uid, kAliceUid);
    EXPECT_EQ(st.st_gid, kStaffGid);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    auto dict = plistfile::readNode(alerterPrefs());
    ASSERT_TRUE(dict);
    EXPECT_EQ(plist_dict_get_size(dict.get()), 0u);
    EXPECT_THAT(notices, ElementsAre(AlerterNotice::UpdateIgnoreList));
    EXPECT_THAT(loggedTexts(), IsEmpty());
}

TEST_F(AlertUsersTest, ClearingRemovesOnlyTheIgnoreListAndKeepsTheFilesAttributes) {
    // The planted file has a second key and is given alice:users 0640, so the checks below show
    // that only ignoreList goes while owner, group and mode stay.
    root.writeFile("/Users/alice/.config/briselx/com.halvorn.BRSAlerter.plist",
                   plistWith("<key>ignoreList</key><array><data>AAECAw==</data></array>"
                             "<key>autoRespond</key><true/>"));
    ASSERT_EQ(chown(alerterPrefs().c_str(), kAliceUid, kUsersGid), 0);
    ASSERT_EQ(chmod(alerterPrefs().c_str(), 0640), 0);
    users.clearIgnoreListForUser("alice");
    auto dict = plistfile::readNode(alerterPrefs());
    ASSERT_TRUE(dict);
    EXPECT_EQ(plist_dict_get_item(dict.get(), alerterdefaults::kIgnoreList), nullptr);
    EXPECT_EQ(plistfile::booleanValue(dict.get(), "autoRespond"), true);
    struct stat st = statOf(alerterPrefs());
    EXPECT_EQ(st.st_uid, kAliceUid);
    EXPECT_EQ(st.st_gid, kUsersGid);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(AlertUsersTest, IgnoreListFailuresAreLoggedAndTheAlerterStillTold) {
    // bob has no preferences folder: none is made.
    users.clearIgnoreListForUser("bob");
    EXPECT_FALSE(fs::exists(home("bob") + "/.config"));
    // A file that is no property list is left as it is.
    root.writeFile("/Users/alice/.config/briselx/com.halvorn.BRSAlerter.plist", "garbage");
    users.clearIgnoreListForUser("alice");
    EXPECT_EQ(readBytes(alerterPrefs()), "garbage");
    EXPECT_THAT(loggedTexts(),
                ElementsAre("BRSDaemon: Could not clear the ignore list of user bob: No such file "
                            "or directory",
                            "BRSDaemon: Could not clear the ignore list of user alice: Invalid "
                            "argument"));
    // The alerter is told after each attempt, failed ones included.
    EXPECT_THAT(notices,
                ElementsAre(AlerterNotice::UpdateIgnoreList, AlerterNotice::UpdateIgnoreList));
}

TEST_F(AlertUsersTest, PlantedLinksAreNeitherFollowedNorOverwritten) {
    const std::string secretText = plistWith("<key>ignoreList</key><array/>");
    root.writeFile("/etc/secret", secretText);
    // Both alice's alerter prefs path and her loginwindow path are symbolic links to a root-owned
    // file outside her home.
    fs::create_symlink(root.real("/etc/secret"), alerterPrefs());
    fs::create_symlink(root.real("/etc/secret"), loginwindow());

    users.clearIgnoreListForUser("alice");
    users.processNewAlertUser("alice", true);
    // The links stay links, and the target keeps its bytes, owner root and mode 0644. A refusal
    // naming the link is logged.
    EXPECT_TRUE(fs::is_symlink(alerterPrefs()));
    EXPECT_TRUE(fs::is_symlink(loginwindow()));
    EXPECT_EQ(root.readFile("/etc/secret"), secretText);
    struct stat st = statOf(root.real("/etc/secret"));
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    const std::string refused =
        "Refusing the symbolic link " + alerterPrefs() + " in the home folder of user alice";
    auto texts = loggedTexts();
    EXPECT_THAT(texts, ::testing::Contains(refused));
    // The settings are stored all the same.
    EXPECT_THAT(users.getAlertUserList(), Optional(ElementsAre("alice")));

    // A linked preferences folder is not entered.
    fs::remove(alerterPrefs());
    fs::remove(loginwindow());
    fs::remove_all(home("alice") + "/.config/briselx");
    // The whole preferences folder is a link to the root's /etc; clearing must not create the
    // prefs file through it.
    fs::create_directory_symlink(root.real("/etc"), home("alice") + "/.config/briselx");
    users.clearIgnoreListForUser("alice");
    EXPECT_FALSE(fs::exists(root.real("/etc/com.halvorn.BRSAlerter.plist")));
}

// Each call with an unknown name, the empty name included, writes no settings file, sends no
// notice and logs one "No account" line naming the setting left unchanged.
TEST_F(AlertUsersTest, UnknownUsersChangeNothingAndAreLogged) {
    users.processNewAlertUser("mallory", true);
    users.addNewAuthorizedUser("mallory", true);
    users.setStatusMode(true, "mallory");
    users.setAlerterKeepFront(false, "mallory");
    users.clearIgnoreListForUser("mallory");
    users.addNewAuthorizedUser("", true);
    EXPECT_FALSE(fs::exists(settingsPath()));
    EXPECT_THAT(notices, IsEmpty());
    EXPECT_THAT(
        loggedTexts(),
        ElementsAre("BRSDaemon: No account for user mallory, alert users not changed",
                    "BRSDaemon: No account for user mallory, authorized users not changed",
                    "BRSDaemon: No account for user mallory, status users not changed",
                    "BRSDaemon: No account for user mallory, keep-front setting not changed",
                    "BRSDaemon: No account for user mallory, ignore list not changed",
                    "BRSDaemon: No account for user , authorized users not changed"));
}

}  // namespace
}  // namespace brs::daemon
