// Archive lines, archive files and the flush schedule.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <zlib.h>

#include <QCoreApplication>
#include <QString>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "log.h"
#include "log_listener.h"
#include "logexport.h"
#include "logflush.h"
#include "paths.h"
#include "plistfile.h"
#include "records/codes.h"
#include "settings.h"
#include "settingskeys.h"
#include "temp_root.h"

namespace brs::daemon {
namespace {

namespace fs = std::filesystem;

// Every record date and every export or flush time below derives from this one instant, so
// expected date strings, archive names and schedule dates (kNow plus whole days of 86400 seconds)
// all follow from it.
constexpr std::time_t kNow = 1079388721;  // 15 March 2004, 22:12:01 UTC

// tzset must follow setenv so the C library rereads TZ; each test calls this before composing
// lines, so expected times hold whatever zone the host uses.
void useUtc() {
    setenv("TZ", "UTC", 1);
    tzset();
}

// Dated kNow on unit 0 with interface "en": the expected lines print the unit after the name,
// giving "en0". Addresses are host-order integers, so 0x0A000102 prints as 10.0.1.2.
packet_log_record packet(int32_t flags, uint32_t src, uint16_t sport, uint32_t dst,
                         uint16_t dport) {
    packet_log_record r;
    r.flags = flags;
    r.unit = 0;
    r.src_addr = src;
    r.src_port = sport;
    r.dst_addr = dst;
    r.dst_port = dport;
    r.date = static_cast<int32_t>(kNow);
    r.interface_name.set("en");
    return r;
}

// Dated kNow; the expected lines print only the last path component of app_path, so
// "/Applications/Safari.app" reads as "Safari" and "/usr/bin/curl" as "curl".
app_log_record app(int32_t flags, uint32_t uid, const char* path, uint32_t remote) {
    app_log_record r;
    r.flags = flags;
    r.uid = uid;
    r.date = static_cast<int32_t>(kNow);
    r.remote_addr = remote;
    r.app_path.set(path);
    return r;
}

// A two-digit year and a 12-hour clock with no translator (nullptr), so English words pass
// unchanged; kNow renders as "03/15/04 10:12:01 PM".
LogLineComposer twelveHourComposer() {
    return LogLineComposer(LogDateFormats::from("%m/%d/%y", "%I:%M:%S %p"), nullptr);
}

// Only the kind and outcome flags change between cases: EVT_STEALTH adds "(stealth)" after
// "denied", and ICMP drops the ports from the addresses and writes "type 8" instead, 8 being the
// value given for both ports.
TEST(LogLines, FirewallRecordsReadAsTheirKindSaysIt) {
    useUtc();
    LogLineComposer composer = twelveHourComposer();
    struct Case {
        packet_log_record record;
        const char* line;
    } cases[] = {
        {packet(EVT_LOG | EVT_ALLOWED | EVT_TCP, 0x0A000102, 631, 0x0A000105, 80),
         "03/15/04 10:12:01 PM allowed TCP 10.0.1.2:631 to 10.0.1.5:80 via en0\n"},
        {packet(EVT_LOG | EVT_DENIED | EVT_UDP, 0xC0A80001, 53, 0xC0A80002, 5353),
         "03/15/04 10:12:01 PM denied UDP 192.168.0.1:53 to 192.168.0.2:5353 via en0\n"},
        {packet(EVT_LOG | EVT_DENIED | EVT_STEALTH | EVT_TCP, 0x01020304, 4000, 0x05060708, 22),
         "03/15/04 10:12:01 PM denied(stealth) TCP 1.2.3.4:4000 to 5.6.7.8:22 via en0\n"},
        {packet(EVT_LOG | EVT_DENIED | EVT_ICMP, 0x0A000001, 8, 0x0A000002, 8),
         "03/15/04 10:12:01 PM denied ICMP 10.0.0.1 to 10.0.0.2 type 8 via en0\n"},
    };
    // Each case compares the whole line, trailing newline included.
    for (const Case& c : cases) EXPECT_EQ(composer.firewallLine(c.record), c.line);
}

// EVT_OUTBOUND gives "accessing IP" with the remote address; without it the line says "accessed by
// IP". Remote 0x11223344 prints as 17.34.51.68.
TEST(LogLines, ApplicationRecordsNameTheProgramAndItsUser) {
    useUtc();
    LogLineComposer composer = twelveHourComposer();
    users::AccountTable accounts;
    // Only uid 501 gets a name, so the second call with uid 777 goes through the numeric path.
    accounts.nameOfUid[501] = "alice";
    EXPECT_EQ(composer.appLine(app(EVT_APP | EVT_ALLOWED | EVT_OUTBOUND, 501,
                                   "/Applications/Safari.app", 0x11223344),
                               accounts),
              "03/15/04 10:12:01 PM Safari allowed under user alice accessing IP 17.34.51.68\n");
    // An id without an account is written as its number.
    EXPECT_EQ(composer.appLine(app(EVT_APP | EVT_DENIED, 777, "/usr/bin/curl", 0x7F000001), accounts),
              "03/15/04 10:12:01 PM curl denied under user 777 accessed by IP 127.0.0.1\n");
}

// The translator receives English format fragments and returns a replacement; fragments it does
// not know come back unchanged, which is why "to" and "via" stay English in the expected line.
TEST(LogLines, LocalisedWordsReplaceTheEnglishKeys) {
    useUtc();
    LogLineComposer composer(LogDateFormats::from("%d.%m.%Y", "%H:%M"),
                             [](const char* english) -> std::string {
                                 if (std::string(english) == " %@ type %d") return " %@ Typ %d";
                                 if (std::string(english) == " denied ") return " abgelehnt ";
                                 return english;
                             });
    // The ports are 3, so the translated fragment yields "Typ 3"; the date uses day.month.year and
    // a 24-hour clock without seconds.
    EXPECT_EQ(composer.firewallLine(packet(EVT_DENIED | EVT_ICMP, 0x0A000001, 3, 0x0A000002, 3)),
              "15.03.2004 22:12 abgelehnt ICMP 10.0.0.1 to 10.0.0.2 Typ 3 via en0\n");
}

// Reads a gzip archive of UTF-16 big-endian text back as UTF-8 lines.
struct Archive {
    // True when the first two bytes are FE FF, the UTF-16 big-endian byte-order mark.
    bool bomFirst = false;
    std::vector<std::string> lines;
};

// Returns nullopt only when gzopen fails. Decoding always starts at byte 2, skipping the mark
// whether or not it is there; an odd trailing byte is dropped by the i + 1 bound, and
// SkipEmptyParts keeps the final newline from adding an empty line.
std::optional<Archive> readArchive(const std::string& realPath) {
    gzFile f = gzopen(realPath.c_str(), "rb");
    if (f == nullptr) return std::nullopt;
    std::string bytes;
    char buffer[4096];
    int n;
    while ((n = gzread(f, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<size_t>(n));
    gzclose(f);
    Archive a;
    a.bomFirst = bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0xFE &&
                 static_cast<uint8_t>(bytes[1]) == 0xFF;
    QString text;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
        text.append(QChar(static_cast<char16_t>((static_cast<uint8_t>(bytes[i]) << 8) |
                                                static_cast<uint8_t>(bytes[i + 1]))));
    for (const QString& line : text.split('\n', Qt::SkipEmptyParts)) a.lines.push_back(line.toStdString());
    return a;
}

template <typename Record>
void appendRecords(const std::string& realPath, const std::vector<Record>& records,
                   std::string_view trailing = {}) {
    // Opened in append mode, so repeated calls add to what is already in the log rather than
    // replacing it.
    std::ofstream out(realPath, std::ios::binary | std::ios::app);
    for (const Record& r : records) {
        auto bytes = encodeRecord(r);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // Raw bytes after the records; an empty view writes nothing.
    out.write(trailing.data(), static_cast<std::streamsize>(trailing.size()));
}

class LogExportTest : public ::testing::Test {
protected:
    // Each test starts from a fresh root: parent folders, a passwd line mapping uid 501 to alice
    // (the name in the application lines), and both logs present but empty.
    LogExportTest() {
        useUtc();
        root.makeParents(paths::kFirewallLog);
        root.makeParents(paths::kDaemonSettings);
        root.writeFile(paths::kPasswdFile, "alice:x:501:20::/Users/alice:/bin/sh\n");
        root.writeFile(paths::kFirewallLog, "");
        root.writeFile(paths::kAppLog, "");
    }
    // Real paths inside the temp root, where the exporter reads the logs.
    LogSources sources() const { return {root.real(paths::kFirewallLog), root.real(paths::kAppLog)}; }
    // These are system paths; the tests pass them through root.real before reading or stat.
    LogArchivePaths archives() const { return LogArchivePaths::forDate(kNow); }
    bool exists(std::string_view systemPath) const {
        struct stat st{};
        return stat(root.real(systemPath).c_str(), &st) == 0;
    }

    test::TempRoot root;
    // Declared after root so the socket path is resolved against a root that is already built; it
    // collects the daemon's syslog messages for waitForText.
    test::LogListener syslog{root.real(paths::kLogSocket)};
    LogExporter exporter{twelveHourComposer()};
};

// Archive names carry the export date as month-day-two-digit-year.
TEST_F(LogExportTest, ArchivesAreDatedAndHoldOneLinePerWholeRecord) {
    const std::string folder(paths::kLogArchiveDir);
    EXPECT_EQ(archives().firewall, folder + "/Firewall Log 03-15-04.txt.gz");
    EXPECT_EQ(archives().application, folder + "/Application Log 03-15-04.txt.gz");
    appendRecords(sources().firewallLog,
                  std::vector{packet(EVT_ALLOWED | EVT_TCP, 0x0A000102, 631, 0x0A000105, 80),
                              packet(EVT_DENIED | EVT_UDP, 0x0A000102, 53, 0x0A000105, 53)},
                  std::string(20, 'x'));  // a partial record at the end
    appendRecords(sources().appLog, std::vector{app(EVT_ALLOWED | EVT_OUTBOUND, 501, "/usr/bin/curl",
                                                    0x7F000001)});

    // Records without EVT_LOG are still exported.
    ASSERT_TRUE(exporter.exportLogs(sources(), kNow));
    auto firewall = readArchive(root.real(archives().firewall));
    ASSERT_TRUE(firewall);
    EXPECT_TRUE(firewall->bomFirst);
    EXPECT_EQ(firewall->lines,
              (std::vector<std::string>{
                  "03/15/04 10:12:01 PM allowed TCP 10.0.1.2:631 to 10.0.1.5:80 via en0",
                  "03/15/04 10:12:01 PM denied UDP 10.0.1.2:53 to 10.0.1.5:53 via en0"}));
    auto application = readArchive(root.real(archives().application));
    ASSERT_TRUE(application);
    EXPECT_EQ(application->lines, (std::vector<std::string>{
                                      "03/15/04 10:12:01 PM curl allowed under user alice "
                                      "accessing IP 127.0.0.1"}));
    struct stat st{};
    ASSERT_EQ(stat(root.real(archives().firewall).c_str(), &st), 0);
    // Masking with 07777 drops the file-type bits, leaving only the permission bits to compare.
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    ASSERT_EQ(stat(root.real(paths::kLogArchiveDir).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
}

TEST_F(LogExportTest, AnEmptyLogLeavesNoArchiveOfItsOwn) {
    // Two passes, one for each log left empty; each pass rewrites both logs and plants text in
    // both archives first, so a missing archive shows that the export removed it rather than never
    // having made it.
    for (bool firewallHasRecords : {false, true}) {
        // firewallHasRecords true means the application log is the empty one.
        SCOPED_TRACE(firewallHasRecords ? "empty application log" : "empty firewall log");
        root.writeFile(paths::kFirewallLog, "");
        root.writeFile(paths::kAppLog, "");
        root.makeParents(archives().firewall);
        root.writeFile(archives().firewall, "an earlier export of the same day");
        root.writeFile(archives().application, "an earlier export of the same day");
        if (firewallHasRecords)
            appendRecords(sources().firewallLog, std::vector{packet(EVT_TCP, 1, 2, 3, 4)});
        else
            appendRecords(sources().appLog, std::vector{app(EVT_DENIED, 501, "/bin/nc", 0x01010101)});
        ASSERT_TRUE(exporter.exportLogs(sources(), kNow));
        EXPECT_EQ(exists(archives().firewall), firewallHasRecords);
        EXPECT_EQ(exists(archives().application), !firewallHasRecords);
    }
}

TEST_F(LogExportTest, AMissingLogIsReportedAndTheArchivesStayEmpty) {
    // With the application log gone, export reports failure and logs an error, and the firewall
    // archive reads back empty even though its log had a record.
    unlink(sources().appLog.c_str());
    appendRecords(sources().firewallLog, std::vector{packet(EVT_TCP, 1, 2, 3, 4)});
    EXPECT_FALSE(exporter.exportLogs(sources(), kNow));
    EXPECT_TRUE(syslog.waitForText("BRSDaemon: error exporting logs"));
    EXPECT_EQ(root.readFile(archives().firewall), "");
}

TEST_F(LogExportTest, AnArchiveThatCannotBeWrittenWholeIsReported) {
    // Two thousand records, each given a different source address, so their lines differ.
    std::vector<packet_log_record> records(2000, packet(EVT_ALLOWED | EVT_TCP, 1, 2, 3, 4));
    for (size_t i = 0; i < records.size(); ++i) records[i].src_addr = static_cast<uint32_t>(i * 7919);
    appendRecords(sources().firewallLog, records);
    // Files may not grow past 1 KiB while the export runs (a full disk).
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of ending the test
    // process.
    signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 1024;
    // Only the soft limit drops to 1024 bytes; the saved limit is restored straight after the
    // export, before any checks, so the listener and later tests are not held to it.
    setrlimit(RLIMIT_FSIZE, &small);
    const bool exported = exporter.exportLogs(sources(), kNow);
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, SIG_DFL);
    EXPECT_FALSE(exported);
    // The message names the firewall archive by its system path.
    EXPECT_TRUE(syslog.waitForText("BRSDaemon: Could not write log archive " + archives().firewall));
}

TEST_F(LogExportTest, ABadRecordNeverStopsTheExport) {
    // All flag bits set, all-ones source address and port, zero destination.
    packet_log_record odd = packet(static_cast<int32_t>(0xFFFFFFFF), 0xFFFFFFFF, 65535, 0, 0);
    // The expected line shows the full 16 characters followed directly by unit 0.
    odd.interface_name.set("0123456789abcdef");  // the full width, no terminating zero
    appendRecords(sources().firewallLog, std::vector{odd});
    // Flags 0, the largest uid and an empty path still make exactly one application line.
    appendRecords(sources().appLog, std::vector{app(0, 4294967295u, "", 0)});
    ASSERT_TRUE(exporter.exportLogs(sources(), kNow));
    auto firewall = readArchive(root.real(archives().firewall));
    ASSERT_TRUE(firewall);
    ASSERT_EQ(firewall->lines.size(), 1u);
    EXPECT_TRUE(firewall->lines[0].ends_with("via 0123456789abcdef0")) << firewall->lines[0];
    auto application = readArchive(root.real(archives().application));
    ASSERT_TRUE(application);
    EXPECT_EQ(application->lines.size(), 1u);
}

// The schedule, with a clock the test moves.
class LogFlushTest : public LogExportTest {
protected:
    // Each hook reads the test's fields, so moving now, paneRunning or the pane callback changes
    // what a flusher sees; makeExporter gives flushes the same 12-hour format used above.
    LogFlushTest() {
        log.openLogs();
        hooks.now = [this] { return now.load(); };
        hooks.paneRunning = [this] { return paneRunning; };
        hooks.sendFlushLogsToPane = [this] { ++paneFlushes; };
        hooks.makeExporter = [] { return LogExporter(twelveHourComposer()); };
    }
    plistfile::NodePtr stored() const { return settings.load(); }

    // One QCoreApplication for the whole process, made on first call and never deleted. argc and
    // argv are static because QCoreApplication keeps references to them for its whole life.
    static QCoreApplication& qtApp() {
        static int argc = 1;
        static char name[] = "logflush";
        static char* argv[] = {name, nullptr};
        static auto* a = new QCoreApplication(argc, argv);
        return *a;
    }

    // Atomic so the clock hook reads it consistently; tests move it by plain assignment.
    std::atomic<std::time_t> now{kNow};
    bool paneRunning = false;
    int paneFlushes = 0;
    // The callback fails the test if opening a log fails.
    EventLog log{[] { FAIL() << "a log could not be opened"; }};
    SettingsFile settings;
    LogFlushHooks hooks;
};

// Each mode change sets the date from the current clock: mode 1 gives kNow + 86400, and after the
// clock moves an hour, mode 2 gives kNow + 3600 + 7 days. The date also goes into the stored
// settings.
TEST_F(LogFlushTest, ModeChangesMoveTheDateAndModeZeroRemovesIt) {
    qtApp();
    LogFlusher flusher(log, settings, hooks);
    flusher.setLogFlushMode(1);
    EXPECT_EQ(flusher.getLogFlushDate(), kNow + 86400);
    now = kNow + 3600;
    flusher.setLogFlushMode(2);
    EXPECT_EQ(flusher.getLogFlushDate(), kNow + 3600 + 7 * 86400);
    EXPECT_TRUE(flusher.flushPending());
    EXPECT_EQ(plistfile::dateValue(stored().get(), settings::kLogFlushDate), kNow + 3600 + 7 * 86400);

    // Mode 0 leaves no date, nothing pending, no date key in the stored settings, and a stored
    // mode of 0.
    flusher.setLogFlushMode(0);
    EXPECT_FALSE(flusher.getLogFlushDate());
    EXPECT_FALSE(flusher.flushPending());
    auto d = stored();
    EXPECT_EQ(plist_dict_get_item(d.get(), settings::kLogFlushDate), nullptr);
    EXPECT_EQ(plistfile::integerValue(d.get(), settings::kLogFlushMode), 0);
}

// Mode 3 puts the date at least 28 days ahead, yet the timer is armed for just under a day.
TEST_F(LogFlushTest, AMonthlyFlushWaitsADayAtATimeUntilItsDate) {
    qtApp();
    appendRecords(sources().firewallLog, std::vector{packet(EVT_TCP, 1, 2, 3, 4)});
    LogFlusher flusher(log, settings, hooks);
    flusher.setLogFlushMode(3);
    const int64_t date = *flusher.getLogFlushDate();
    EXPECT_GE(date - kNow, 28 * 86400);
    // A month in milliseconds does not fit the timer: it waits at most a day.
    ASSERT_TRUE(flusher.flushPending());
    // Above 86340 seconds, and at most 86401 because the existing comment's rounding adds up to
    // one second.
    EXPECT_GT(flusher.remainingWait(), std::chrono::seconds(86400 - 60));
    EXPECT_LE(flusher.remainingWait(), std::chrono::seconds(86401));  // whole seconds, rounded up

    // An hour before the date the flush only rearms: the date is unchanged, the one record of
    // kSize bytes stays in the log, and the wait drops to about an hour.
    now = date - 3600;  // a wake-up before the date only waits again
    flusher.flushIfDue();
    EXPECT_EQ(flusher.getLogFlushDate(), date);
    EXPECT_EQ(root.readFile(paths::kFirewallLog).size(), packet_log_record::kSize);
    EXPECT_LE(flusher.remainingWait(), std::chrono::seconds(3601));

    // At the date the log is emptied and a later date is set.
    now = date;
    flusher.flushIfDue();
    EXPECT_EQ(root.readFile(paths::kFirewallLog), "");
    EXPECT_GT(*flusher.getLogFlushDate(), date);
}

TEST_F(LogFlushTest, FlushWithoutExportEmptiesBothLogsAndWritesNoArchive) {
    qtApp();
    appendRecords(sources().firewallLog, std::vector{packet(EVT_TCP, 1, 2, 3, 4)});
    appendRecords(sources().appLog, std::vector{app(EVT_ALLOWED, 501, "/bin/nc", 1)});
    LogFlusher flusher(log, settings, hooks);
    // Mode 1, a date a minute past, export off.
    flusher.restore(1, kNow - 60, false);
    flusher.start();  // the date passed while the daemon was not running
    // start flushes at once: both logs are emptied, no archive folder is made, and the next date
    // counts a day from now (kNow + 86400), not from the missed date.
    EXPECT_EQ(root.readFile(paths::kFirewallLog), "");
    EXPECT_EQ(root.readFile(paths::kAppLog), "");
    EXPECT_FALSE(exists(paths::kLogArchiveDir));
    EXPECT_EQ(flusher.getLogFlushDate(), kNow + 86400);
    EXPECT_TRUE(flusher.flushPending());
}

// With the pane running, the flush asks the pane to empty the logs; this hook only counts, so the
// record stays, yet the archive was still written by the daemon's export.
TEST_F(LogFlushTest, ARunningPaneEmptiesTheLogsItself) {
    qtApp();
    appendRecords(sources().firewallLog, std::vector{packet(EVT_TCP, 1, 2, 3, 4)});
    paneRunning = true;
    LogFlusher flusher(log, settings, hooks);
    flusher.restore(2, kNow + 5, true);
    flusher.start();  // due within ten seconds: at once
    EXPECT_EQ(paneFlushes, 1);
    EXPECT_EQ(root.readFile(paths::kFirewallLog).size(), packet_log_record::kSize);
    EXPECT_TRUE(exists(archives().firewall));

    // When sending to the pane throws, the log keeps its record and the flush stays pending.
    hooks.sendFlushLogsToPane = [] { throw std::runtime_error("no pane"); };
    LogFlusher unreachable(log, settings, hooks);
    unreachable.restore(2, kNow, false);
    unreachable.flushLogs();
    EXPECT_EQ(root.readFile(paths::kFirewallLog).size(), packet_log_record::kSize);
    EXPECT_TRUE(unreachable.flushPending());
}

TEST_F(LogFlushTest, AFailedExportLosesNoRecordAndTheNextFlushArchivesThem) {
    qtApp();
    // When an export fails, the firewall records wait in this file beside the log.
    const std::string pending = root.real(paths::kFirewallLog) + ".flush";
    // One pass where the daemon empties the logs and one where the pane does it through the
    // daemon.
    for (bool pane : {false, true}) {
        SCOPED_TRACE(pane ? "the pane empties the logs" : "the daemon empties the logs");
        paneRunning = pane;
        // The pane answers by emptying both logs through the daemon.
        hooks.sendFlushLogsToPane = [this] {
            ++paneFlushes;
            log.truncateFirewallLog();
            log.truncateAppLog();
        };
        LogFlusher flusher(log, settings, hooks);
        flusher.restore(1, kNow, true);
        appendRecords(sources().firewallLog, std::vector{packet(EVT_TCP, 1, 2, 3, 4)});
        appendRecords(sources().appLog, std::vector{app(EVT_ALLOWED, 501, "/bin/nc", 1)});
        // The archive folder cannot be made: a file stands in its place.
        root.makeParents(paths::kLogArchiveDir);
        // A file at the archive folder's path makes creating the folder fail.
        root.writeFile(paths::kLogArchiveDir, "in the way");
        flusher.flushLogs();
        EXPECT_TRUE(syslog.waitForText("BRSDaemon: error exporting logs"));
        // The log is emptied even though the export failed, while its one record is kept in the
        // pending file.
        EXPECT_EQ(root.readFile(paths::kFirewallLog), "");
        EXPECT_EQ(fs::file_size(pending), packet_log_record::kSize);

        // More records come; the next flush archives the kept ones with them.
        appendRecords(sources().firewallLog, std::vector{packet(EVT_UDP, 5, 6, 7, 8)});
        // With the blocking file gone, the next flush archives the kept record together with the
        // new one, giving two lines, and removes the pending file.
        fs::remove(root.real(paths::kLogArchiveDir));
        flusher.flushLogs();
        auto firewall = readArchive(root.real(archives().firewall));
        ASSERT_TRUE(firewall);
        EXPECT_EQ(firewall->lines.size(), 2u);
        auto application = readArchive(root.real(archives().application));
        ASSERT_TRUE(application);
        EXPECT_EQ(application->lines.size(), 1u);
        EXPECT_FALSE(fs::exists(pending));
        EXPECT_EQ(root.readFile(paths::kFirewallLog), "");
        // The archive folder and the listener's texts are cleared so the next pass finds its own
        // messages and archives only.
        fs::remove_all(root.real(paths::kLogArchiveDir));
        syslog.clear();
    }
    // Counts pane requests over both passes together.
    EXPECT_EQ(paneFlushes, 2);
}

TEST_F(LogFlushTest, RecordsWrittenDuringAFlushAreArchivedOrStillLogged) {
    qtApp();
    LogFlusher flusher(log, settings, hooks);
    // Mode 1, due now, export on.
    flusher.restore(1, kNow, true);
    constexpr int kEvents = 20000;
    std::atomic<bool> started{false};
    // The writer signals after a quarter of its events, so the flush starts while events are still
    // arriving.
    std::thread writer([&] {
        brisel_message_entry e;
        e.flags = EVT_LOG | EVT_ALLOWED | EVT_TCP;
        for (int i = 0; i < kEvents; ++i) {
            // The source port and unit change with each event.
            e.src_port = {static_cast<uint16_t>(i & 0xFFFF), 0};
            e.unit = static_cast<uint32_t>(i);
            log.writeEvent(e);
            if (i == kEvents / 4) started = true;
        }
    });
    while (!started) std::this_thread::yield();
    flusher.flushLogs();
    writer.join();

    auto firewall = readArchive(root.real(archives().firewall));
    // No archive counts as zero lines, which the next check rejects.
    size_t archived = firewall ? firewall->lines.size() : 0;
    size_t logged = root.readFile(paths::kFirewallLog).size() / packet_log_record::kSize;
    EXPECT_GT(archived, 0u);
    // Each event ends up either as an archive line or as a whole record left in the log; none is
    // lost or counted twice.
    EXPECT_EQ(archived + logged, static_cast<size_t>(kEvents));
    // No pending file is left once the flush has succeeded.
    EXPECT_FALSE(exists(std::string(paths::kFirewallLog) + ".flush"));
}

}  // namespace
}  // namespace brs::daemon
