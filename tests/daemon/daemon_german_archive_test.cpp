// The daemon's archive lines in the user's language: the daemon takes the
// words of its archives from the configuration window's table, so a German
// table gives German lines.
#include <QtCore/QStringDecoder>
#include <cstdlib>
#include <zlib.h>

#include "daemon_test_fixture.h"
#include "localizable.h"
#include "logexport.h"

namespace brs::test {
namespace {

using namespace std::chrono_literals;

// 2004-03-15 22:12:01 UTC.
constexpr int32_t kEventDate = 1079388721;

// The lines of a gzip archive of UTF-16 big-endian text after its
// byte-order mark.
std::vector<std::string> archiveLines(const std::string& realPath) {
    // Reads the whole decompressed file into memory; an archive that cannot be opened yields no
    // lines, so a caller's wait keeps polling until the file exists.
    gzFile file = gzopen(realPath.c_str(), "rb");
    if (file == nullptr) return {};
    std::string bytes;
    char buffer[4096];
    // gzread returns 0 at the end and a negative value on error, and either ends the loop, so a
    // read error keeps only the bytes read so far.
    for (int n; (n = gzread(file, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<size_t>(n));
    gzclose(file);
    QStringDecoder utf16(QStringDecoder::Utf16BE);
    // Drops the first two bytes unchecked as the byte-order mark; the min keeps the slice in range
    // for files shorter than two bytes, so an empty file gives an empty text.
    const QString text = utf16(QByteArrayView(bytes).sliced(std::min<size_t>(bytes.size(), 2)));
    std::vector<std::string> lines;
    // Dropping empty parts means the final line feed adds no empty entry at the end.
    for (const QString& line : text.split(u'\n', Qt::SkipEmptyParts)) lines.push_back(line.toStdString());
    return lines;
}

class GermanArchiveTest : public DaemonTest {
protected:
    void SetUp() override {
        // The base setup runs first so the temporary root exists before anything is placed in it;
        // all of this precedes startDaemon in the test body.
        DaemonTest::SetUp();
        // German texts; the C library's dates (no German locale needs to be
        // installed on the machine), in UTC.
        for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"}) unsetenv(variable);
        setenv("LANG", "de_DE.UTF-8", 1);
        // LC_TIME=C keeps dates in the C library's form, as in the 03/15/04 22:12:01 of the
        // expected lines.
        setenv("LC_TIME", "C", 1);
        setenv("TZ", "UTC", 1);
        const std::string resources =
            system_.root().real(std::string(paths::kPrefPane) + "/" + std::string(kBundleResourcesDir));
        fs::create_directories(resources);
        // The daemon takes its archive words from this table in the pane's resources under the
        // root.
        fs::copy_file(std::string(BRS_PREFS_RESOURCES_DIR) + "/Localizable_de.qm",
                      resources + "/Localizable_de.qm");
        system_.root().writeFile(paths::kPasswdFile, "alice:x:501:20::/Users/alice:/bin/sh\n");
        // A daily flush due since 2004, with archives.
        system_.root().makeParents(paths::kDaemonSettings);
        // Flush mode 1 with a flush date long past makes a flush due as soon as the daemon starts;
        // logExportOnFlush makes that flush write archives.
        system_.root().writeFile(paths::kDaemonSettings,
                                 "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                                 "<key>logFlushMode</key><integer>1</integer>"
                                 "<key>logExportOnFlush</key><true/>"
                                 "<key>logFlushDate</key><date>2004-03-15T22:12:01Z</date>"
                                 "</dict></plist>");
    }
};

TEST_F(GermanArchiveTest, AFlushArchivesTheEventsInTheWordsOfTheGermanTable) {
    packet_log_record packet;
    packet.flags = EVT_DENIED | EVT_TCP;
    packet.date = kEventDate;
    packet.src_addr = 0x0A000005;
    packet.src_port = 51000;
    packet.dst_addr = 0x0A000001;
    packet.dst_port = 22;
    packet.interface_name.set("en");
    app_log_record app;
    app.flags = EVT_APP | EVT_ALLOWED | EVT_OUTBOUND;
    app.uid = 501;
    app.date = kEventDate;
    app.remote_addr = 0x5DB8D822;
    app.app_path.set("/usr/bin/curl");
    system_.root().makeParents(paths::kFirewallLog);
    system_.root().writeFile(paths::kFirewallLog, recordBytes(packet));
    system_.root().writeFile(paths::kAppLog, recordBytes(app));
    startDaemon();

    // Archive names follow the current date, not the events' date, because the flush runs now.
    const daemon::LogArchivePaths archives = daemon::LogArchivePaths::forDate(std::time(nullptr));
    ASSERT_TRUE(waitForFileSize(paths::kFirewallLog, 0, 20s));
    // An emptied firewall log does not show that the archives are finished, so the test also waits
    // for the application archive to hold a line.
    ASSERT_TRUE(waitFor([&] { return !archiveLines(system_.root().real(archives.application)).empty(); }));
    EXPECT_EQ(archiveLines(system_.root().real(archives.firewall)),
              std::vector<std::string>{"03/15/04 22:12:01 verweigert TCP 10.0.0.5:51000 an 10.0.0.1:22 über en0"});
    EXPECT_EQ(archiveLines(system_.root().real(archives.application)),
              std::vector<std::string>{
                  "03/15/04 22:12:01 curl erlaubt unter Benutzer alice mit Zugriff auf IP 93.184.216.34"});
}

}  // namespace
}  // namespace brs::test
