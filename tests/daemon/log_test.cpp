/*
 * EventLog is tested against files under a temporary root. Packet events become 40-byte big-endian
 * records in the firewall log, and app events become 1040-byte records in the app log. Opening a
 * log appends to an existing file and sets mode 0644; truncation recreates the file; a symlink at
 * a log's path is refused. Failures call the fatal callback, which here throws FatalLog, and an
 * optional byte limit drops records and logs one line per full log.
 */
#include "log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "log_listener.h"
#include "paths.h"
#include "records/byteorder.h"
#include "records/codes.h"
#include "temp_root.h"

namespace brs::daemon {
namespace {

// Thrown by the fatal callback, so the fatal path surfaces as an exception that EXPECT_THROW can
// catch.
struct FatalLog : std::runtime_error {
    FatalLog() : std::runtime_error("fatal") {}
};

class EventLogTest : public ::testing::Test {
protected:
    // The log folder's parents exist before any test opens logs.
    EventLogTest() { root.makeParents(paths::kFirewallLog); }
    std::string firewall() const { return root.readFile(paths::kFirewallLog); }
    std::string apps() const { return root.readFile(paths::kAppLog); }
    // A failed stat leaves the zero-initialised struct as it is, so a missing file reports mode 0.
    mode_t modeOf(std::string_view p) const {
        struct stat st{};
        stat(root.real(p).c_str(), &st);
        return st.st_mode & 07777;
    }

    test::TempRoot root;
    EventLog log{[] { throw FatalLog(); }};
};

// Every field gets a distinct value so each one can be found in the record layout. The interface
// name is exactly 16 characters to fill its field.
brisel_message_entry packetEvent(int32_t flags) {
    brisel_message_entry e;
    e.flags = flags;
    e.unit = 1;
    e.src_port = {8, 0};
    e.dst_port = {3, 0};
    e.src_addr = 0x0A000005;
    e.dst_addr = 0x0A000001;
    e.interface_name.set("0123456789abcdef");
    e.timestamp = {1700000000u, 7};
    return e;
}

// The offsets are 0 flags, 4 unit, 8 source port, 10 destination port (the ICMP type for ICMP), 12
// timestamp seconds, 16 destination address, 20 source address, and 24 to 39 the 16-byte interface
// name.
TEST_F(EventLogTest, PacketEventBecomesOne40ByteRecord) {
    log.openLogs();
    log.writeEvent(packetEvent(EVT_LOG | EVT_ICMP));
    std::string f = firewall();
    ASSERT_EQ(f.size(), 40u);
    EXPECT_EQ(apps().size(), 0u);
    auto* b = reinterpret_cast<const uint8_t*>(f.data());
    EXPECT_EQ(be::get32(b), static_cast<uint32_t>(EVT_LOG | EVT_ICMP));
    EXPECT_EQ(be::get32(b + 4), 1u);
    EXPECT_EQ(be::get16(b + 8), 8);   // source port low element
    EXPECT_EQ(be::get16(b + 10), 3);  // the ICMP type
    EXPECT_EQ(be::get32(b + 12), 1700000000u);
    EXPECT_EQ(be::get32(b + 16), 0x0A000001u);  // destination before source
    EXPECT_EQ(be::get32(b + 20), 0x0A000005u);
    EXPECT_EQ(f.substr(24), "0123456789abcdef");  // full width, no terminator
}

// "/usr/bin/curl" is 13 bytes, so a NUL at offset 29 shows the path field starts at 16 and is
// padded with zeros.
TEST_F(EventLogTest, AppEventGoesOnlyToTheAppLog) {
    log.openLogs();
    brisel_message_entry e = packetEvent(EVT_LOG | EVT_APP | EVT_OUTBOUND);
    e.uid = 501;
    e.app_path.set("/usr/bin/curl");
    log.writeEvent(e);
    std::string a = apps();
    ASSERT_EQ(a.size(), 1040u);
    EXPECT_EQ(firewall().size(), 0u);
    auto record = decodeRecord<app_log_record>(std::span(reinterpret_cast<const uint8_t*>(a.data()), a.size()));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->uid, 501u);
    EXPECT_EQ(record->remote_addr, 0x0A000001u);
    EXPECT_EQ(record->app_path.str(), "/usr/bin/curl");
    EXPECT_EQ(a[16 + 13], '\0');
    EXPECT_EQ(a.back(), '\0');
}

// The existing 40 bytes at mode 0600 are kept, the mode becomes 0644, and the new record is
// appended after them.
TEST_F(EventLogTest, ExistingFileIsAppendedToAndItsModeSet) {
    root.writeFile(paths::kFirewallLog, std::string(40, 'x'));
    chmod(root.real(paths::kFirewallLog).c_str(), 0600);
    log.openLogs();
    EXPECT_EQ(modeOf(paths::kFirewallLog), 0644u);
    log.writeEvent(packetEvent(EVT_LOG | EVT_TCP));
    EXPECT_EQ(firewall().size(), 80u);
    EXPECT_EQ(firewall().substr(0, 40), std::string(40, 'x'));
}

// Both files end up 0644 even under umask 077, so the mode is set explicitly. Writes after
// truncation go to the new file.
TEST_F(EventLogTest, TruncationRecreatesAnEmpty0644File) {
    umask(077);
    log.openLogs();
    log.writeEvent(packetEvent(EVT_LOG | EVT_TCP));
    log.writeEvent(packetEvent(EVT_LOG | EVT_APP));
    log.truncateFirewallLog();
    log.truncateAppLog();
    umask(022);
    EXPECT_EQ(firewall().size(), 0u);
    EXPECT_EQ(apps().size(), 0u);
    EXPECT_EQ(modeOf(paths::kFirewallLog), 0644u);
    EXPECT_EQ(modeOf(paths::kAppLog), 0644u);
    log.writeEvent(packetEvent(EVT_LOG | EVT_UDP));
    auto f = firewall();
    ASSERT_EQ(f.size(), 40u);
    EXPECT_EQ(be::get32(reinterpret_cast<const uint8_t*>(f.data())), static_cast<uint32_t>(EVT_LOG | EVT_UDP));
}

// After the unlink, writes still go to the open, unlinked file, so the path does not reappear.
// Truncation opens a new file at the path.
TEST_F(EventLogTest, DeletedFileKeepsReceivingUntilTheNextTruncation) {
    log.openLogs();
    unlink(root.real(paths::kFirewallLog).c_str());
    log.writeEvent(packetEvent(EVT_LOG | EVT_TCP));
    EXPECT_FALSE(access(root.real(paths::kFirewallLog).c_str(), F_OK) == 0);
    log.truncateFirewallLog();
    log.writeEvent(packetEvent(EVT_LOG | EVT_TCP));
    EXPECT_EQ(firewall().size(), 40u);
}

// A folder at the file's path makes the open fail. The fatal callback fires, and the message names
// the log's path.
TEST_F(EventLogTest, UnopenableLogIsFatalWithItsMessage) {
    test::LogListener listener(root.real(paths::kLogSocket));
    root.makeParents(std::string(paths::kFirewallLog) + "/x");  // a folder where the file should be
    EXPECT_THROW(log.openLogs(), FatalLog);
    EXPECT_TRUE(listener.waitForText("BRSDaemon: Cannot open logfile " + std::string(paths::kFirewallLog)));
}

// The symlink points at a 0600 file; the open is refused, and the target's contents and mode are
// unchanged.
TEST_F(EventLogTest, ALinkInALogsPlaceIsRefusedNotFollowed) {
    test::LogListener listener(root.real(paths::kLogSocket));
    root.writeFile("/etc/passwd", "root:x:0:0::/root:/bin/sh\n");
    ASSERT_EQ(chmod(root.real("/etc/passwd").c_str(), 0600), 0);
    ASSERT_EQ(symlink(root.real("/etc/passwd").c_str(), root.real(paths::kFirewallLog).c_str()), 0);
    EXPECT_THROW(log.openLogs(), FatalLog);
    EXPECT_TRUE(listener.waitForText("BRSDaemon: Cannot open logfile " + std::string(paths::kFirewallLog)));
    EXPECT_EQ(root.readFile("/etc/passwd"), "root:x:0:0::/root:/bin/sh\n");
    EXPECT_EQ(modeOf("/etc/passwd"), 0600u);
}

// The callback gets the path and a truncate function. It sees the 40-byte file while the log is
// locked, and truncate empties it in place.
TEST_F(EventLogTest, LockedHoldSeesTheFileAndTruncatesInPlace) {
    log.openLogs();
    log.writeEvent(packetEvent(EVT_LOG | EVT_TCP));
    std::size_t seen = 0;
    log.withFirewallLogLocked([&](const std::string& path, const std::function<void()>& truncate) {
        struct stat st{};
        stat(path.c_str(), &st);
        seen = static_cast<std::size_t>(st.st_size);
        truncate();
    });
    EXPECT_EQ(seen, 40u);
    EXPECT_EQ(firewall().size(), 0u);
}

// A bounded log drops what would take it past its limit, says so once, and
// takes records again once it is emptied; the other log is not affected.
TEST_F(EventLogTest, AFullLogDropsRecordsWithOneLineUntilItIsEmptied) {
    test::LogListener listener(root.real(paths::kLogSocket));
    // A 100-byte limit holds two 40-byte records, since a third would make 120.
    EventLog bounded([] { throw FatalLog(); }, 100);  // two packet records
    bounded.openLogs();
    for (int i = 0; i < 4; ++i) bounded.writeEvent(packetEvent(EVT_LOG | EVT_TCP));
    EXPECT_EQ(firewall().size(), 80u);
    // 1040 bytes is more than 100, so even the first app record is dropped.
    bounded.writeEvent(packetEvent(EVT_LOG | EVT_APP));  // 1040 bytes: over the limit at once
    EXPECT_EQ(apps().size(), 0u);
    const std::string full =
        "BRSDaemon: The packet log has reached its limit of 100 bytes; new records are dropped "
        "until it is flushed";
    EXPECT_TRUE(listener.waitForText(full));
    EXPECT_TRUE(listener.waitForText(
        "BRSDaemon: The app log has reached its limit of 100 bytes; new records are dropped until "
        "it is flushed"));
    const auto texts = listener.texts();
    // Two packet records were dropped, but the limit message appears only once.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), full), 1);

    // Emptying the log lets it take records again.
    bounded.truncateFirewallLog();
    bounded.writeEvent(packetEvent(EVT_LOG | EVT_UDP));
    EXPECT_EQ(firewall().size(), 40u);
}

}  // namespace
}  // namespace brs::daemon
