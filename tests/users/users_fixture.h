// A temporary root with its own account database and home folders, and a
// listener on its log socket, for the account and login-item tests.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "log_listener.h"
#include "paths.h"
#include "syslogger.h"
#include "temp_root.h"

namespace brs::users::test {

inline constexpr uid_t kAliceUid = 1501;
inline constexpr uid_t kBobUid = 1502;
inline constexpr gid_t kUsersGid = 100;
inline constexpr gid_t kStaffGid = 20;

class UsersRoot : public ::testing::Test {
protected:
    UsersRoot() : log(root.real(paths::kLogSocket)) {}

    void SetUp() override {
        root.writeFile(paths::kPasswdFile,
                       "root:x:0:0:root:/var/root:/bin/sh\n"
                       "alice:x:1501:100:Alice:/Users/alice:/bin/sh\n"
                       "bob:x:1502:100:Bob:/Users/bob:/bin/sh\n");
        writeGroups(true);
        makeHome("alice", kAliceUid, true);
        makeHome("bob", kBobUid, false);  // bob has no preferences folder
    }

    void writeGroups(bool withStaff) {
        root.writeFile(paths::kGroupFile, std::string("wheel:x:10:root\nusers:x:100:\n") +
                                              (withStaff ? "staff:x:20:alice,bob\n" : ""));
    }

    // /Users/<name>, owned by the user; with .config/briselx when asked.
    void makeHome(const std::string& name, uid_t uid, bool withPreferences) {
        std::string home = root.real("/Users/" + name);
        std::filesystem::create_directories(home);
        ASSERT_EQ(chown(home.c_str(), uid, kUsersGid), 0);
        if (withPreferences) {
            std::filesystem::create_directories(home + "/.config/briselx");
            ASSERT_EQ(chown((home + "/.config").c_str(), uid, kUsersGid), 0);
            ASSERT_EQ(chown((home + "/.config/briselx").c_str(), uid, kUsersGid), 0);
        }
    }

    std::string home(const std::string& name) const { return root.real("/Users/" + name); }

    // Waits until every message logged so far has arrived, then returns
    // them all.
    std::vector<std::string> loggedTexts() {
        logMessage("-- end of test messages --");
        EXPECT_TRUE(log.waitForText("-- end of test messages --"));
        auto texts = log.texts();
        texts.pop_back();
        return texts;
    }

    brs::test::TempRoot root;
    brs::test::LogListener log;
};

inline struct stat statOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st;
}

}  // namespace brs::users::test
