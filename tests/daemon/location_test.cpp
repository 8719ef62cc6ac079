// Location switches against the real driver in a temporary root, the
// locations read from the system configuration preferences file.
#include "location_change.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <filesystem>
#include <set>

#include "child_process.h"
#include "driver/driver_client.h"
#include "drivercontrol.h"
#include "hvchannelexception.h"
#include "log_listener.h"
#include "paths.h"
#include "plistfile.h"
#include "records/codes.h"
#include "rule_records.h"
#include "settings.h"
#include "settingskeys.h"
#include "temp_root.h"

namespace brs::daemon {
namespace {

namespace fs = std::filesystem;

// The location tests' rules all allow.
rule_entry rule(int32_t flags, uint16_t port, const char* comment = "") {
    // Every rule built here gets RULE_ALLOW added to its flags, so the tests compare rules only by
    // port, order and comment. The comment defaults to empty.
    return makeRule(flags | RULE_ALLOW, port, comment);
}

// Each test runs a fresh driver process rooted in a temporary directory and builds a
// LocationChange over a DriverControl that talks to it. Home is the current location among Home
// and Office when a test starts.
class LocationTest : public ::testing::Test {
protected:
    // The order matters here. The parent folders and the group file exist before the driver
    // starts, and the four request numbers are fetched before any control call. The preferences
    // name Home before LocationChange is built, because the first test expects getCurrentLocation
    // to be Home right after construction.
    void SetUp() override {
        root.makeParents(paths::kLocationsDir);
        root.makeParents(paths::kNetworkPreferences);
        root.writeFile(paths::kGroupFile, "wheel:x:0:root\n");
        driverProcess = std::make_unique<test::ChildProcess>(BRSDRIVER_PATH,
                                                            std::vector<std::string>{"--root", root.path()});
        // The child process needs time to create its device, so opening is retried through
        // waitFor. controlFd is stored on each attempt and stays negative until an open succeeds,
        // which is also what TearDown checks.
        ASSERT_TRUE(test::waitFor([&] {
            access.controlFd = brisel_open_device(paths::kControlDevice);
            return access.controlFd >= 0;
        }));
        // Each ASSERT stops SetUp if the driver does not answer a number request. The values are
        // stored in access, which control was constructed from.
        ASSERT_EQ(brisel_get_number(access.controlFd, driver::kReqStatNumber, &access.statNumber), 0);
        ASSERT_EQ(brisel_get_number(access.controlFd, driver::kReqSetPolicyNumber, &access.setPolicyNumber), 0);
        ASSERT_EQ(brisel_get_number(access.controlFd, driver::kReqGetPolicyNumber, &access.getPolicyNumber), 0);
        ASSERT_EQ(brisel_get_number(access.controlFd, driver::kReqGetPacketNumber, &access.getPacketNumber), 0);
        setLocations({"Home", "Office"}, "Home");
        provider = platform::makeDefaultLocationProvider();
        // The hooks report paneRunning and count calls in paneUpdates. Tests set paneRunning to
        // check that a switch calls the update hook exactly once.
        change = std::make_unique<LocationChange>(
            control, settings, locationLock, *provider,
            LocationChangeHooks{[this] { return paneRunning; }, [this] { ++paneUpdates; }}, std::nullopt);
    }
    // The device is closed only if the open succeeded, and only then is the driver's child process
    // object destroyed.
    void TearDown() override {
        if (access.controlFd >= 0) brisel_close_device(access.controlFd);
        driverProcess.reset();
    }

    // Rewrites the preferences file with one set per name.
    void setLocations(const std::vector<std::string>& names, const std::string& current) {
        // Ids are S0, S1 and so on, by position. For example, {"Home","Office"} with current
        // "Office" writes S0=Home and S1=Office with CurrentSet /Sets/S1. If current is not among
        // the names, currentId stays empty.
        std::string sets, currentId;
        for (size_t i = 0; i < names.size(); ++i) {
            std::string id = "S" + std::to_string(i);
            sets += "<key>" + id + "</key><dict><key>UserDefinedName</key><string>" + names[i] +
                    "</string></dict>";
            if (names[i] == current) currentId = id;
        }
        // The whole preferences file is replaced on each call. Nothing from an earlier call
        // survives.
        root.writeFile(paths::kNetworkPreferences,
                       "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Sets</key><dict>" + sets +
                           "</dict><key>CurrentSet</key><string>/Sets/" + currentId +
                           "</string></dict></plist>");
    }
    // The switch runs synchronously: newLocationNotice is called directly after the file is
    // rewritten, so results can be checked on the next line.
    void switchTo(const std::vector<std::string>& names, const std::string& current) {
        setLocations(names, current);
        change->newLocationNotice();
    }
    // A rule the driver refuses stops the test here, not at a later count check.
    void add(const rule_entry& r) { ASSERT_EQ(control.processRule(encodeRecord(r), true), 0); }
    // value() throws if the table could not be read, which fails the test instead of returning an
    // empty list.
    std::vector<rule_entry> rules(int selector) { return control.ruleTable(selector).value().rules; }
    // The names are sorted so that comparisons do not depend on directory order. Hidden entries
    // are included.
    std::vector<std::string> folder() {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(root.real(paths::kLocationsDir)))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // The path goes through locationFileName, the same name mapping that later tests check on its
    // own.
    std::string locationPath(const std::string& name) {
        return root.real(paths::kLocationsDir) + "/" + locationFileName(name);
    }

    // Members are built in declaration order. root comes before syslog, which needs root's log
    // socket path, and access comes before control.
    test::TempRoot root;
    test::LogListener syslog{root.real(paths::kLogSocket)};
    std::unique_ptr<test::ChildProcess> driverProcess;
    DriverAccess access;
    DriverControl control{access};
    SettingsFile settings;
    std::mutex locationLock;
    std::unique_ptr<platform::LocationProvider> provider;
    bool paneRunning = false;
    int paneUpdates = 0;
    std::unique_ptr<LocationChange> change;
};

// Leaving Home saves its state to a file, and coming back restores three TCP input rules in their
// original order with their comments. It also restores the UDP output rule, the app rule and both
// policies, with filtering left on.
TEST_F(LocationTest, GoingAwayAndBackRestoresRulesInOrderAndPolicies) {
    EXPECT_EQ(change->getCurrentLocation(), "Home");
    std::vector<rule_entry> home = {rule(RULE_TCP | RULE_IN, 22, "ssh"), rule(RULE_TCP | RULE_IN, 80),
                                    rule(RULE_TCP | RULE_IN, 25, "mail")};
    for (const auto& r : home) add(r);
    add(rule(RULE_UDP | RULE_OUT, 53, "dns"));
    ASSERT_EQ(control.processAppRule(encodeRecord(makeAppRule("/usr/bin/curl", RULE_ALLOW)), true), 0);
    control.setPolicy(SEL_TCP_OUT, POLICY_DENY);
    control.setPolicy(SEL_APP_POLICY, POLICY_ASK);

    // Office has no file yet: Home's rules stay loaded.
    paneRunning = true;
    switchTo({"Home", "Office"}, "Office");
    EXPECT_EQ(change->getCurrentLocation(), "Office");
    EXPECT_EQ(rules(SEL_TCP_IN).size(), 3u);
    EXPECT_EQ(paneUpdates, 1);
    EXPECT_TRUE(syslog.waitForText("Location changed from Home to Office"));
    struct stat st{};
    ASSERT_EQ(stat(locationPath("Home").c_str(), &st), 0);
    // The 07777 mask also keeps the setuid, setgid and sticky bits, so 0600 means none of them are
    // set.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(plistfile::stringValue(settings.load().get(), settings::kLastLocation), "Office");

    // Office's own rules, then back home.
    control.emptyTables();
    add(rule(RULE_TCP | RULE_IN, 443, "web"));
    control.setPolicy(SEL_TCP_OUT, POLICY_ALLOW);
    switchTo({"Home", "Office"}, "Home");
    std::vector<rule_entry> loaded = rules(SEL_TCP_IN);
    ASSERT_EQ(loaded.size(), home.size());
    // The ports are compared index by index, 22, 80 and 25, so a reordered restore fails here.
    for (size_t i = 0; i < home.size(); ++i) EXPECT_EQ(loaded[i].dst_port, home[i].dst_port) << i;
    EXPECT_EQ(loaded[0].comment.str(), "ssh");
    EXPECT_EQ(rules(SEL_UDP_OUT).size(), 1u);
    EXPECT_EQ(control.getPolicy(SEL_TCP_OUT), POLICY_DENY);
    EXPECT_EQ(control.getPolicy(SEL_APP_POLICY), POLICY_ASK);
    EXPECT_EQ(control.appTable().value().nodes.size(), 1u);
    EXPECT_EQ(control.getPolicy(SEL_FIREWALL_OFF), 0);

    switchTo({"Home", "Office"}, "Office");
    ASSERT_EQ(rules(SEL_TCP_IN).size(), 1u);
    EXPECT_EQ(rules(SEL_TCP_IN)[0].comment.str(), "web");
    EXPECT_EQ(control.getPolicy(SEL_TCP_OUT), POLICY_ALLOW);
}

// Files whose names match no existing location are removed on a switch, even when they are not
// location files at all.
TEST_F(LocationTest, TheFolderKeepsOnlyFilesOfExistingLocations) {
    switchTo({"Home", "Office"}, "Office");  // writes Home's file
    root.writeFile(std::string(paths::kLocationsDir) + "/.hidden", "x");
    root.writeFile(std::string(paths::kLocationsDir) + "/stray.txt", "x");
    // Home is renamed: its file goes, the loaded rules stay.
    add(rule(RULE_TCP | RULE_IN, 8080));
    // Home no longer exists, so its file is deleted. Office stays current, so the 8080 rule stays
    // loaded.
    switchTo({"House", "Office"}, "Office");
    // gtest evaluates the streamed message only when the expectation fails, so front() is never
    // called on an empty vector.
    EXPECT_TRUE(folder().empty()) << folder().front();
    EXPECT_EQ(rules(SEL_TCP_IN).size(), 1u);
    EXPECT_EQ(change->getCurrentLocation(), "Office");

    // A notice without a change writes nothing.
    switchTo({"House", "Office"}, "Office");
    EXPECT_TRUE(folder().empty());
    // Leaving Office writes Office's file. House has no file, so nothing is loaded for it.
    switchTo({"House", "Office"}, "House");
    EXPECT_EQ(folder(), (std::vector<std::string>{"Office.brsloc"}));
}

// Under umask 077 a plain mkdir would give 0700, so getting 0755 shows the mode is set explicitly.
// The mask is restored at once so it does not affect later file creation in the test process.
TEST_F(LocationTest, TheFolderIsCreated0755WhateverTheCreationMask) {
    const mode_t saved = umask(077);
    switchTo({"Home", "Office"}, "Office");
    umask(saved);
    struct stat st {};
    ASSERT_EQ(stat(root.real(paths::kLocationsDir).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
}

// After stopWatch, a notice changes nothing: Home stays current, the rule stays loaded, and no
// file is written.
TEST_F(LocationTest, AStoppedWatchSwitchesNothing) {
    change->stopWatch();
    add(rule(RULE_TCP | RULE_IN, 8080));
    switchTo({"Home", "Office"}, "Office");
    EXPECT_EQ(change->getCurrentLocation(), "Home");
    EXPECT_EQ(rules(SEL_TCP_IN).size(), 1u);
    EXPECT_FALSE(fs::exists(locationPath("Home")));
}

// Escaped in file names are '/', a leading '.', NUL and '%' itself; spaces and multibyte UTF-8
// pass unchanged. For "../../evil" only the first dot counts as leading, which gives %2E. then
// %2F.. then %2Fevil. The empty name becomes "%.brsloc".
TEST_F(LocationTest, ANameNeverReachesOutsideTheLocationsFolder) {
    struct Case {
        std::string name, file;
    } cases[] = {{"../../evil", "%2E.%2F..%2Fevil.brsloc"},
                 {".profile", "%2Eprofile.brsloc"},
                 {std::string("a\0b", 3), "a%00b.brsloc"},
                 {"100%", "100%25.brsloc"},
                 {"", "%.brsloc"},
                 {"Café 2", "Café 2.brsloc"}};
    for (const Case& c : cases) EXPECT_EQ(locationFileName(c.name), c.file);

    // LocationChange is rebuilt after the preferences make this name current, so its starting
    // location is that name and not Home.
    setLocations({"../../evil", "Office"}, "../../evil");
    change = std::make_unique<LocationChange>(control, settings, locationLock, *provider,
                                              LocationChangeHooks{}, std::nullopt);
    add(rule(RULE_TCP | RULE_IN, 22));
    switchTo({"../../evil", "Office"}, "Office");
    EXPECT_EQ(folder(), (std::vector<std::string>{"%2E.%2F..%2Fevil.brsloc"}));
    const fs::path above = fs::path(root.real(paths::kLocationsDir)).parent_path();
    EXPECT_FALSE(fs::exists(above / "evil.brsloc"));
    EXPECT_FALSE(fs::exists(above.parent_path() / "evil.brsloc"));
    // Emptying the tables first makes the single rule seen after switching back come from the
    // escaped file.
    control.emptyTables();
    switchTo({"../../evil", "Office"}, "../../evil");
    EXPECT_EQ(rules(SEL_TCP_IN).size(), 1u);
}

TEST_F(LocationTest, ANameTooLongForAFileNameGetsAShortUniqueOne) {
    // ".brsloc" is 7 bytes, so `fits` is the longest name kept unchanged.
    const std::string fits(NAME_MAX - 7, 'a');  // exactly NAME_MAX with ".brsloc"
    EXPECT_EQ(locationFileName(fits), fits + ".brsloc");

    std::string accents, percents;
    for (int i = 0; i < 150; ++i) accents += "é";
    for (int i = 0; i < 100; ++i) percents += "%";
    // The six names are all too long once escaped or extended. There are two names one character
    // past `fits` that differ only in their last byte, 400 'a's, 150 two-byte "é" (300 bytes), and
    // 100 '%' signs that escape to 300 bytes. The last is a dot-led name.
    const std::string names[] = {fits + "a", fits + "b", std::string(400, 'a'), accents, percents, "." + accents};
    std::set<std::string> files;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string file = locationFileName(name);
        EXPECT_EQ(locationFileName(name), file);  // the same every time
        EXPECT_LE(file.size(), static_cast<size_t>(NAME_MAX));
        ASSERT_TRUE(file.ends_with(".brsloc"));
        const auto mark = file.find("%~");
        ASSERT_NE(mark, std::string::npos);
        // The kept start is whole characters and whole escapes.
        const std::string start = file.substr(0, mark);
        // A round trip through QString leaves valid UTF-8 unchanged, so equality shows that no
        // multibyte character was cut.
        EXPECT_EQ(QString::fromUtf8(start).toUtf8().toStdString(), start);
        const auto escape = start.rfind('%');
        // At least three bytes from the last '%' to the mark means no %XX escape was cut in half.
        if (escape != std::string::npos) {
            EXPECT_GE(start.size() - escape, 3u);
        }
        // A leading dot is still escaped when the name is shortened, so no file starts with '.'.
        EXPECT_NE(file[0], '.');
        files.insert(file);
    }
    // Six distinct names must give six distinct files, including fits+"a" and fits+"b", which
    // share their first NAME_MAX-7 bytes.
    EXPECT_EQ(files.size(), std::size(names));

    // Its rules are kept and come back like any other location's.
    const std::string longName(400, 'a');
    setLocations({longName, "Office"}, longName);
    change = std::make_unique<LocationChange>(control, settings, locationLock, *provider,
                                              LocationChangeHooks{}, std::nullopt);
    add(rule(RULE_TCP | RULE_IN, 22));
    switchTo({longName, "Office"}, "Office");
    EXPECT_EQ(folder(), (std::vector<std::string>{locationFileName(longName)}));
    control.emptyTables();
    switchTo({longName, "Office"}, longName);
    EXPECT_EQ(rules(SEL_TCP_IN).size(), 1u);
    EXPECT_EQ(change->getCurrentLocation(), longName);
}

TEST_F(LocationTest, BadFilesLoadWhatIsSoundAndFilteringComesBack) {
    auto file = [&](const std::string& body) {
        root.writeFile(std::string(paths::kLocationsDir) + "/Office.brsloc",
                       "<?xml version=\"1.0\"?><plist version=\"1.0\">" + body + "</plist>");
    };
    // The valid rule is base64-encoded, the form that a plist <data> element holds.
    auto bytes = encodeRecord(rule(RULE_TCP | RULE_IN, 22));
    std::string good = QByteArray(reinterpret_cast<const char*>(bytes.data()), bytes.size()).toBase64().toStdString();
    add(rule(RULE_TCP | RULE_IN, 9999));
    control.setPolicy(SEL_FIREWALL_OFF, 1);  // the user had the firewall off

    // Wrong sizes and types are skipped and logged; the rest loads.
    file("<dict><key>ruleList</key><array><data>AAAA</data><string>x</string><data>" + good +
         "</data></array><key>tcpoutPolicy</key><string>deny</string>"
         "<key>udpinPolicy</key><integer>4</integer></dict>");
    // Switching to Office loads the hand-written file. The data element of the wrong size, the
    // string in the rule list and the string policy are skipped. The integer policy for UDP input
    // is applied as given.
    switchTo({"Home", "Office"}, "Office");
    // Only port 22 is left, so the 9999 rule loaded before the switch was replaced by the file's
    // sound rule.
    ASSERT_EQ(rules(SEL_TCP_IN).size(), 1u);
    EXPECT_EQ(rules(SEL_TCP_IN)[0].dst_port.low, 22);
    EXPECT_EQ(control.getPolicy(SEL_UDP_IN), 4);
    EXPECT_TRUE(syslog.waitForText("BRSDaemon: Problem loading rule"));
    EXPECT_TRUE(syslog.waitForText("BRSDaemon: Problem loading policy tcpoutPolicy"));
    EXPECT_EQ(control.getPolicy(SEL_FIREWALL_OFF), 1);

    // A file that is not a dictionary changes nothing in the driver.
    control.setPolicy(SEL_FIREWALL_OFF, 0);
    // The root is an array, not a dictionary. The port 22 rule and the firewall-off value of 0
    // must both survive the switch unchanged.
    root.writeFile(std::string(paths::kLocationsDir) + "/Home.brsloc",
                   "<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>");
    switchTo({"Home", "Office"}, "Home");
    EXPECT_EQ(rules(SEL_TCP_IN).size(), 1u);
    EXPECT_EQ(control.getPolicy(SEL_FIREWALL_OFF), 0);
}

// The update hook throws a channel exception. Its name and message are logged, and the location
// still changes.
TEST_F(LocationTest, AnUnreachablePaneIsLoggedAndTheSwitchCompletes) {
    paneRunning = true;
    // The hooks replace the fixture's, so pane updates here go to the throwing lambda instead of
    // paneUpdates.
    change = std::make_unique<LocationChange>(
        control, settings, locationLock, *provider,
        LocationChangeHooks{[] { return true; },
                            [] { throw HVChannelException("com.halvorn.Error.InvalidConnection", "gone"); }},
        std::nullopt);
    switchTo({"Home", "Office"}, "Office");
    EXPECT_TRUE(syslog.waitForText("BRSDaemon: Exception com.halvorn.Error.InvalidConnection occurred: gone"));
    EXPECT_EQ(change->getCurrentLocation(), "Office");
}

TEST_F(LocationTest, TenThousandRulesSwitchWithFilteringRestored) {
    // Using i + 1 gives ports 1 to 10000, which fit in uint16_t and let the ends of the list be
    // checked by value.
    for (int i = 0; i < 10000; ++i) add(rule(RULE_TCP | RULE_IN, static_cast<uint16_t>(i + 1)));
    switchTo({"Home", "Office"}, "Office");
    control.emptyTables();
    switchTo({"Home", "Office"}, "Home");
    std::vector<rule_entry> loaded = rules(SEL_TCP_IN);
    // All 10000 rules come back in order, checked at both ends, and filtering is left on
    // afterwards.
    ASSERT_EQ(loaded.size(), 10000u);
    EXPECT_EQ(loaded.front().dst_port.low, 1);
    EXPECT_EQ(loaded.back().dst_port.low, 10000);
    EXPECT_EQ(control.getPolicy(SEL_FIREWALL_OFF), 0);
}

}  // namespace
}  // namespace brs::daemon
