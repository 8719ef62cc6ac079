/*
 * Checks that account and group lookups read the passwd, group and login.defs files of a temporary
 * root set up by the UsersRoot fixture rather than the host's. The listing fills both a name list
 * and a two-way table, and makeStringFromUID, findAccount and groupIdNamed answer from those
 * files. Each test writes the files it needs, then compares against the fixture's known ids such
 * as kAliceUid and kStaffGid.
 */
#include <gmock/gmock.h>

#include "users/accounts.h"
#include "users/user_utils.h"
#include "users_fixture.h"

namespace brs::users::test {
namespace {

using ::testing::ElementsAre;

using Accounts = UsersRoot;

TEST_F(Accounts, ListingReadsTheRootsPasswdInOrderBothWays) {
    // A shared id keeps the last name read; a name that is the decimal text
    // of another account's id does not disturb that account.
    root.writeFile(paths::kPasswdFile,
                   "root:x:0:0::/var/root:/bin/sh\n"
                   "alice:x:1501:100::/Users/alice:/bin/sh\n"
                   "1501:x:1700:100::/Users/numeric:/bin/sh\n"
                   "alias:x:1501:100::/Users/alice:/bin/sh\n");
    AccountNameList names;
    AccountTable table;
    getListOfSystemUsers(names, table);
    // Names keep file order and duplicates of an id; uidOfName is keyed by the name text, so
    // "1501" maps to 1700 while alice still maps to 1501.
    EXPECT_THAT(names, ElementsAre("root", "alice", "1501", "alias"));
    EXPECT_EQ(table.uidOfName.at("alice"), 1501u);
    EXPECT_EQ(table.uidOfName.at("1501"), 1700u);
    EXPECT_EQ(table.uidOfName.at("root"), 0u);

    // Reverse lookup: uid 1501 is shared by alice and alias, and alias, read last, wins; an
    // unknown uid such as 4242 reads as "?".
    struct Case {
        uid_t uid;
        const char* name;
    } cases[] = {{0, "root"}, {1501, "alias"}, {1700, "1501"}, {4242, "?"}};
    for (const auto& c : cases) EXPECT_EQ(makeStringFromUID(c.uid, table), c.name) << c.uid;
}

TEST_F(Accounts, RefreshEmptiesFirstAndFullListingFillsWhatIsGiven) {
    AccountNameList names{"ghost"};
    AccountTable table;
    table.uidOfName["ghost"] = 9;
    table.nameOfUid[9] = "ghost";
    // The stale "ghost" entry must be gone from the list and from both maps before refilling, so
    // uid 9 then reads as "?".
    refreshSystemUsers(names, table);
    EXPECT_THAT(names, ElementsAre("root", "alice", "bob"));
    EXPECT_EQ(makeStringFromUID(9, table), "?");
    EXPECT_EQ(table.uidOfName.count("ghost"), 0u);

    AccountNameList onlyNames{"ghost"};
    // Either output of the full listing may be null; only the one given is filled.
    fullRefreshSystemUsers(&onlyNames, nullptr);
    EXPECT_THAT(onlyNames, ElementsAre("root", "alice", "bob"));
    AccountTable onlyTable;
    getFullListOfSystemUsers(nullptr, &onlyTable);
    EXPECT_EQ(makeStringFromUID(kBobUid, onlyTable), "bob");
}

TEST_F(Accounts, EveryPassHoldsTheProcessWideLock) {
    bool heldDuringPass = false;
    // A failed try_lock inside the callback is taken as proof that the pass holds the lock; a
    // successful one is undone at once so the pass can go on.
    forEachAccount([&](const Account&) {
        heldDuringPass = !pwdthreadlock().try_lock();
        if (!heldDuringPass) pwdthreadlock().unlock();
        return false;
    });
    EXPECT_TRUE(heldDuringPass);
    ASSERT_TRUE(pwdthreadlock().try_lock());  // released afterwards
    pwdthreadlock().unlock();
}

TEST_F(Accounts, MissingDatabaseListsNothingAndIsLogged) {
    std::filesystem::remove(root.real(paths::kPasswdFile));
    AccountNameList names;
    AccountTable table;
    // With the passwd file removed, the listing yields nothing, lookups fail, and the failure is
    // logged with the real path under the root and the system's text for ENOENT.
    getListOfSystemUsers(names, table);
    EXPECT_TRUE(names.empty());
    EXPECT_FALSE(findAccount("alice"));
    std::string expected = "Unable to read the account database " +
                           root.real(paths::kPasswdFile) + ": No such file or directory";
    EXPECT_TRUE(log.waitForText(expected));
}

TEST_F(Accounts, LookupTakesHomesRelativeToTheRoot) {
    auto alice = findAccount("alice");
    ASSERT_TRUE(alice);
    EXPECT_EQ(alice->uid, kAliceUid);
    EXPECT_EQ(alice->gid, kUsersGid);
    EXPECT_EQ(alice->home, "/Users/alice");
    // home keeps the path as the passwd file states it; realHome puts the root's path in front, so
    // /Users/alice becomes <root>/Users/alice.
    EXPECT_EQ(alice->realHome(), root.path() + "/Users/alice");
    EXPECT_FALSE(findAccount("mallory"));
    EXPECT_FALSE(findAccount(""));
}

TEST_F(Accounts, GroupsByNameWithZeroWhenMissing) {
    struct Case {
        const char* group;
        bool withStaff;
        gid_t expected;
    } cases[] = {
        {"staff", true, kStaffGid}, {"users", true, kUsersGid}, {"wheel", true, 10},
        {"admin", true, 0},         {"staff", false, 0},
    };
    // writeGroups(false) writes the group file without staff, so staff then gives 0, the same
    // answer as a group that was never listed.
    for (const auto& c : cases) {
        writeGroups(c.withStaff);
        EXPECT_EQ(groupIdNamed(c.group), c.expected) << c.group << " " << c.withStaff;
    }
    // A group entry too long for the first buffer is still found.
    root.writeFile(paths::kGroupFile,
                   "big:x:30:" + std::string(9000, 'm') + "\nadmin:x:80:\n");
    EXPECT_EQ(groupIdNamed("big"), 30u);
    // admin comes after the oversized line, so finding it shows the lines following that entry are
    // still read.
    EXPECT_EQ(groupIdNamed("admin"), 80u);
}

TEST_F(Accounts, FirstUserIdComesFromLoginDefs) {
    struct Case {
        const char* contents;  // nullptr: no file
        uid_t expected;
    } cases[] = {
        {nullptr, 1000},
        {"# UID_MIN 10\nUID_MAX 60000\n", 1000},
        {"MAIL_DIR /var/mail\nUID_MIN\t\t\t 500\nUID_MAX 60000\n", 500},
        {"UID_MIN 1200 # the value's first word counts\n", 1200},
        {"UID_MIN -5\n", 1000},
    };
    // Cases share one file and run in order; a case without contents writes nothing, so the
    // no-file case must stay first. Later cases show a commented-out key is ignored, tabs and
    // spaces before the value are accepted, only the value's first word counts, and a negative
    // value falls back to 1000.
    for (const auto& c : cases) {
        if (c.contents) root.writeFile(paths::kLoginDefsFile, c.contents);
        EXPECT_EQ(firstUserId(), c.expected) << (c.contents ? c.contents : "(no file)");
    }
}

}  // namespace
}  // namespace brs::users::test
