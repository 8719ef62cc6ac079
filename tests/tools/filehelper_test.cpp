// brsfilehelper on a staged root: the command line, the moves into its
// temporary folder, the boot hook, the menu entry, the users' files.
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>

#include "filehelper_fixture.h"
#include "tempfolder.h"

namespace brs::filehelper::test {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

// The command line, as a table: what runs, the status, what is logged, and
// whether the basic and the full removal happened.
struct DispatchCase {
    // Used by the name generator below as the test's name, so each row needs a distinct title made
    // of letters only.
    const char* title;
    // Appended after --root and the root's path by run(), in this order.
    std::vector<std::string> options;
    // Expected exit status; in this table 1 goes with a missing or unknown option or a failed
    // edit.
    int status;
    std::string logged;  // a message that must be logged ("" for none in particular)
    bool basicDone;      // the support folder was moved aside
    bool fullDone;       // the logs were moved aside
};

// gtest builds a new fixture for every row, so each row stages its own installed system.
class Dispatch : public FileHelperRoot, public ::testing::WithParamInterface<DispatchCase> {};

TEST_P(Dispatch, CarriesOutOptionsInOrderAndStopsAtTheFirstError) {
    const DispatchCase& c = GetParam();
    stageInstalledSystem();
    auto result = run(c.options);
    EXPECT_EQ(result.status, c.status) << result.output;
    auto texts = loggedTexts();
    if (!c.logged.empty()) {
        EXPECT_THAT(texts, Contains(c.logged));
    }
    // The daemon program sitting in BriselX1 under the temporary folder and gone from its place
    // marks the basic removal; the firewall log's move marks the full one.
    EXPECT_EQ(exists(kTemp + "/BriselX1/BRSDaemon"), c.basicDone);
    EXPECT_EQ(!exists(paths::kDaemonWorker), c.basicDone);
    EXPECT_EQ(exists(kTemp + "/brsfirewall.log"), c.fullDone);
    EXPECT_EQ(exists(paths::kFirewallLog), !c.fullDone);
}

// The rows show the order: in UnknownStopsBeforeTheRest, -basicremove has already run when -bogus
// stops the tool, so basicDone is true while -fullremove never runs; FullRemoval shows that a full
// removal also does the basic one.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, Dispatch,
    ::testing::Values(
        DispatchCase{"NoOption", {}, 1, "brsfilehelper: Not enough args", false, false},
        DispatchCase{"UnknownStopsBeforeTheRest",
                     {"-basicremove", "-bogus", "-fullremove"},
                     1,
                     "brsfilehelper: Unknown arg",
                     true,
                     false},
        DispatchCase{
            "PrefixIsNotAnOption", {"-removeolder"}, 1, "brsfilehelper: Unknown arg", false, false},
        DispatchCase{"CaseMatters", {"-FULLREMOVE"}, 1, "brsfilehelper: Unknown arg", false, false},
        DispatchCase{"FullRemoval", {"-quitalerter", "-fullremove"}, 0, "", true, true},
        DispatchCase{"CachesSaySo",
                     {"-updatecaches"},
                     0,
                     "brsfilehelper: No kernel extension caches to rebuild",
                     false,
                     false},
        // No start-up script and no units to enable: the boot hook fails and
        // the removal after it is not carried out.
        DispatchCase{"FailedBootHookStops",
                     {"-addrc", "-fullremove"},
                     1,
                     "brsfilehelper: Failed to edit rc file",
                     false,
                     false},
        // No applications menu folder to list the pane in.
        DispatchCase{"FailedMenuEntryStops",
                     {"-modsyspref", "-basicremove"},
                     1,
                     "brsfilehelper: Failed to edit sys prefs",
                     false,
                     false}),
    [](const auto& info) { return std::string(info.param.title); });

// Help or version is answered, with exit 0, before -fullremove is reached, so the daemon stays and
// not even the temporary folder is created.
TEST_F(FileHelperRoot, AnswersHelpAndVersionWithoutDoingAnything) {
    stageInstalledSystem();
    for (const char* option : {"--help", "--version"}) {
        auto result = brs::test::runProgram(BRSFILEHELPER_PATH,
                                            {"--root", root.path(), option, "-fullremove"});
        EXPECT_EQ(result.status, 0) << option;
        EXPECT_THAT(result.output, HasSubstr("brsfilehelper")) << option;
    }
    EXPECT_TRUE(exists(paths::kDaemonWorker));
    EXPECT_FALSE(exists(kTemp));
}

// Installed, the tool runs as root for its caller: it works on the system
// it lies in, whatever root the caller's environment or arguments name.
TEST_F(FileHelperRoot, AnInstalledToolTakesItsRootFromWhereItLies) {
    stageInstalledSystem();
    // The built program is copied to its installed place inside the staged root.
    const std::string installed = root.real(paths::kFileHelperProgram);
    fs::create_directories(fs::path(installed).parent_path());
    fs::copy_file(BRSFILEHELPER_PATH, installed, fs::copy_options::overwrite_existing);
    brs::test::TempRoot decoy;
    decoy.writeFile(paths::kDaemonWorker, "decoy");
    // Both the --root option and the root variable in the environment name the decoy; neither is
    // taken.
    auto result = brs::test::runProgram(installed, {"--root", decoy.path(), "-basicremove"}, {},
                                        {{paths::kRootVariable, decoy.path()}});
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_FALSE(exists(paths::kDaemonWorker));
    EXPECT_TRUE(exists(kTemp + "/BriselX1/BRSDaemon"));
    // The decoy's daemon file keeps its contents, so nothing was moved out of it.
    EXPECT_EQ(decoy.readFile(paths::kDaemonWorker), "decoy");
}

TEST_F(FileHelperRoot, RemovingTwiceFindsNothingTheSecondTimeAndReplacesEarlierItems) {
    stageInstalledSystem();
    // A file from an earlier run waits in the destination; the removal replaces the whole BriselX1
    // folder, so the file is gone afterwards.
    root.writeFile(kTemp + "/BriselX1/left-by-an-earlier-run", "old");
    ASSERT_EQ(run({"-fullremove"}).status, 0);
    EXPECT_FALSE(exists(kTemp + "/BriselX1/left-by-an-earlier-run"));
    EXPECT_EQ(root.readFile(kTemp + "/BriselX1/BRSDaemon"), "daemon");
    // The pane lies in the support folder and goes with it.
    for (std::string moved : {"BriselX1/BRSPrefs.prefPane/Contents/MacOS/BRSPrefs", "brsapplog.log",
                              "BRSExportLogs/2026-12-01.txt.gz", "BRSDriver.db/tables.db",
                              "brsfirewall.log.flush", "brsapplog.log.flush"}) {
        EXPECT_TRUE(exists(kTemp + "/" + moved)) << moved;
    }
    // The flushed logs are moved, not copied: nothing remains beside the logs.
    for (std::string_view log : {paths::kFirewallLog, paths::kAppLog}) {
        EXPECT_FALSE(exists(std::string(log) + ".flush")) << log;
    }
    // The daemon's settings stay where they are.
    EXPECT_TRUE(exists(paths::kDaemonSettings));

    // The second run has nothing left to move; it still exits 0, keeps the first run's copy and
    // logs no move failure.
    auto second = run({"-fullremove"});
    EXPECT_EQ(second.status, 0) << second.output;
    EXPECT_EQ(root.readFile(kTemp + "/BriselX1/BRSDaemon"), "daemon");
    EXPECT_THAT(loggedTexts(), Not(Contains(HasSubstr("failed to move"))));

    // The temporary folder is private to the effective user: mode 0700 and owned by the euid
    // running the tests.
    struct stat st {};
    ASSERT_EQ(lstat(root.real(kTemp).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, geteuid());
}

// A move across file systems whose removal of the source fails part way
// keeps the copy: what the source lost is in the temporary folder.
TEST_F(FileHelperRoot, AMoveAcrossFileSystemsKeepsTheCopyWhenTheSourceGoesOnlyInPart) {
    root.writeFile("/opt/item/a", "first");
    root.writeFile("/opt/item/b", "second");
    // Sets the process-wide root so that TempFolder::open works under the staged root.
    paths::setRoot(root.path());
    std::optional<TempFolder> temp = TempFolder::open();
    ASSERT_TRUE(temp);
    // The removal handed to the move deletes a and then reports EBUSY, leaving the source half
    // removed.
    auto partly = [](const std::string& path, std::error_code& error) {
        std::filesystem::remove(path + "/a");
        error = std::make_error_code(std::errc::device_or_resource_busy);
    };
    // The move reports failure and leaves EBUSY in errno; even so, the copy in the temporary
    // folder keeps both a and b, while the source keeps only b.
    EXPECT_FALSE(temp->moveAcrossFileSystems(root.real("/opt/item"), "item", partly));
    EXPECT_EQ(errno, EBUSY);
    // Clears the process-wide root set above; the checks below go through the fixture's root.
    paths::setRoot("");
    EXPECT_EQ(root.readFile(kTemp + "/item/a"), "first");
    EXPECT_EQ(root.readFile(kTemp + "/item/b"), "second");
    EXPECT_FALSE(exists("/opt/item/a"));
    EXPECT_TRUE(exists("/opt/item/b"));
}

// A temporary folder someone else prepared is never used: nothing is moved
// into it or through it.
TEST_F(FileHelperRoot, RefusesATemporaryFolderThatIsALinkOrAnotherUsers) {
    stageInstalledSystem();
    std::string elsewhere = root.real("/elsewhere");
    fs::create_directories(elsewhere);
    fs::create_directories(fs::path(root.real(kTemp)).parent_path());
    // The temporary folder is a link to another folder; the tool must neither use the link nor
    // move anything into the folder it names.
    fs::create_directory_symlink(elsewhere, root.real(kTemp));
    // A refused folder isn't fatal to -basicremove: the status is still 0 while the failed move is
    // logged.
    EXPECT_EQ(run({"-basicremove"}).status, 0);
    EXPECT_TRUE(exists(paths::kDaemonWorker));
    EXPECT_TRUE(fs::is_empty(elsewhere));
    auto texts = loggedTexts();
    EXPECT_THAT(texts, Contains(HasSubstr("Refusing the temporary folder")));
    EXPECT_THAT(texts, Contains("brsfilehelper: failed to move app support to tmp"));

    // Second case: a real folder, but owned by alice instead of the effective user, is refused
    // too.
    fs::remove(root.real(kTemp));
    fs::create_directory(root.real(kTemp));
    ASSERT_EQ(chown(root.real(kTemp).c_str(), users::test::kAliceUid, 0), 0);
    EXPECT_EQ(run({"-basicremove"}).status, 0);
    EXPECT_TRUE(exists(paths::kDaemonWorker));
}

// The start-up script's hook, as a table of scripts before and after.
struct RcCase {
    const char* title;
    std::string before;
    bool succeeds;
    std::string after;
};

// The text the hook adds; it starts with a newline, so inserted after a line's end it leaves one
// blank line, and appended to a marker with no final newline it ends that line.
const std::string kHook =
    "\n\tif [ -e /private/etc/brsstartup ]; then\n\t\t/private/etc/brsstartup\n\tfi\n";

class BootHook : public FileHelperRoot, public ::testing::WithParamInterface<RcCase> {};

TEST_P(BootHook, IsInsertedOnceAfterTheMarkerLine) {
    const RcCase& c = GetParam();
    const std::string rc = "/private/etc/rc";
    root.writeFile(rc, c.before);
    // The script gets mode 0751 and group staff first, so the checks below show that an edit keeps
    // both and that a failed one changes neither contents nor mode.
    ASSERT_EQ(chmod(root.real(rc).c_str(), 0751), 0);
    ASSERT_EQ(chown(root.real(rc).c_str(), 0, users::test::kStaffGid), 0);
    // Failure is exit 1, and the script is then left byte for byte as it was.
    EXPECT_EQ(run({"-addrc"}).status, c.succeeds ? 0 : 1);
    EXPECT_EQ(root.readFile(rc), c.after);
    struct stat st {};
    ASSERT_EQ(stat(root.real(rc).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0751u);
    EXPECT_EQ(st.st_gid, users::test::kStaffGid);
    if (!c.succeeds) return;

    // A second run finds the hook and writes nothing.
    ino_t inode = st.st_ino;
    EXPECT_EQ(run({"-addrc"}).status, 0);
    ASSERT_EQ(stat(root.real(rc).c_str(), &st), 0);
    // An unchanged inode shows the file wasn't replaced by a rewrite.
    EXPECT_EQ(st.st_ino, inode);
}

// The marker is the quoted text Configuring kernel extensions; the hook goes right after the line
// holding it, whatever else is on that line; an existing hook is kept as is; an unquoted or
// missing marker makes the edit fail.
INSTANTIATE_TEST_SUITE_P(
    StartupScript, BootHook,
    ::testing::Values(
        RcCase{"MarkerLine", "#!/bin/sh\nConsoleMessage \"Configuring kernel extensions\"\nkextd\n",
               true,
               "#!/bin/sh\nConsoleMessage \"Configuring kernel extensions\"\n" + kHook + "kextd\n"},
        RcCase{"MarkerAtTheVeryEnd", "ConsoleMessage \"Configuring kernel extensions\"", true,
               "ConsoleMessage \"Configuring kernel extensions\"" + kHook},
        RcCase{"AlreadyHooked", "x \"Configuring kernel extensions\"\n" + kHook + "y\n", true,
               "x \"Configuring kernel extensions\"\n" + kHook + "y\n"},
        RcCase{"NoMarker", "#!/bin/sh\nkextd\n", false, "#!/bin/sh\nkextd\n"},
        RcCase{"UnquotedMarker", "Configuring kernel extensions\n", false,
               "Configuring kernel extensions\n"}),
    [](const auto& info) { return std::string(info.param.title); });

TEST_F(FileHelperRoot, FullRemovalTakesTheHookOutLeavingOneEmptyLine) {
    const std::string rc = "/private/etc/rc";
    // Adding turns the two lines into marker, hook, b; removing takes the hook's lines out but
    // leaves one empty line between the marker and b.
    root.writeFile(rc, "a \"Configuring kernel extensions\"\nb\n");
    ASSERT_EQ(run({"-addrc"}).status, 0);
    ASSERT_EQ(run({"-fullremove"}).status, 0);
    EXPECT_EQ(root.readFile(rc), "a \"Configuring kernel extensions\"\n\nb\n");
}

TEST_F(FileHelperRoot, WithoutAStartupScriptTheBootHookIsTheSystemdUnits) {
    // With no /private/etc/rc, -addrc enables the two staged units through their multi-user.target
    // wants links, and the full removal deletes those links.
    stageBootUnits();
    ASSERT_EQ(run({"-addrc"}).status, 0);
    EXPECT_TRUE(exists(wantsLink("BRSDriver.service")));
    EXPECT_TRUE(exists(wantsLink("BRSDaemon.service")));
    ASSERT_EQ(run({"-fullremove"}).status, 0);
    EXPECT_FALSE(exists(wantsLink("BRSDriver.service")));
    EXPECT_FALSE(exists(wantsLink("BRSDaemon.service")));
}

TEST_F(FileHelperRoot, OldSyslogLinesGoAndOtherConfigurationsStayAsTheyAre) {
    const std::string conf = "/etc/syslog.conf";
    // The !ipfw line and the ipfw.log line after it become one empty line; the console and mail
    // lines stay.
    root.writeFile(conf, "*.err\t/dev/console\n!ipfw\n*.*\t\t/var/log/ipfw/ipfw.log\nmail.*\tx\n");
    root.writeFile("/var/log/ipfw/ipfw.log", "old");
    ASSERT_EQ(run({"-removeold"}).status, 0);
    EXPECT_EQ(root.readFile(conf), "*.err\t/dev/console\n\nmail.*\tx\n");
    // The old ipfw log folder is moved into the temporary folder, not deleted.
    EXPECT_TRUE(exists(kTemp + "/ipfw/ipfw.log"));
    EXPECT_FALSE(exists("/var/log/ipfw"));

    // The second run finds no old lines; the same inode shows the configuration was left alone.
    struct stat before {};
    ASSERT_EQ(stat(root.real(conf).c_str(), &before), 0);
    ASSERT_EQ(run({"-removeold"}).status, 0);
    struct stat after {};
    ASSERT_EQ(stat(root.real(conf).c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);  // not rewritten
}

// An installation of the older layout: its settings, tables and logs are
// carried to their places, its programs moved aside, its folders gone.
TEST_F(FileHelperRoot, TheOlderLayoutIsCarriedAndItsProgramsMovedAside) {
    // Settings, locations, tables and the firewall log are carried to the current paths; the older
    // daemon and pane go into the temporary folder with an .older suffix beside their names.
    root.writeFile("/Library/Preferences/BriselX/com.halvorn.BRSDaemon.plist", "settings");
    root.writeFile("/Library/Preferences/BriselX/Locations/Office.brsloc", "office");
    root.writeFile("/var/db/BRSDriver/tables.db", "tables");
    root.writeFile("/var/log/brsfirewall.log", "firewall log");
    root.writeFile("/Library/Application Support/BriselX/BRSDaemon", "older daemon");
    root.writeFile("/Library/PreferencePanes/BRSPrefs.prefPane/Contents/MacOS/BRSPrefs", "older pane");
    ASSERT_EQ(run({"-removeold"}).status, 0);
    EXPECT_EQ(root.readFile(paths::kDaemonSettings), "settings");
    EXPECT_EQ(root.readFile(std::string(paths::kLocationsDir) + "/Office.brsloc"), "office");
    EXPECT_EQ(root.readFile(std::string(paths::kDriverDbDir) + "/tables.db"), "tables");
    EXPECT_EQ(root.readFile(paths::kFirewallLog), "firewall log");
    EXPECT_EQ(root.readFile(kTemp + "/BriselX1.older/BRSDaemon"), "older daemon");
    EXPECT_EQ(root.readFile(kTemp + "/BRSPrefs.prefPane.older/Contents/MacOS/BRSPrefs"), "older pane");
    // Once emptied, /Library and /var/db themselves are removed, not just their contents.
    EXPECT_FALSE(exists("/Library"));
    EXPECT_FALSE(exists("/var/db"));
}

TEST_F(FileHelperRoot, OldApplicationsAreDeletedByTheirWholeName) {
    // Only exact names directly in /Applications or /Applications/Utilities go; a name with a
    // prefix, one nested in another bundle and one reached through the Linked symbolic link are
    // kept.
    for (std::string app :
         {"/Applications/Brisel X.app/Contents/x",
          "/Applications/Utilities/Brisel X Repair Kit.app/x",
          "/Applications/Brisel X Switcher.dock", "/Applications/My Brisel X.app/keep",
          "/Applications/Other.app/Contents/Brisel X.app/keep", "/outside/Brisel X.app/keep"}) {
        root.writeFile(app, "x");
    }
    fs::create_directory_symlink(root.real("/outside"), root.real("/Applications/Linked"));
    // The old start-up item folder is removed as a whole.
    root.writeFile("/Library/StartupItems/Firewall/firewall.conf", "old");
    ASSERT_EQ(run({"-removeold"}).status, 0);
    EXPECT_FALSE(exists("/Applications/Brisel X.app"));
    EXPECT_FALSE(exists("/Applications/Utilities/Brisel X Repair Kit.app"));
    EXPECT_FALSE(exists("/Applications/Brisel X Switcher.dock"));
    EXPECT_TRUE(exists("/Applications/My Brisel X.app/keep"));
    EXPECT_TRUE(exists("/Applications/Other.app/Contents/Brisel X.app/keep"));
    EXPECT_TRUE(exists("/outside/Brisel X.app/keep"));
    EXPECT_FALSE(exists("/Library/StartupItems/Firewall"));
}

TEST_F(FileHelperRoot, ThePaneIsListedInTheApplicationsMenuOnce) {
    const std::string entry = "/usr/share/applications/com.halvorn.preference.BRSPrefs.desktop";
    // The applications folder must exist beforehand; without it the edit fails, as
    // FailedMenuEntryStops shows.
    fs::create_directories(root.real("/usr/share/applications"));
    ASSERT_EQ(run({"-modsyspref"}).status, 0);
    std::string text = root.readFile(entry);
    // Exec runs the pane's program at its path under the root and passes the same root with
    // --root, both in double quotes.
    EXPECT_THAT(text, HasSubstr("Exec=\"" + root.real(paths::kPrefPane) +
                                "/Contents/MacOS/BRSPrefs\" --root \"" + root.path() + "\"\n"));
    struct stat first {};
    ASSERT_EQ(stat(root.real(entry).c_str(), &first), 0);
    EXPECT_EQ(first.st_mode & 0777, 0644u);
    // The second run leaves the entry's inode unchanged, so an existing entry isn't rewritten; the
    // full removal then deletes it.
    ASSERT_EQ(run({"-modsyspref"}).status, 0);
    struct stat second {};
    ASSERT_EQ(stat(root.real(entry).c_str(), &second), 0);
    EXPECT_EQ(second.st_ino, first.st_ino);
    ASSERT_EQ(run({"-fullremove"}).status, 0);
    EXPECT_FALSE(exists(entry));
}

// Only the alert applications of this root are asked to quit: others on
// the machine belong to other systems, and a process that only has the
// name, even inside the root, is not one.
TEST_F(FileHelperRoot, QuitsTheRootsRunningAlertApplications) {
    brs::test::TempRoot other;
    paths::setRoot(root.path());  // the second root took over the process's root
    // Three copies of sleep: one at the root's alerter program path, one in another root, and one
    // with the same file name elsewhere inside this root.
    std::string inside =
        root.real(std::string(paths::kAlerterBundle) + "/Contents/MacOS/BRSAlerter");
    std::string outside = other.real("/BRSAlerter");
    std::string namesake = root.real("/tmp/BRSAlerter");
    for (const std::string& program : {inside, outside, namesake}) {
        fs::create_directories(fs::path(program).parent_path());
        fs::copy_file("/bin/sleep", program);
        // owner_all makes each copy executable.
        fs::permissions(program, fs::perms::owner_all);
    }
    brs::test::ChildProcess mine(inside, {"60"});
    brs::test::ChildProcess theirs(outside, {"60"});
    brs::test::ChildProcess impostor(namesake, {"60"});
    // The tool runs only once all three processes are up, so a process left running can't be one
    // that hadn't started yet.
    ASSERT_TRUE(brs::test::waitFor(
        [&] { return mine.running() && theirs.running() && impostor.running(); }));
    EXPECT_EQ(run({"-quitalerter"}).status, 0);
    // Only the root's own alerter is ended, by SIGTERM, within ten seconds; the other two keep
    // running.
    auto status = mine.wait(std::chrono::seconds(10));
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM);
    EXPECT_TRUE(theirs.running());
    EXPECT_TRUE(impostor.running());
}

}  // namespace
}  // namespace brs::filehelper::test
