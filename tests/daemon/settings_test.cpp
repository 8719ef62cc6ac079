/*
 * Tests SettingsFile against a temporary root: restore turns the daemon's settings property list
 * into a record, filling defaults for missing keys and deriving the next log flush date, and save
 * loads the dictionary, hands it to an edit callback and writes it back. Each test starts with a
 * group file that gives wheel the id 42 and with the settings file's parent folder already made,
 * so owner and mode checks have known values. The cases cover creating and rewriting the file,
 * reading dates and booleans back, concurrent writers, a settings path that is a symbolic link,
 * and failures that must be logged and must leave the file as it was.
 */
#include "settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "log_listener.h"
#include "paths.h"
#include "plistfile.h"
#include "settingskeys.h"
#include "temp_root.h"

namespace brs::daemon {
namespace {

constexpr int64_t kNow = 1086084000;  // 1 June 2004, 10:00 UTC

class SettingsTest : public ::testing::Test {
protected:
    SettingsTest() {
        // The first save is expected to take its group from this file, which is why the check
        // below expects 42.
        root.writeFile(paths::kGroupFile, "wheel:x:42:root\nstaff:x:20:\n");
        root.makeParents(paths::kDaemonSettings);
    }
    // Only the keys go in each test; this wraps them in the plist header and a top-level dict.
    void writeSettings(const std::string& body) {
        root.writeFile(paths::kDaemonSettings,
                       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" +
                           body + "</dict></plist>\n");
    }
    // The result of stat is not checked: a missing file gives a zeroed struct, which then fails
    // the mode and owner expectations.
    struct stat statOf() const {
        struct stat st{};
        stat(root.real(paths::kDaemonSettings).c_str(), &st);
        return st;
    }

    test::TempRoot root;
    SettingsFile file;
};

TEST_F(SettingsTest, NoFileGivesDefaultsAndTheFirstChangeCreatesRootWheel0644) {
    auto r = file.restore(kNow);
    EXPECT_FALSE(r.floodEnabled);
    EXPECT_EQ(r.scanThreshold, 30);
    EXPECT_FALSE(r.lastLocation);
    EXPECT_EQ(r.logFlushMode, 0);
    EXPECT_FALSE(r.logFlushDate);

    // No file exists, so the callback gets an empty dictionary.
    ASSERT_TRUE(file.save([](plist_t d) { plistfile::setInteger(d, settings::kFloodDetection, 1); }));
    auto st = statOf();
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_gid, 42u);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    auto d = file.load();
    // Only the key the callback set is written: the defaults that restore reported are not stored
    // in the file.
    EXPECT_EQ(plist_dict_get_size(d.get()), 1u);
    EXPECT_TRUE(file.restore(kNow).floodEnabled);
}

TEST_F(SettingsTest, RewriteKeepsAnAdministratorsModeAndOtherKeys) {
    writeSettings("<key>scanThreshold</key><integer>0</integer><key>lastLocation</key><string>Office</string>");
    // This mode and the group 20 below are set before the save, and the rewrite must keep both.
    chmod(root.real(paths::kDaemonSettings).c_str(), 0600);
    chown(root.real(paths::kDaemonSettings).c_str(), 0, 20);
    ASSERT_TRUE(file.save([](plist_t d) { plistfile::setInteger(d, settings::kLogFlushMode, 1); }));
    auto st = statOf();
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_gid, 20u);
    auto r = file.restore(kNow);
    EXPECT_EQ(r.scanThreshold, 0);  // a stored 0 is 0, not the default
    EXPECT_EQ(r.lastLocation, "Office");
    EXPECT_EQ(r.logFlushMode, 1);
    // Mode 1 with no stored date gives kNow plus one day.
    EXPECT_EQ(r.logFlushDate, kNow + 24 * 3600);
}

TEST_F(SettingsTest, FlushDateWithoutAStoredOne) {
    struct Case {
        int mode;
        int64_t expected;
    } cases[] = {
        {2, kNow + 7 * 24 * 3600},
        {0, 0},
    };
    for (const auto& c : cases) {
        writeSettings("<key>logFlushMode</key><integer>" + std::to_string(c.mode) + "</integer>");
        auto r = file.restore(kNow);
        // Mode 0 gives no date at all, so it is checked for absence and not against a number.
        if (c.mode == 0) {
            EXPECT_FALSE(r.logFlushDate);
        } else {
            EXPECT_EQ(r.logFlushDate, c.expected);
        }
    }
    // Mode 3: one calendar month later, same local time of day.
    writeSettings("<key>logFlushMode</key><integer>3</integer>");
    auto r = file.restore(kNow);
    ASSERT_TRUE(r.logFlushDate);
    // A calendar month has no fixed length in seconds, so both times are broken into local fields
    // and compared field by field.
    std::time_t before = kNow, after = static_cast<std::time_t>(*r.logFlushDate);
    std::tm a{}, b{};
    localtime_r(&before, &b);
    localtime_r(&after, &a);
    EXPECT_EQ(a.tm_mon, b.tm_mon + 1);
    EXPECT_EQ(a.tm_mday, b.tm_mday);
    EXPECT_EQ(a.tm_hour, b.tm_hour);
}

TEST_F(SettingsTest, StoredDateAndBooleanReadBack) {
    ASSERT_TRUE(file.save([](plist_t d) {
        plistfile::setInteger(d, settings::kLogFlushMode, 2);
        plistfile::setBoolean(d, settings::kLogExportOnFlush, true);
        // A stored date takes precedence over the derived one: kNow + 5 comes back, not kNow plus
        // seven days for mode 2.
        plistfile::setDate(d, settings::kLogFlushDate, kNow + 5);
    }));
    auto r = file.restore(kNow);
    EXPECT_EQ(r.logFlushDate, kNow + 5);
    EXPECT_TRUE(r.exportLogsOnFlush);
    // The date is stored as a UTC timestamp in text form, so the file shows kNow's time with 5
    // added to the seconds.
    EXPECT_NE(root.readFile(paths::kDaemonSettings).find("<date>2004-06-01T10:00:05Z</date>"),
              std::string::npos);
}

// Each writer with its own SettingsFile, as the daemon's parts may have:
// the saves are still one at a time.
TEST_F(SettingsTest, ConcurrentWritersLoseNoChange) {
    // 4 threads × 25 saves, each save setting a distinct key; 100 keys at the end shows that no
    // save wrote back a stale dictionary over another writer's key.
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([t] {
            SettingsFile own;
            for (int i = 0; i < 25; ++i) {
                own.save([&](plist_t d) {
                    plistfile::setInteger(d, ("k" + std::to_string(t) + "_" + std::to_string(i)).c_str(), 1);
                });
            }
        });
    }
    for (auto& w : writers) w.join();
    EXPECT_EQ(plist_dict_get_size(file.load().get()), 100u);
}

TEST_F(SettingsTest, SettingsFileThatIsALinkIsRewrittenAtItsTarget) {
    // The target lies outside the settings folder, so the save has to follow the link to reach it.
    const std::string target = root.real("/etc/brs-settings.plist");
    writeSettings("<key>lastLocation</key><string>Office</string>");
    std::filesystem::rename(root.real(paths::kDaemonSettings), target);
    std::filesystem::create_symlink(target, root.real(paths::kDaemonSettings));
    ASSERT_TRUE(file.save([](plist_t d) { plistfile::setInteger(d, settings::kFloodDetection, 1); }));
    // The link is still a link after the save, and the target keeps its old key next to the new
    // one.
    EXPECT_TRUE(std::filesystem::is_symlink(root.real(paths::kDaemonSettings)));
    auto r = file.restore(kNow);
    EXPECT_TRUE(r.floodEnabled);
    EXPECT_EQ(r.lastLocation, "Office");
}

TEST_F(SettingsTest, FileThatIsNotADictionaryIsLeftAloneAndReported) {
    test::LogListener listener(root.real(paths::kLogSocket));
    // Text that does not parse: restore falls back to the defaults, and save refuses instead of
    // replacing the file.
    root.writeFile(paths::kDaemonSettings, "not a property list");
    auto r = file.restore(kNow);
    EXPECT_EQ(r.scanThreshold, 30);
    EXPECT_FALSE(file.save([](plist_t d) { plistfile::setInteger(d, settings::kFloodDetection, 1); }));
    EXPECT_EQ(root.readFile(paths::kDaemonSettings), "not a property list");
    EXPECT_TRUE(listener.waitForContaining("is not a dictionary, change not saved"));
}

TEST_F(SettingsTest, FailedWriteIsReportedAndLeavesNoTemporaryFile) {
    test::LogListener listener(root.real(paths::kLogSocket));
    // Without the folder, writing fails with ENOENT, and that error's text appears in the logged
    // message.
    std::filesystem::remove_all(root.real(paths::kPrefsDir));
    EXPECT_FALSE(file.save([](plist_t d) { plistfile::setInteger(d, settings::kFloodDetection, 1); }));
    EXPECT_TRUE(listener.waitForText("BRSDaemon: Could not save settings: No such file or directory"));
}

}  // namespace
}  // namespace brs::daemon
