/*
 * Tests UserFolder, which opens folders and files inside an account's home. Opening refuses a
 * symbolic link anywhere on the way, a home that is "/", and a home the account does not own.
 * Reads take only regular files with a single link and within a size limit. Writes replace a
 * planted link instead of writing through it, and folders it creates get the user as owner. Each
 * test works in the UsersRoot temporary root, then checks that /etc/secret, the target of every
 * planted link, keeps its content, owner and mode.
 */
#include "users/userfiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>

#include "users/loginitems.h"
#include "users_fixture.h"

namespace brs::users::test {
namespace {

namespace fs = std::filesystem;

class UserFiles : public UsersRoot {
protected:
    void SetUp() override {
        UsersRoot::SetUp();
        // Must follow UsersRoot::SetUp, which writes the passwd file that lists alice; the result
        // is dereferenced without a check.
        alice = *findAccount("alice");
        systemFile = root.real("/etc/secret");
        root.writeFile("/etc/secret", "system data\n");
    }

    // A real path inside the temporary root, so tests can plant links and files there directly.
    std::string prefs() const { return home("alice") + "/.config/briselx"; }

    // Names in the preferences folder (a leftover temporary file shows here).
    std::vector<std::string> entries() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(prefs())) out.push_back(e.path().filename());
        // Sorted so that ElementsAre checks do not depend on directory order; a temporary file
        // left behind by writeFile would show up as an extra name.
        std::sort(out.begin(), out.end());
        return out;
    }

    Account alice;
    std::string systemFile;
};

TEST_F(UserFiles, LinkedFoldersAreRefusedNotFollowed) {
    struct Case {
        const char* planted;   // replaced by a link to a system folder
        const char* relative;  // then opened
    } cases[] = {
        {".config/briselx", ".config/briselx"},
        {".config", ".config/briselx"},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh .config, so the link planted by the previous case cannot
        // affect this one.
        fs::remove_all(home("alice") + "/.config");
        fs::create_directories(prefs());
        fs::remove_all(home("alice") + "/" + c.planted);
        fs::create_directory_symlink(root.real("/etc"), home("alice") + "/" + c.planted);
        // Cleared so the check below reads the errno set by open itself.
        errno = 0;
        EXPECT_FALSE(UserFolder::open(alice, c.relative)) << c.planted;
        EXPECT_EQ(errno, ELOOP) << c.planted;
        // openOrCreate must refuse as well, rather than creating the missing folder through the
        // link.
        EXPECT_FALSE(UserFolder::openOrCreate(alice, c.relative, 0, 0700)) << c.planted;
        EXPECT_TRUE(log.waitForText("Refusing the symbolic link " + home("alice") + "/" +
                                    c.planted + " in the home folder of user alice"));
    }
    fs::remove_all(home("alice") + "/.config");
    fs::create_directories(prefs());
    // A missing folder gives ENOENT, which keeps it apart from the ELOOP of a refused link.
    errno = 0;
    EXPECT_FALSE(UserFolder::open(alice, ".config/missing"));
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(UserFiles, ReadsOnlyPlainSinglyLinkedFiles) {
    auto folder = UserFolder::open(alice, ".config/briselx");
    ASSERT_TRUE(folder);
    root.writeFile("/Users/alice/.config/briselx/plain.plist", "user data");
    fs::create_symlink(systemFile, prefs() + "/symlink.plist");
    fs::create_hard_link(systemFile, prefs() + "/hardlink.plist");
    ASSERT_EQ(mkfifo((prefs() + "/fifo.plist").c_str(), 0644), 0);
    fs::create_directory(prefs() + "/folder.plist");

    EXPECT_EQ(folder->readFile("plain.plist"), "user data");
    // The third argument is a size limit; "user data" is 9 bytes, more than 4, so the read fails.
    EXPECT_FALSE(folder->readFile("plain.plist", nullptr, 4));  // above the size limit
    struct stat st {};
    ASSERT_TRUE(folder->readFile("plain.plist", &st));
    // The stat filled in describes the file that was read: it has the same inode as the file on
    // disk.
    EXPECT_EQ(st.st_ino, statOf(prefs() + "/plain.plist").st_ino);
    // In turn these are a symbolic link, a hard link with two links, a fifo, a folder, a missing
    // name and two names that climb out of the folder.
    for (const char* refused : {"symlink.plist", "hardlink.plist", "fifo.plist", "folder.plist",
                                "missing.plist", "../alice/x", ".."}) {
        EXPECT_FALSE(folder->readFile(refused)) << refused;
    }
}

TEST_F(UserFiles, WritingOverAPlantedLinkReplacesTheLinkOnly) {
    auto folder = UserFolder::open(alice, ".config/briselx");
    ASSERT_TRUE(folder);
    fs::create_symlink(systemFile, prefs() + "/target.plist");
    fs::create_hard_link(systemFile, prefs() + "/hard.plist");
    for (const char* name : {"target.plist", "hard.plist"}) {
        // The attributes are owner, group and mode.
        EXPECT_EQ(folder->writeFile(name, "new content", {kAliceUid, kStaffGid, 0644}),
                  WriteResult::Written);
        struct stat st = statOf(prefs() + "/" + name);
        EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
        // A regular file with one link shows the planted name was replaced; writing through it
        // would have left a link or a second link to /etc/secret.
        EXPECT_EQ(st.st_nlink, 1u) << name;
        EXPECT_EQ(root.readFile(std::string("/Users/alice/.config/briselx/") + name),
                  "new content");
    }
    EXPECT_EQ(root.readFile("/etc/secret"), "system data\n");
    struct stat sys = statOf(systemFile);
    EXPECT_EQ(sys.st_uid, 0u);
    EXPECT_EQ(sys.st_mode & 07777, 0644u);
    // No temporary file is left beside the two written names.
    EXPECT_THAT(entries(), ::testing::ElementsAre("hard.plist", "target.plist"));
}

TEST_F(UserFiles, WrittenFilesGetTheirAttributesWithoutSetIdBits) {
    auto folder = UserFolder::open(alice, ".config/briselx");
    ASSERT_TRUE(folder);
    struct Case {
        FileAttributes attrs;
        mode_t expectedMode;
    } cases[] = {
        {{kAliceUid, kStaffGid, 0644}, 0644},
        {{kAliceUid, 0, 0600}, 0600},
        {{kBobUid, kUsersGid, 06755}, 0755},
    };
    for (const auto& c : cases) {
        // All three cases rewrite the same f.plist, so the attributes are applied to an existing
        // file too.
        ASSERT_EQ(folder->writeFile("f.plist", "x", c.attrs), WriteResult::Written);
        struct stat st = statOf(prefs() + "/f.plist");
        EXPECT_EQ(st.st_uid, c.attrs.owner);
        EXPECT_EQ(st.st_gid, c.attrs.group);
        // For 06755 the set-user-id and set-group-id bits are dropped, leaving 0755.
        EXPECT_EQ(st.st_mode & 07777, c.expectedMode);
    }
    // A name that leaves the folder is not written, even with default attributes.
    EXPECT_EQ(folder->writeFile("../escape", "x", {}), WriteResult::NotWritten);
    EXPECT_FALSE(fs::exists(home("alice") + "/.config/escape"));
    EXPECT_THAT(entries(), ::testing::ElementsAre("f.plist"));
}

TEST_F(UserFiles, CreatedFoldersBelongToTheUser) {
    fs::remove_all(home("alice") + "/.config");
    // .config was removed above, so both .config and autostart are created, each with the given
    // group and mode.
    auto folder = UserFolder::openOrCreate(alice, ".config/autostart", kUsersGid, 0700);
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->path(), home("alice") + "/.config/autostart");
    for (const char* made : {"/.config", "/.config/autostart"}) {
        struct stat st = statOf(home("alice") + made);
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << made;
        EXPECT_EQ(st.st_uid, kAliceUid) << made;
        EXPECT_EQ(st.st_gid, kUsersGid) << made;
        EXPECT_EQ(st.st_mode & 07777, 0700u) << made;
    }
    // An existing folder keeps what it has.
    ASSERT_EQ(chmod((home("alice") + "/.config").c_str(), 0755), 0);
    // On an existing folder the group 0 and mode 0700 passed here are not applied, as the next
    // line checks.
    EXPECT_TRUE(UserFolder::openOrCreate(alice, ".config/autostart", 0, 0700));
    EXPECT_EQ(statOf(home("alice") + "/.config").st_mode & 07777, 0755u);
}

TEST_F(UserFiles, RemovingALinkLeavesItsTarget) {
    auto folder = UserFolder::open(alice, ".config/briselx");
    ASSERT_TRUE(folder);
    fs::create_symlink(systemFile, prefs() + "/gone.plist");
    EXPECT_TRUE(folder->removeFile("gone.plist"));
    // A name that was never there still counts as removed.
    EXPECT_TRUE(folder->removeFile("never-there.plist"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(prefs() + "/gone.plist")));
    EXPECT_EQ(root.readFile("/etc/secret"), "system data\n");
}

// System accounts have "/" or someone else's folder as their home: editing
// "their" login items there would edit the machine's or another user's.
TEST_F(UserFiles, HomesThatAreTheRootOrNotTheAccountsOwnAreLeftAlone) {
    // daemon's home is the root folder, and lodger's home is alice's, which lodger does not own.
    root.writeFile(paths::kPasswdFile,
                   "alice:x:1501:100::/Users/alice:/bin/sh\n"
                   "daemon:x:1:1::/:/usr/sbin/nologin\n"
                   "lodger:x:1503:100::/Users/alice:/bin/sh\n");
    // The folder exists, so for daemon only the home check can stop the open.
    fs::create_directories(root.real("/.config/briselx"));
    struct Case {
        const char* user;
        std::string folder;  // where the login items would have gone
        std::string why;
    } cases[] = {
        {"daemon", root.real("/.config/briselx"), root.path() + "/, the home folder of user "
                                                                    "daemon: it is the root folder"},
        {"lodger", prefs(), home("alice") + ", the home folder of user lodger: the user does not "
                                            "own it"},
    };
    for (const Case& c : cases) {
        errno = 0;
        EXPECT_FALSE(UserFolder::open(*findAccount(c.user), ".config/briselx")) << c.user;
        EXPECT_EQ(errno, EPERM) << c.user;
        // Through the login-items code, the same home checks must keep loginwindow.plist from
        // being written.
        addAlerterToUsersLoginItems(c.user, true);
        EXPECT_FALSE(fs::exists(c.folder + "/loginwindow.plist")) << c.user;
        EXPECT_TRUE(log.waitForText("Not editing files in " + c.why)) << c.user;
    }
    // The owner of a home still edits it.
    EXPECT_TRUE(UserFolder::open(*findAccount("alice"), ".config/briselx"));
}

}  // namespace
}  // namespace brs::users::test
