// The log viewer's parts on their own: row text and emphasis, following a
// log file that grows, breaks or is replaced, the reader's batches, the
// export files byte for byte, and the rules an event proposes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "brslogdetails.h"
#include "brslogreader.h"
#include "offscreen_app.h"
#include "records/codes.h"
#include "records/logexportfile.h"
#include "records/logfollower.h"
#include "records/logtext.h"

namespace {

namespace fs = std::filesystem;
using brs::LogTextPart;
using brs::test::serveUntil;
using Colour = brs::LogTextPart::Colour;

// Small builders make firewall and application records stamped with one fixed instant and encode
// them into their byte layout; the tests write those bytes into a throwaway folder under /tmp or
// pass them in directly. They then hand the bytes to the line composer, the follower, the reader
// thread or the exporter, and compare what comes back with literal expectations. Rendered dates
// depend on the process time zone, so each test that checks text calls useUtc first. The tests
// treat a firewall record as 40 bytes and an application record as 1040. The reader tests share
// one QCoreApplication made by app() and wait on its events with serveUntil.
constexpr int32_t kMarch15 = 1079388721;  // 15 March 2004, 22:12:01 UTC

// Sets TZ to UTC and has the C library reread it, so kMarch15 renders as 03/15/04 22:12:01 on any
// machine.
void useUtc() {
    setenv("TZ", "UTC", 1);
    tzset();
}

// The interface name is stored as given; the composed text adds the record's unit after it, so
// "en" with the default unit shows as "en0" in the expected rows.
brs::packet_log_record packet(uint32_t flags, uint32_t src, uint16_t sport, uint32_t dst,
                              uint16_t dport, const char* iface = "en") {
    brs::packet_log_record r;
    r.flags = flags;
    r.src_addr = src;
    r.src_port = sport;
    r.dst_addr = dst;
    r.dst_port = dport;
    r.date = kMarch15;
    r.interface_name.set(iface);
    return r;
}

// The date is the same fixed instant as in packet(), so firewall and application rows start with
// the same date and time text.
brs::app_log_record app(uint32_t flags, uint32_t uid, const char* path, uint32_t remote) {
    brs::app_log_record r;
    r.flags = flags;
    r.uid = uid;
    r.date = kMarch15;
    r.remote_addr = remote;
    r.app_path.set(path);
    return r;
}

// Appends each record's encoding in order, giving the back-to-back layout that the tests write
// into log files and compare with what the follower, reader and exporter read back.
template <typename Record>
QByteArray bytesOf(const std::vector<Record>& records) {
    QByteArray out;
    for (const Record& r : records) {
        auto b = brs::encodeRecord(r);
        out.append(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size()));
    }
    return out;
}

// The date pattern "%m/%d/%y" and the time pattern "%H:%M:%S" produce the "03/15/04 22:12:01"
// prefix that every expected row begins with.
brs::LogLineComposer composer() {
    return brs::LogLineComposer(brs::LogDateFormats::from("%m/%d/%y", "%H:%M:%S"), nullptr);
}

// mkdtemp replaces the XXXXXX in the stack buffer and returns it, and the result is copied into
// path before the buffer goes away; the destructor removes the folder and everything in it.
struct TempFolder {
    TempFolder() {
        char name[] = "/tmp/brs-logview.XXXXXX";
        path = mkdtemp(name);
    }
    ~TempFolder() { fs::remove_all(path); }
    std::string file(const char* name) const { return path + "/" + name; }
    std::string path;
};

// Each call opens the file in append mode, creating it if absent, so successive calls grow the
// file as a writer would, and a call after fs::remove makes a fresh file.
void append(const std::string& path, const QByteArray& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out.write(bytes.constData(), bytes.size());
}

// Reads the whole file as raw bytes, so byte order marks and zero bytes in exports survive the
// comparison.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// ---- Row text ----

TEST(LogRowText, VerdictIsColouredAndBoldAddressesAreBold) {
    useUtc();
    const auto c = composer();
    // Each expected part carries text, bold and colour; fields left out of an initializer take
    // their defaults, which are plain text with no colour.
    struct Case {
        brs::packet_log_record record;
        std::vector<LogTextPart> parts;
    } cases[] = {
        {packet(brs::EVT_ALLOWED | brs::EVT_TCP, 0x0A000002, 1025, 0x0A000001, 22),
         {{"03/15/04 22:12:01"},
          {" allowed", true, Colour::allowed},
          {" ", true},
          {"TCP", true},
          {" 10.0.0.2:1025", true},
          {" to"},
          {" 10.0.0.1:22", true},
          {" via "},
          {"en0", true}}},
        // An ICMP echo request dropped silently: the type stands with the
        // destination, no ports.
        {packet(brs::EVT_DENIED | brs::EVT_STEALTH | brs::EVT_ICMP, 0x0A000002, 8, 0x0A000001, 8),
         {{"03/15/04 22:12:01"},
          {" denied(stealth)", true, Colour::denied},
          {" ", true},
          {"ICMP", true},
          {" 10.0.0.2", true},
          {" to"},
          {" 10.0.0.1 type 8", true},
          {" via "},
          {"en0", true}}},
    };
    // The size is asserted first, so the part-by-part loop never indexes past either vector; each
    // failure message carries the index or text of the part that differs.
    for (const Case& k : cases) {
        const auto parts = c.firewallParts(k.record);
        ASSERT_EQ(parts.size(), k.parts.size());
        for (std::size_t i = 0; i < parts.size(); ++i) {
            EXPECT_EQ(parts[i].text, k.parts[i].text) << i;
            EXPECT_EQ(parts[i].bold, k.parts[i].bold) << parts[i].text;
            EXPECT_EQ(parts[i].colour, k.parts[i].colour) << parts[i].text;
        }
    }
}

// In the interface name "e\nn\r", both control characters become '?' before the unit is added,
// giving "e?n?0". In an application path, only the last component is shown, so "/tmp/evil\nname"
// becomes "evil?name" in part 1.
TEST(LogRowText, ControlCharactersInRecordTextsNeverBreakTheLine) {
    useUtc();
    const auto c = composer();
    const auto fw = c.firewallParts(packet(brs::EVT_ALLOWED | brs::EVT_TCP, 1, 1, 2, 2, "e\nn\r"));
    EXPECT_EQ(fw.back().text, "e?n?0");
    const auto a = c.appParts(app(brs::EVT_APP, 1, "/tmp/evil\nname", 1), {});
    EXPECT_EQ(a[1].text, "evil?name");
}

TEST(LogRowText, ApplicationRowOfAnUnknownUserShowsTheIdInDecimal) {
    useUtc();
    const auto c = composer();
    brs::users::AccountTable accounts;
    // Only uid 501 has a name. The second row's uid 4000000000 is missing from the table and lies
    // above the signed 32-bit range, and the expectation shows it as unsigned decimal text.
    accounts.nameOfUid[501] = "alice";
    BRSLogTextContext context{std::make_shared<brs::LogLineComposer>(c),
                              std::make_shared<brs::users::AccountTable>(accounts)};
    const QByteArray known = bytesOf<brs::app_log_record>({app(
        brs::EVT_APP | brs::EVT_DENIED | brs::EVT_OUTBOUND, 501, "/usr/bin/curl", 0x7F000001)});
    const QByteArray unknown = bytesOf<brs::app_log_record>(
        {app(brs::EVT_APP | brs::EVT_ALLOWED, 4000000000u, "/Applications/Mail.app", 0x0A000001)});
    // Wraps the encoded bytes as a byte span for brsLogRowParts and flattens the resulting parts
    // into one string with plainText.
    auto text = [&](const QByteArray& b) {
        return brs::plainText(brsLogRowParts(
            BRSLogKind::application,
            std::span(reinterpret_cast<const uint8_t*>(b.constData()), b.size()), context));
    };
    EXPECT_EQ(text(known), "03/15/04 22:12:01 curl denied under user alice accessing IP 127.0.0.1");
    EXPECT_EQ(text(unknown),
              "03/15/04 22:12:01 Mail allowed under user 4000000000 accessed by IP 10.0.0.1");
}

// ---- Following a log ----

TEST(LogFileFollower, APartialTailIsReadOnceWholeAndIsDamageOnlyWhenItStays) {
    TempFolder folder;
    const std::string path = folder.file("fw.log");
    const QByteArray two =
        bytesOf<brs::packet_log_record>({packet(brs::EVT_ALLOWED | brs::EVT_TCP, 1, 1, 2, 2),
                                         packet(brs::EVT_DENIED | brs::EVT_UDP, 3, 3, 4, 4)});
    // left(79) keeps the whole first record (40 bytes) and 39 of the second record's 40 bytes.
    append(path, two.left(40 + 39));  // the writer is half-way through the second
    // The 40 passed here is the record size; reads are cut at multiples of it.
    brs::LogFileFollower follower(path, 40);
    ASSERT_EQ(follower.beginPass(), brs::LogFileFollower::Start::restarted);
    QByteArray got;
    // Only the complete first record is read, so the follower's offset stays at 40 while 39 bytes
    // wait behind it.
    EXPECT_EQ(follower.readRecords(100, got), 1u);
    EXPECT_FALSE(follower.endPassTailStuck());  // first sight: may still be written
    append(path, two.mid(79));                  // the write completes
    // Once the file grows, the follower carries on from offset 40, and got accumulates, so after
    // this read it equals both records in order.
    EXPECT_EQ(follower.beginPass(), brs::LogFileFollower::Start::unchanged);
    EXPECT_EQ(follower.readRecords(100, got), 1u);
    EXPECT_EQ(got, two);
    EXPECT_FALSE(follower.endPassTailStuck());

    // Five stray bytes are less than one record. The first pass that sees them does not flag them,
    // because a writer might still finish them. The next pass finds no growth and reports the tail
    // as stuck.
    append(path, QByteArray(5, 'x'));  // a tail that never completes
    EXPECT_EQ(follower.beginPass(), brs::LogFileFollower::Start::unchanged);
    EXPECT_EQ(follower.readRecords(100, got), 0u);
    EXPECT_FALSE(follower.endPassTailStuck());
    follower.beginPass();
    EXPECT_TRUE(follower.endPassTailStuck());
}

TEST(LogFileFollower, AReplacedOrShorterLogIsReadFromItsStartOnce) {
    TempFolder folder;
    const std::string path = folder.file("fw.log");
    const QByteArray first = bytesOf<brs::packet_log_record>(
        {packet(brs::EVT_TCP, 1, 1, 2, 2), packet(brs::EVT_TCP, 3, 3, 4, 4)});
    const QByteArray second = bytesOf<brs::packet_log_record>({packet(brs::EVT_UDP, 5, 5, 6, 6)});
    append(path, first);
    brs::LogFileFollower follower(path, 40);
    follower.beginPass();
    QByteArray got;
    follower.readRecords(100, got);

    // Emptied the daemon's way: deleted and made again.
    fs::remove(path);
    append(path, second);
    // A file deleted and recreated counts as a restart even though it was read before, so its one
    // record is read from offset 0.
    EXPECT_EQ(follower.beginPass(), brs::LogFileFollower::Start::restarted);
    got.clear();
    EXPECT_EQ(follower.readRecords(100, got), 1u);
    EXPECT_EQ(got, second);

    // Cut in place to less than what was read, then written again.
    fs::resize_file(path, 0);
    // The file is cut to zero and refilled to 40 bytes, the same length the follower has already
    // read. The follower cannot tell this apart from no change, so it reports unchanged and reads
    // nothing new.
    append(path, first.left(40));
    EXPECT_EQ(follower.beginPass(), brs::LogFileFollower::Start::unchanged);  // same length
    fs::resize_file(path, 0);
    // A length of 0, shorter than the 40 bytes read, does trigger a restart. The 80 bytes appended
    // afterwards are then read from the start as two records.
    EXPECT_EQ(follower.beginPass(), brs::LogFileFollower::Start::restarted);
    append(path, first);
    follower.beginPass();
    got.clear();
    EXPECT_EQ(follower.readRecords(100, got), 2u);
    EXPECT_EQ(got, first);

    fs::remove(path);
    // After deletion, no file is there at all, which is reported as missing rather than as a
    // restart.
    EXPECT_EQ(follower.beginPass(), brs::LogFileFollower::Start::missing);
}

// ---- The reader thread ----

struct ReaderRun {
    // Each batch keeps the log it came from with its bytes, in the order the signals arrive.
    std::vector<std::pair<int, QByteArray>> batches;
    int damaged = 0;
    int passesEnded = 0;
};

// The application is made once on first use, shared by every reader test and never deleted. argc
// and argv are static because QCoreApplication needs them to stay valid for its whole life.
QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "log_unit_tests";
    static char* argv[] = {name, nullptr};
    static auto* instance = new QCoreApplication(argc, argv);
    return *instance;
}

TEST(LogReader, BatchesStartSmallAndOldGenerationsAreNeverDelivered) {
    app();
    TempFolder folder;
    std::vector<brs::packet_log_record> records;
    // Twenty 40-byte records make an 800-byte file, read by the reader every 50 milliseconds.
    for (int i = 0; i < 20; ++i) records.push_back(packet(brs::EVT_TCP, i, 1, 2, 2));
    append(folder.file("fw.log"), bytesOf(records));
    BRSLogReader::Options options{folder.file("fw.log"), folder.file("app.log"),
                                  std::chrono::milliseconds(50)};
    BRSLogReader reader(options);
    ReaderRun run;
    QObject::connect(&reader, &BRSLogReader::recordsRead,
                     [&](int log, quint64 generation, const QByteArray& b) {
                         EXPECT_EQ(generation, 0u);
                         run.batches.emplace_back(log, b);
                     });
    // The flag from tablesUpdated is summed, so the wait below ends after at least two passes that
    // set it.
    QObject::connect(&reader, &BRSLogReader::tablesUpdated,
                     [&](uchar flag) { run.passesEnded += flag; });
    reader.start();
    ASSERT_TRUE(serveUntil([&] { return run.passesEnded >= 2; }));
    ASSERT_EQ(run.batches.size(), 2u);
    // The first batch holds 17 records (680 bytes) and the second holds the remaining 3 (120
    // bytes); together they cover the 800-byte file.
    EXPECT_EQ(run.batches[0].second.size(), 17 * 40);
    EXPECT_EQ(run.batches[1].second.size(), 3 * 40);

    // A restart while the log is held: the next rows come in the new
    // generation, from the start of the file.
    quint64 generation = 0;
    {
        // The hold lives only inside this block, so the restart happens while the log is held and
        // the log is released before the reader reads again.
        auto hold = reader.holdLog(BRSLogKind::firewall);
        generation = reader.restartLocked(BRSLogKind::firewall);
    }
    std::vector<std::pair<quint64, qsizetype>> after;
    // Disconnecting every recordsRead slot removes the earlier lambda, whose generation-0 check
    // would fail on the new generation.
    QObject::disconnect(&reader, &BRSLogReader::recordsRead, nullptr, nullptr);
    QObject::connect(&reader, &BRSLogReader::recordsRead,
                     [&](int, quint64 g, const QByteArray& b) { after.emplace_back(g, b.size()); });
    reader.wakeUp();
    // The wait ends once a full 800 bytes have arrived after the restart, meaning the file was
    // read again from its start.
    ASSERT_TRUE(serveUntil([&] {
        qsizetype total = 0;
        for (auto& [g, size] : after) total += size;
        return total == 20 * 40;
    }));
    for (auto& [g, size] : after) EXPECT_EQ(g, generation);
    reader.stop();
}

TEST(LogReader, ATailThatStaysPartialIsReportedOnce) {
    app();
    TempFolder folder;
    // One whole record is followed by 39 bytes, one short of a second record, and nothing is ever
    // added to complete it.
    append(folder.file("fw.log"),
           bytesOf<brs::packet_log_record>({packet(brs::EVT_TCP, 1, 1, 2, 2)}));
    append(folder.file("fw.log"), QByteArray(39, '\x7f'));
    BRSLogReader reader(
        {folder.file("fw.log"), folder.file("app.log"), std::chrono::milliseconds(30)});
    int damaged = 0, passes = 0;
    QObject::connect(&reader, &BRSLogReader::logDamaged, [&] { ++damaged; });
    QObject::connect(&reader, &BRSLogReader::tablesUpdated, [&](uchar flag) { passes += flag; });
    reader.start();
    ASSERT_TRUE(serveUntil([&] { return damaged == 1; }));
    const int passesAtDamage = passes;
    // 200 milliseconds span several 30-millisecond intervals, so an unchanged pass count after
    // them shows that the reader stopped passing after the damage report.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    QCoreApplication::processEvents();
    EXPECT_EQ(damaged, 1);
    EXPECT_EQ(passes, passesAtDamage);  // it rests until told to go on
    reader.stop();
}

// ---- Export files ----

struct ExportCase {
    const char* name;
    BRSLogKind kind;
    BRSLogExportFormat format;
    std::string expected;
};

// Puts a zero byte before each character, which is big-endian UTF-16 only for ASCII input; the
// expected texts add the FE FF byte order mark themselves.
std::string utf16(const std::string& ascii) {
    std::string out;
    for (char c : ascii) {
        out.push_back('\0');
        out.push_back(c);
    }
    return out;
}

TEST(LogExport, FilesMatchTheirLayoutsByteForByte) {
    useUtc();
    TempFolder folder;
    const auto c = std::make_shared<brs::LogLineComposer>(composer());
    auto accounts = std::make_shared<brs::users::AccountTable>();
    accounts->nameOfUid[501] = "alice";
    const std::vector<brs::packet_log_record> firewall = {
        packet(brs::EVT_LOG | brs::EVT_ALLOWED | brs::EVT_TCP, 0x0A000102, 1025, 0x0A000105, 80),
        packet(brs::EVT_LOG | brs::EVT_DENIED | brs::EVT_ICMP, 0x0A000102, 8, 0x0A000105, 8),
        packet(brs::EVT_LOG | brs::EVT_UDP, 0x0A000102, 5, 0x0A000105, 65535),  // neither verdict
        packet(brs::EVT_LOG | brs::EVT_DENIED | brs::EVT_UDP, 0xC0A80001, 53, 0x0A000105, 65535),
    };
    const std::vector<brs::app_log_record> apps = {
        app(brs::EVT_APP | brs::EVT_ALLOWED | brs::EVT_OUTBOUND, 501, "/usr/bin/ssh", 0x0A000001),
        app(brs::EVT_APP | brs::EVT_DENIED, 502, "/opt/Tool.app", 0x0A000002),
        app(brs::EVT_APP | brs::EVT_DENIED, 501, "/bin/nc", 0x0A000003),
    };
    // In the tab-separated rows, the host is the source address and the port is the destination
    // port. The record with neither verdict has no tab-separated row, yet its text line reads
    // "denied". Application names drop their folders and ".app", and uid 502, having no entry, is
    // shown as a number.
    const ExportCase cases[] = {
        {"tab-separated firewall", BRSLogKind::firewall, BRSLogExportFormat::tabSeparated,
         "!!LOG_FORMAT\tDATE\tTIME\tRESULT\tHOSTNAME\tSERVER_PORT\tMETHOD\n"
         "03/15/04\t22:12:01\tOK\t10.0.1.2\t80\tTCP\n"
         "03/15/04\t22:12:01\tERR!\t10.0.1.2\t8\tICMP\n"
         "03/15/04\t22:12:01\tERR!\t192.168.0.1\t65535\tUDP\n"},
        {"text firewall", BRSLogKind::firewall, BRSLogExportFormat::text,
         "\xFE\xFF" +
             utf16("03/15/04 22:12:01 allowed TCP 10.0.1.2:1025 to 10.0.1.5:80 via en0\n"
                   "03/15/04 22:12:01 denied ICMP 10.0.1.2 to 10.0.1.5 type 8 via en0\n"
                   "03/15/04 22:12:01 denied UDP 10.0.1.2:5 to 10.0.1.5:65535 via en0\n"
                   "03/15/04 22:12:01 denied UDP 192.168.0.1:53 to 10.0.1.5:65535 via en0\n")},
        // The application log is always text, whatever format is asked.
        {"text applications", BRSLogKind::application, BRSLogExportFormat::tabSeparated,
         "\xFE\xFF" +
             utf16("03/15/04 22:12:01 ssh allowed under user alice accessing IP 10.0.0.1\n"
                   "03/15/04 22:12:01 Tool denied under user 502 accessed by IP 10.0.0.2\n"
                   "03/15/04 22:12:01 nc denied under user alice accessed by IP 10.0.0.3\n")},
    };
    // Each case writes to the same path after filling it with 5000 'o' bytes, so an exact match
    // shows that the old contents were dropped.
    for (const ExportCase& k : cases) {
        const std::string path = folder.file("export");
        {
            std::ofstream old(path);
            old << std::string(5000, 'o');  // an existing file is replaced, not appended to
        }
        BRSLogExportJob job;
        job.kind = k.kind;
        job.format = k.format;
        job.path = path;
        // The records buffer is made with the record size of the chosen log, 40 or 1040 bytes,
        // before the encoded bytes are appended.
        job.records = BRSLogRecords(k.kind == BRSLogKind::firewall ? 40 : 1040);
        job.records.append(k.kind == BRSLogKind::firewall ? bytesOf(firewall) : bytesOf(apps));
        job.context = {c, accounts};
        EXPECT_EQ(brsWriteLogExport(job), 0) << k.name;
        EXPECT_EQ(readFile(path), k.expected) << k.name;
    }
}

// Writing to /dev/full fails with ENOSPC, and opening a file in a missing folder fails with
// ENOENT. The export returns these error numbers, where 0 means success.
TEST(LogExport, WriteErrorsAreReportedNotTakenForSuccess) {
    BRSLogExportJob job;
    job.records.append(
        bytesOf<brs::packet_log_record>({packet(brs::EVT_ALLOWED | brs::EVT_TCP, 1, 1, 2, 2)}));
    job.context = {std::make_shared<brs::LogLineComposer>(composer()), nullptr};
    job.path = "/dev/full";  // every write fails as on a full disk
    EXPECT_EQ(brsWriteLogExport(job), ENOSPC);
    job.path = "/nonexistent-folder/export";
    EXPECT_EQ(brsWriteLogExport(job), ENOENT);
}

// ---- Rules proposed by events ----

// Port names come from the system's services database (/etc/services).
TEST(LogPortInfo, ServiceNamesComeFromTheSystemsServicesDatabase) {
    struct Case {
        uint16_t port;
        const char* protocol;
        const char* name;
    };
    // Ports 51000 and 0 are expected to have no entry in the services database, and the lookup
    // then yields an empty string.
    const Case cases[] = {
        {22, "tcp", "ssh"},   {53, "udp", "domain"}, {443, "tcp", "https"},
        {51000, "tcp", ""},   {0, "udp", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(serviceNameForPort(c.port, c.protocol).toStdString(), c.name)
            << c.port << "/" << c.protocol;
    }
}

// A port inside 49152–65535 becomes that whole range, while other ports stay single, with 0 as the
// upper bound. 51000 becomes {49152, 65535}, 49151 stays {49151, 0}, and 49152 becomes the range.
// ICMP types 8 and 8 stay single.
TEST(LogEventRules, FirewallEventProposesAnAllowRuleWithEphemeralPortsAsARange) {
    struct Case {
        brs::packet_log_record event;
        int32_t flags;
        brs::port_pair src, dst;
    } cases[] = {
        {packet(brs::EVT_DENIED | brs::EVT_TCP, 0x0A000002, 51000, 0x0A000001, 22),
         brs::RULE_ALLOW | brs::RULE_TCP | brs::RULE_IN | brs::RULE_IFACE,
         {49152, 65535},
         {22, 0}},
        {packet(brs::EVT_DENIED | brs::EVT_UDP | 0x40, 0x0A000002, 49151, 0x0A000001, 49152),
         brs::RULE_ALLOW | brs::RULE_UDP | brs::RULE_OUT | brs::RULE_IFACE,
         {49151, 0},
         {49152, 65535}},
        {packet(brs::EVT_DENIED | brs::EVT_ICMP, 0x0A000002, 8, 0x0A000001, 8),
         brs::RULE_ALLOW | brs::RULE_ICMP | brs::RULE_IN | brs::RULE_IFACE,
         {8, 0},
         {8, 0}},
    };
    for (const Case& k : cases) {
        brs::packet_log_record event = k.event;
        // The unit is set only here, to show that the proposed rule copies it from the event.
        event.unit = 3;
        const brs::rule_entry rule = ruleFromFirewallEvent(event);
        EXPECT_EQ(rule.flags, k.flags);
        EXPECT_EQ(rule.src_port, k.src);
        EXPECT_EQ(rule.dst_port, k.dst);
        // The addresses and interface name are copied unchanged, and the rule starts with an empty
        // comment and an expires value of 0.
        EXPECT_EQ(rule.src_addr, 0x0A000002u);
        EXPECT_EQ(rule.dst_addr, 0x0A000001u);
        EXPECT_EQ(rule.interface_name.str(), "en");
        EXPECT_EQ(rule.unit, 3);
        EXPECT_TRUE(rule.comment.empty());
        EXPECT_EQ(rule.expires, 0u);
    }
}

// The proposed rule reverses the event's outcome: an allowed event gives APP_DENY and a denied one
// gives APP_ALLOW, while the uid, address and path are copied from the event.
TEST(LogEventRules, ApplicationEventProposesTheOppositeAction) {
    const auto allowed =
        appRuleFromAppEvent(app(brs::EVT_APP | brs::EVT_ALLOWED, 501, "/usr/bin/ssh", 0x0A000001));
    EXPECT_EQ(allowed.flags, brs::APP_DENY);
    EXPECT_EQ(allowed.uid, 501);
    EXPECT_EQ(allowed.addr, 0x0A000001u);
    EXPECT_EQ(allowed.app_path.str(), "/usr/bin/ssh");
    EXPECT_EQ(appRuleFromAppEvent(app(brs::EVT_APP | brs::EVT_DENIED, 501, "/bin/nc", 1)).flags,
              brs::APP_ALLOW);
}

}  // namespace
