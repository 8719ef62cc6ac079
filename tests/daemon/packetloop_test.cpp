/*
 * Checks runPacketLoop, which pulls encoded records of brisel_message_entry::kSize bytes through a
 * GetPacket callback, writes the logged ones to the firewall log and hands the others to a
 * PacketDispatch by their flag word. The first test feeds five records, lets the loop end when the
 * callback fails with EINVAL, and compares the log's size and both dispatch lists with what each
 * case expects. The second test shows that any other read error ends the process with status 255
 * without running its exit handlers.
 */
#include "packetloop.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <deque>
#include <vector>

#include "paths.h"
#include "records/codes.h"
#include "temp_root.h"

namespace brs::daemon {
namespace {

// Keeps only the flag word of each record it receives, in arrival order, so the lists compare
// directly with the expected ones built from the cases.
struct RecordingDispatch : PacketDispatch {
    std::vector<int32_t> info, alerts;
    void processInfoPacket(const brisel_message_entry& e) override { info.push_back(e.flags); }
    void sendPacketInfoToAlert(const brisel_message_entry& e) override {
        EXPECT_EQ(e.next, 0u);
        EXPECT_EQ(e.prev, 0u);
        alerts.push_back(e.flags);
    }
};

TEST(PacketLoop, DispatchByFlagWord) {
    test::TempRoot root;
    root.makeParents(paths::kFirewallLog);
    EventLog log([] { FAIL() << "log did not open"; });
    log.openLogs();

    struct Case {
        int32_t flags;
        bool logged, info, alerted;
    } cases[] = {
        {EVT_LOG | EVT_NO_DISPATCH, true, false, false},
        {EVT_INFO | EVT_LOG, true, true, false},
        {EVT_TCP | EVT_ASK | EVT_ALERT, false, false, true},
        {EVT_INFO | EVT_NO_DISPATCH, false, true, false},
        {EVT_LOG | EVT_RULE_EXPIRED, true, false, true},
    };
    // Rows 2 and 4 are expected at processInfoPacket, so EVT_NO_DISPATCH does not hold back an
    // info record; row 5 reaches the alerter without EVT_ALERT.
    std::deque<brisel_message_entry> queue;
    for (const auto& c : cases) {
        brisel_message_entry e;
        e.flags = c.flags;
        e.next = 0xAAAA;  // links from the driver are cleared before anyone sees them
        e.prev = 0xBBBB;
        queue.push_back(e);
    }
    GetPacket get = [&](std::array<uint8_t, brisel_message_entry::kSize>& buf) {
        if (queue.empty()) {
            errno = EINVAL;
            return -1;
        }
        encodeRecord(queue.front(), std::span<uint8_t, brisel_message_entry::kSize>(buf));
        queue.pop_front();
        return 0;
    };
    RecordingDispatch dispatch;
    runPacketLoop(get, log, dispatch);  // returns on EINVAL

    std::size_t logged = 0;
    std::vector<int32_t> info, alerts;
    for (const auto& c : cases) {
        logged += c.logged;
        if (c.info) info.push_back(c.flags);
        if (c.alerted) alerts.push_back(c.flags);
    }
    // Each logged record adds 40 bytes: rows 1, 2 and 5 are logged, so the file should hold 120
    // bytes.
    EXPECT_EQ(root.readFile(paths::kFirewallLog).size(), logged * 40);
    EXPECT_EQ(dispatch.info, info);
    EXPECT_EQ(dispatch.alerts, alerts);
}

TEST(PacketLoopDeath, OtherReadErrorsEndTheWorker) {
    GetPacket get = [](std::array<uint8_t, brisel_message_entry::kSize>&) {
        errno = EIO;
        return -1;
    };
    RecordingDispatch dispatch;
    EXPECT_EXIT(
        {
            // An exit that ran the process's exit handlers (and with them
            // the static destructors) would end with status 3.
            std::atexit([] { _exit(3); });
            EventLog log([] {});
            runPacketLoop(get, log, dispatch);
        },
        ::testing::ExitedWithCode(255), "");
}

}  // namespace
}  // namespace brs::daemon
