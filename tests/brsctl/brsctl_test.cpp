// brsctl's commands against the real daemon and driver.
#include <sys/stat.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "brsctl_fixture.h"
#include "records/logexportfile.h"

namespace brs::test {
namespace {

using ::testing::HasSubstr;

// Writes through a temporary stream, which is flushed and closed at the end of the statement, so
// the file is complete before brsctl reads it.
void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
}

// A freshly started system has filtering on and no rules of any kind. The off and on commands
// print nothing when they succeed.
TEST_F(BrsctlTest, StatusAndSwitchingFilteringOffAndOn) {
    RunResult status = a_.brsctl({"status"});
    ASSERT_EQ(status.status, 0) << status.output;
    EXPECT_THAT(status.output, HasSubstr("filtering: on\n"));
    EXPECT_THAT(status.output, HasSubstr("rules: tcp 0, udp 0, icmp 0, applications 0\n"));
    // BRS_VERSION is pasted into the literal, so the daemon must report the same version the test
    // was built with.
    EXPECT_THAT(status.output, HasSubstr("daemon version: " BRS_VERSION "\n"));

    RunResult off = a_.brsctl({"off"});
    EXPECT_EQ(off.status, 0) << off.output;
    EXPECT_EQ(off.output, "");  // quiet on success
    EXPECT_THAT(a_.brsctl({"status"}).output, HasSubstr("filtering: off\n"));
    EXPECT_EQ(a_.brsctl({"on"}).status, 0);
    EXPECT_THAT(a_.brsctl({"status"}).output, HasSubstr("filtering: on\n"));
}

TEST_F(BrsctlTest, RulesAreAddedListedAndDeleted) {
    // The ssh rule is written in the exact canonical form the listing prints, so the listing can
    // be compared with it as it stands.
    const std::string ssh =
        "allow tcp in from 10.0.0.0/8 port all to any port 22 log keep-state device eth0 until 2037-01-31T12:00Z "
        "comment 'ssh from the office'";
    const std::string dns = "deny udp out from any port all to 192.168.1.x port 53";
    const std::string ping = "allow icmp in from any type 8 to any";
    for (const std::string& rule : {ssh, dns, ping}) {
        RunResult r = a_.brsctl({"rules", "add", rule});
        ASSERT_EQ(r.status, 0) << rule << ": " << r.output;
    }
    RunResult list = a_.brsctl({"rules", "list"});
    ASSERT_EQ(list.status, 0) << list.output;
    // Each line is the rule's index right-aligned in five columns, then a space and the rule, e.g.
    // "    1 " for the first rule.
    EXPECT_EQ(list.output, "    1 " + ssh + "\n    2 " + dns + "\n    3 " + ping + "\n");
    // Rules are numbered across all protocols, so filtering by udp keeps the dns rule's index 2,
    // and filtering by icmp keeps the ping rule's index 3.
    EXPECT_EQ(a_.brsctl({"rules", "list", "udp"}).output, "    2 " + dns + "\n");
    // In the JSON row the keys are in alphabetical order, and hits is 0 because no traffic matched
    // the rule.
    EXPECT_EQ(a_.brsctl({"rules", "list", "icmp", "--json"}).output,
              "[{\"hits\":0,\"index\":3,\"rule\":\"" + ping + "\"}]\n");

    // Adding an identical rule a second time fails with status 1 and the duplicate message.
    RunResult again = a_.brsctl({"rules", "add", dns});
    EXPECT_EQ(again.status, 1);
    EXPECT_THAT(again.output, HasSubstr("Rule already exists."));

    // A rule typed as separate words is the same rule.
    EXPECT_EQ(a_.brsctl({"rules", "delete", "deny", "udp", "out", "from", "any", "to", "192.168.1.x", "port", "53"}).status, 0);
    // Deleting the udp rule moves the ping rule up to index 2, so deleting index 2 removes ping
    // and leaves only ssh.
    EXPECT_EQ(a_.brsctl({"rules", "delete", "--index", "2"}).status, 0);
    EXPECT_EQ(a_.brsctl({"rules", "list"}).output, "    1 " + ssh + "\n");
    // Deleting a rule that is no longer present exits with 1.
    RunResult missing = a_.brsctl({"rules", "delete", dns});
    EXPECT_EQ(missing.status, 1);
    EXPECT_THAT(missing.output, HasSubstr("no such rule"));
}

// The JSON listing is written directly: every rule reads back (through a
// JSON parser) as the line the text listing shows, whatever its comment holds.
TEST_F(BrsctlTest, JsonListingReadsBackAsTheTextListing) {
    for (const std::string& rule : {std::string("allow tcp in from any to any port 80 comment 'say \"hi\" \\\\ to C:\\\\temp'"),
                                    std::string("deny udp out from any to any port 53 comment 'café ✓ </script>'"),
                                    std::string("allow tcp in from any to any port 443")}) {
        RunResult r = a_.brsctl({"rules", "add", rule});
        ASSERT_EQ(r.status, 0) << rule << ": " << r.output;
    }
    const std::string text = a_.brsctl({"rules", "list"}).output;
    RunResult json = a_.brsctl({"rules", "list", "--json"});
    ASSERT_EQ(json.status, 0) << json.output;
    // The struct is value-initialised, and fromJson fills it in; its error field is checked before
    // the rows are used.
    QJsonParseError error{};
    const QJsonArray rows = QJsonDocument::fromJson(QByteArray::fromStdString(json.output), &error).array();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << json.output;
    std::string fromJson;
    for (const QJsonValue& row : rows) {
        const QJsonObject o = row.toObject();
        // QJsonObject::keys returns sorted keys, so this requires exactly these three fields and
        // no others.
        EXPECT_EQ(o.keys(), (QStringList{"hits", "index", "rule"}));
        EXPECT_EQ(o["hits"].toInt(-1), 0);
        // Rebuilds each text line: arg with width 5 right-aligns the index, so index 1 becomes "
        // 1", then a space and the rule.
        fromJson += QStringLiteral("%1 %2\n").arg(o["index"].toInt(), 5).arg(o["rule"].toString()).toStdString();
    }
    EXPECT_EQ(fromJson, text);
    // The row count guards against both listings being equal only because both are empty.
    EXPECT_EQ(rows.size(), 3);
}

// Each bad rule is refused with status 1 and its own message.
TEST_F(BrsctlTest, BadRulesAreRefusedWithTheSheetsMessages) {
    struct Case {
        const char* rule;
        const char* message;
    } cases[] = {
        {"allow tcp in from 10.0.0.300 to any", "Bad IP address."},
        {"allow tcp in from any port 70000 to any", "Bad port number."},
        {"allow tcp in from any port 90-80 to any", "Bad port number."},
        {"allow icmp in from any type x to any", "Bad ICMP type."},
        {"ask udp in from any to any", "only incoming TCP rules can ask"},
        {"deny tcp in from any to any keep-state", "only incoming allow rules keep state"},
        {"allow tcp in from any to any until 2001-01-01T00:00", "Expiration date has passed."},
        {"allow tcp in from any to any comment 'open", "unterminated quoted text"},
        {"allow tcp sideways from any to any", "the direction is in or out"},
    };
    for (const Case& c : cases) {
        RunResult r = a_.brsctl({"rules", "add", c.rule});
        EXPECT_EQ(r.status, 1) << c.rule;
        EXPECT_THAT(r.output, HasSubstr(c.message)) << c.rule;
    }
    // The status check afterwards shows that none of the refused rules reached the driver.
    EXPECT_THAT(a_.brsctl({"status"}).output, HasSubstr("rules: tcp 0, udp 0, icmp 0"));
}

TEST_F(BrsctlTest, PoliciesSwitchesUsersAndApplicationRules) {
    for (std::vector<std::string> words : std::vector<std::vector<std::string>>{
             {"policy", "set", "tcpIn", "ask", "alert", "keep-state"},
             {"policy", "set", "udpOut", "deny", "log"},
             {"switch", "set", "stealth", "on-log"},
             {"switch", "set", "loopback", "on"},
             {"switch", "set", "floodSensitivity", "40"},
             {"users", "add", "--keep-front", "alert", "alice"},
             {"users", "add", "status", "bob"},
             {"apps", "add", "allow", "/usr/bin/curl", "to", "10.x.x.x", "log"}}) {
        RunResult r = a_.brsctl(words);
        // Every command here has at least three words, so words[2] names the setting, the list or
        // the application path in the failure message.
        EXPECT_EQ(r.status, 0) << words[0] << " " << words[2] << ": " << r.output;
    }
    const std::string policies = a_.brsctl({"policy", "show"}).output;
    EXPECT_THAT(policies, HasSubstr("tcpIn ask alert keep-state\n"));
    EXPECT_THAT(policies, HasSubstr("udpOut deny log\n"));
    const std::string switches = a_.brsctl({"switch", "show"}).output;
    EXPECT_THAT(switches, HasSubstr("stealth on-log\n"));
    EXPECT_THAT(switches, HasSubstr("loopback on\n"));
    EXPECT_THAT(switches, HasSubstr("floodSensitivity 40\n"));
    const std::string users = a_.brsctl({"users", "list"}).output;
    EXPECT_THAT(users, HasSubstr("alert alice keep-front\n"));
    EXPECT_THAT(users, HasSubstr("status bob\n"));
    // Application rules are listed with the path in single quotes.
    EXPECT_EQ(a_.brsctl({"apps", "list"}).output, "allow '/usr/bin/curl' to 10.x.x.x log\n");
    EXPECT_EQ(a_.brsctl({"apps", "delete", "allow", "/usr/bin/curl", "to", "10.x.x.x", "log"}).status, 0);
    EXPECT_EQ(a_.brsctl({"apps", "list"}).output, "");
    // Stealth mode stays when a policy changes.
    EXPECT_EQ(a_.brsctl({"policy", "set", "udpIn", "allow"}).status, 0);
    // Setting a policy leaves the stealth switch at on-log.
    EXPECT_THAT(a_.brsctl({"switch", "show"}).output, HasSubstr("stealth on-log\n"));
}

TEST_F(BrsctlTest, ReportIsPrintedWithLineFeeds) {
    ASSERT_EQ(a_.brsctl({"rules", "add", "deny tcp in from any to any port 23 comment 'telnet'"}).status, 0);
    RunResult report = a_.brsctl({"report"});
    ASSERT_EQ(report.status, 0) << report.output;
    // The report must not contain a single carriage return anywhere.
    EXPECT_EQ(report.output.find('\r'), std::string::npos);
    EXPECT_THAT(report.output, HasSubstr("----BEGIN REPORT-----\n"));
    // The report line shows the source port "any" as 0-65535, port 23 as the range 23-23, and the
    // comment in parentheses.
    EXPECT_THAT(report.output, HasSubstr("Deny any:0-65535 to any:23-23 in via all0 expiring 0 with options  (telnet)\n"));
    EXPECT_THAT(report.output, HasSubstr("Brisel X 2 Version: " BRS_VERSION "\n"));
}

TEST_F(BrsctlTest, LogShowsTheLastRecordsAndClears) {
    // Injects three denied TCP records with source ports 51000, 51001 and 51002.
    a_.system.inject({makeEntry(EVT_LOG | EVT_TCP | EVT_DENIED | EVT_NO_DISPATCH, 51000),
                      makeEntry(EVT_LOG | EVT_TCP | EVT_DENIED | EVT_NO_DISPATCH, 51001),
                      makeEntry(EVT_LOG | EVT_TCP | EVT_DENIED | EVT_NO_DISPATCH, 51002)});
    auto lines = [](const std::string& text) { return std::count(text.begin(), text.end(), '\n'); };
    // Records reach the log asynchronously, so the test polls until log show prints three lines.
    ASSERT_TRUE(waitFor([&] { return lines(a_.brsctl({"log", "show"}).output) == 3; }))
        << a_.brsctl({"log", "show"}).output;
    // "-n 1" keeps only the newest record, the one from port 51002, printed as a single JSON line.
    RunResult last = a_.brsctl({"log", "show", "firewall", "-n", "1", "--json"});
    ASSERT_EQ(last.status, 0) << last.output;
    EXPECT_EQ(lines(last.output), 1);
    EXPECT_THAT(last.output, HasSubstr("\"sourcePort\":51002"));
    EXPECT_THAT(last.output, HasSubstr("\"source\":\"10.0.0.5\""));
    EXPECT_EQ(a_.brsctl({"log", "clear", "firewall"}).status, 0);
    // Clearing also takes effect asynchronously, so the test polls until the log is empty.
    EXPECT_TRUE(waitFor([&] { return lines(a_.brsctl({"log", "show"}).output) == 0; }));
}

TEST_F(BrsctlTest, UsersTheDaemonDoesNotAdmitAreRefusedPlainly) {
    // brsctlAsAlice uses the first machine account, but the test root defines alice and bob only
    // when it finds two accounts.
    if (a_.accountCount() < 2) GTEST_SKIP() << "this machine has fewer than two unprivileged accounts";
    // The file is valid, so the apply below can fail only because alice lacks the rights.
    writeText(a_.system.root().path() + "/config.json", "{\"rules\": []}");
    const std::vector<std::vector<std::string>> changes = {
        {"off"},
        {"rules", "add", "allow tcp in from any to any port 22"},
        {"rules", "delete", "--index", "1"},
        {"apps", "add", "allow", "/usr/bin/curl"},
        {"policy", "set", "tcpOut", "deny"},
        {"switch", "set", "loopback", "on"},
        {"users", "add", "authorized", "alice"},
        {"log", "clear"},
        {"apply", a_.system.root().path() + "/config.json"},
    };
    // The deny rule gives "delete --index 1" something to remove and gives the later listing a
    // line; this call's result is not checked.
    a_.brsctl({"rules", "add", "deny tcp in from any to any port 23"});
    const std::string before = a_.driverState();
    for (const auto& words : changes) {
        RunResult r = a_.brsctlAsAlice(words);
        // Each change alice tries must exit with 1 and print the refusal text, naming both ways to
        // gain the right.
        EXPECT_EQ(r.status, 1) << words[0] << ": " << r.output;
        EXPECT_THAT(r.output, HasSubstr("brsctl: not authorized to ")) << words[0];
        EXPECT_THAT(r.output, HasSubstr("(run as root or unlock the pane)")) << words[0];
    }
    // None of the refused attempts may change the driver.
    EXPECT_EQ(a_.driverState(), before);
    // Reading is open to every local user.
    RunResult list = a_.brsctlAsAlice({"rules", "list"});
    EXPECT_EQ(list.status, 0) << list.output;
    EXPECT_EQ(list.output, "    1 deny tcp in from any port all to any port 23\n");
    // An authorized user may change what the pane may change.
    ASSERT_EQ(a_.brsctl({"users", "add", "authorized", "alice"}).status, 0);
    // Once alice is on the authorized list, the same kind of change now succeeds.
    RunResult authorized = a_.brsctlAsAlice({"rules", "add", "allow tcp in from any to any port 22"});
    EXPECT_EQ(authorized.status, 0) << authorized.output;
}

// ---- log export ----

std::string readBytes(const std::string& path) {
    // Opened in binary mode, so the UTF-16 bytes are read exactly as written.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The text export's lines: UTF-16 big-endian after its byte-order mark.
std::string utf8OfExport(const std::string& bytes) {
    // Returns a marker string instead of failing, so a missing byte-order mark shows up as a
    // readable mismatch in the comparison.
    if (bytes.size() < 2 || bytes.compare(0, 2, "\xFE\xFF") != 0) return "no byte-order mark";
    std::u16string units;
    // Joins each pair of bytes high byte first, e.g. 0x00 0x41 becomes unit 0x0041; the condition
    // i + 1 < size drops an odd trailing byte.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
        units += static_cast<char16_t>((static_cast<unsigned char>(bytes[i]) << 8) | static_cast<unsigned char>(bytes[i + 1]));
    return QString::fromStdU16String(units).toStdString();
}

// The names are sorted, so two listings of the same folder compare equal whatever order the
// directory gives them in.
std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Fills the firewall log with kRecords records before each test and makes an exports folder inside
// the test root.
class BrsctlLogExportTest : public BrsctlTest {
protected:
    void SetUp() override {
        BrsctlTest::SetUp();
        // When the base SetUp skips (not running as root), no system is running, so nothing is
        // injected.
        if (IsSkipped()) return;
        std::vector<brisel_message_entry> entries;
        // Uses ports 51000 to 51039: odd ports are allowed and even ports denied, so there are 20
        // records of each.
        for (uint16_t port = 51000; port < 51000 + kRecords; ++port)
            entries.push_back(makeEntry(EVT_LOG | EVT_TCP | (port % 2 ? EVT_ALLOWED : EVT_DENIED) | EVT_NO_DISPATCH, port));
        a_.system.inject(entries);
        ASSERT_TRUE(waitFor([&] { return lineCount(a_.brsctl({"log", "show"}).output) == kRecords; }))
            << a_.brsctl({"log", "show"}).output;
        folder_ = a_.system.root().path() + "/exports";
        fs::create_directories(folder_);
    }
    static long lineCount(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }

    static constexpr uint16_t kRecords = 40;
    std::string folder_;
};

TEST_F(BrsctlLogExportTest, BothFormatsHoldEveryRecordOfTheLog) {
    const std::string text = folder_ + "/firewall.txt";
    const std::string tsv = folder_ + "/firewall.tsv";
    // The pre-filled 20000 bytes would survive at the end of the file if the export only overwrote
    // or appended to it.
    std::ofstream(text) << std::string(20000, 'o');  // an existing file is replaced, not appended to
    RunResult r = a_.brsctl({"log", "export", text});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, "");  // quiet on success
    // The text export holds the viewer's lines, which log show prints too.
    EXPECT_EQ(utf8OfExport(readBytes(text)), a_.brsctl({"log", "show"}).output);

    r = a_.brsctl({"log", "export", "firewall", tsv, "--format", "tsv"});
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string table = readBytes(tsv);
    // The first line, including its line feed, must equal the header constant.
    EXPECT_EQ(table.substr(0, table.find('\n') + 1), kBRSTabSeparatedHeader);
    // Expects one line for the header plus one line per record: 40 + 1 = 41.
    EXPECT_EQ(lineCount(table), kRecords + 1);
    // Both outcomes appear because the ports alternate between allowed and denied.
    EXPECT_THAT(table, HasSubstr("\tERR!\t10.0.0.5\t22\tTCP\n"));
    EXPECT_THAT(table, HasSubstr("\tOK\t10.0.0.5\t22\tTCP\n"));

    // The application log is text only; words that are no log or format are refused.
    for (std::vector<std::string> words : std::vector<std::vector<std::string>>{
             {"log", "export", "app", tsv, "--format", "tsv"},
             {"log", "export", tsv, "--format", "csv"},
             {"log", "export", "apps", tsv},
             {"log", "export"}}) {
        RunResult refused = a_.brsctl(words);
        // Each refused command exits with 1 and points to the log help.
        EXPECT_EQ(refused.status, 1) << words.back();
        EXPECT_THAT(refused.output, HasSubstr("see brsctl log --help")) << words.back();
    }
    // The refused commands left the earlier table file byte for byte as it was.
    EXPECT_EQ(readBytes(tsv), table);
}

TEST_F(BrsctlLogExportTest, AFileThatCannotBeWrittenWholeIsLeftAsItWas) {
    const std::string old = folder_ + "/old.txt";
    std::ofstream(old) << "the previous export";
    struct Case {
        const char* name;
        std::string program;
        std::vector<std::string> args;
        std::string path;
        const char* reason;
    } cases[] = {
        {"missing folder", BRSCTL_PATH, {"log", "export", folder_ + "/none/x.txt"}, folder_ + "/none/x.txt",
         "No such file or directory"},
        // The file size limit lets the export stop part way through.
        {"file size limit", "/bin/sh",
         {"-c", "trap '' XFSZ; ulimit -f 2; exec \"$0\" log export \"$1\"", BRSCTL_PATH, old}, old,
         "File too large"},
    };
    // In the file size case, the shell ignores SIGXFSZ so the write fails with EFBIG instead of
    // killing brsctl. "ulimit -f 2" caps the file at two blocks, and $0 and $1 take BRSCTL_PATH
    // and the old file's path.
    for (const Case& c : cases) {
        const std::vector<std::string> before = filesIn(folder_);
        RunResult r = runProgram(c.program, c.args, {}, a_.environment());
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_THAT(r.output, HasSubstr("brsctl: could not write " + c.path + ": " + c.reason)) << c.name;
        EXPECT_EQ(filesIn(folder_), before) << c.name;  // no temporary file left behind
    }
    // Even though the limited export wrote part of its data, the earlier file's content is intact.
    EXPECT_EQ(readBytes(old), "the previous export");
}

// Reading the logs is open to every local user, as in the pane: a user the
// daemon does not admit to changes exports the same file, and may not
// write where the account may not.
TEST_F(BrsctlLogExportTest, AUserWithoutRightsExportsAsThePaneLetsThem) {
    // alice is the first machine account, which the fixture maps into the test root.
    if (a_.accountCount() < 1) GTEST_SKIP() << "this machine has no unprivileged account";
    const std::string open = folder_ + "/open";
    fs::create_directories(open);
    // Mode 01777 makes the folder world-writable with the sticky bit, so alice can create her file
    // there.
    chmod(open.c_str(), 01777);
    ASSERT_EQ(a_.brsctl({"log", "export", folder_ + "/root.txt"}).status, 0);
    RunResult mine = a_.brsctlAsAlice({"log", "export", open + "/alice.txt"});
    ASSERT_EQ(mine.status, 0) << mine.output;
    // The unprivileged export must be byte for byte the same as root's export of the same log.
    EXPECT_EQ(readBytes(open + "/alice.txt"), readBytes(folder_ + "/root.txt"));

    // folder_ is created by the root test process, and mode 0755 keeps alice from creating files
    // in it.
    chmod(folder_.c_str(), 0755);
    RunResult refused = a_.brsctlAsAlice({"log", "export", folder_ + "/alice.txt"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_THAT(refused.output, HasSubstr("could not write " + folder_ + "/alice.txt: Permission denied"));
    // The refused export must not leave even an empty file behind.
    EXPECT_FALSE(fs::exists(folder_ + "/alice.txt"));
    // Clearing stays a change the daemon refuses.
    EXPECT_THAT(a_.brsctlAsAlice({"log", "clear"}).output, HasSubstr("brsctl: not authorized to clear the logs"));
}

}  // namespace
}  // namespace brs::test
