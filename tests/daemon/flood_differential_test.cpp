// The daemon's flood checks against the plain record-by-record and
// slot-by-slot versions on long random packet streams: the same counts for
// every packet and the same history after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "flood_reference.h"
#include "flood_stream.h"
#include "floodhistory.h"
#include "floodvector.h"

namespace brs::daemon {
namespace {

using floodtest::PacketStream;
using floodtest::StreamShape;

// Scan and flood thresholds as the watchers derive them, plus pairs that
// only the check sees: zero, a small flood threshold from the 16-bit wrap
// of a huge scan threshold, and flood thresholds beyond 16 bits.
const std::vector<std::pair<uint16_t, uint32_t>> kDefault{{30, 120}};
const std::vector<std::pair<uint16_t, uint32_t>> kEdges{
    {30, 120},  {0, 0},     {1, 4},     {2, 8},     {3, 12}, {5, 0},
    {4, 65535}, {16384, 0}, {16385, 4}, {3, 65540}, {6, 3}};

const StreamShape kShapes[] = {
    {"FewSourcesManyPorts", 40000, 3, 60, 1, 0.02, 0.0005, 0.0, kDefault, 1},
    {"FewSourcesEdgeThresholds", 40000, 2, 12, 2, 0.05, 0.001, 0.0, kEdges, 2},
    // A thousand packets a second: the history fills to its cap, then a
    // pause lets all of it expire.
    {"FullHistory", 13000, 100, 17, 1, 0.001, 0.0, 0.0, kDefault, 3, 11000},
    {"ClockSetBack", 30000, 4, 40, 3, 0.03, 0.002, 0.003, kEdges, 4},
    {"ManyInterfaces", 30000, 5, 20, 8, 0.04, 0.001, 0.001, kEdges, 5},
    {"TinyThresholdsBusyPorts", 30000, 3, 5, 2, 0.01, 0.001, 0.0,
     std::vector<std::pair<uint16_t, uint32_t>>{{1, 4}, {0, 0}, {2, 1}}, 6},
};

std::vector<brisel_flood_packet> recordsOf(const ArchiveQueue& q) {
    std::vector<brisel_flood_packet> out;
    for (const archive_item* i = q.getHead(); i != nullptr; i = i->next) out.push_back(i->record);
    return out;
}

class FloodDifferential : public ::testing::TestWithParam<StreamShape> {};

TEST_P(FloodDifferential, IndexedHistoryGivesTheCountsAndRemovalsOfTheWholeHistoryWalk) {
    const StreamShape& shape = GetParam();
    PacketStream stream(shape);
    ScalarFloodHistory fast;
    reference::ScalarHistory slow;
    std::size_t scans = 0, floods = 0, fullest = 0;
    for (int i = 0; i < shape.packets; ++i) {
        auto s = stream.next();
        brisel_flood_packet n = floodRecordFrom(s.entry);
        FloodCounts want = slow.check(n, s.scanThreshold, s.floodThreshold, s.now);
        FloodCounts got = fast.check(n, s.scanThreshold, s.floodThreshold, s.now);
        ASSERT_EQ(got, want) << "packet " << i;
        if (want.scan >= s.scanThreshold && want.scan > 0)
            ++scans;
        else if (want.flood >= s.floodThreshold && want.flood > 0)
            ++floods;
        n.date = static_cast<int32_t>(s.addedAt);
        slow.addItem(n);
        fast.addItem(n);
        ASSERT_EQ(fast.count(), slow.history.count()) << "packet " << i;
        fullest = std::max(fullest, fast.count());
        if (i % 101 == 0) {
            ASSERT_EQ(recordsOf(fast.archive()), recordsOf(slow.history)) << "packet " << i;
        }
    }
    EXPECT_EQ(recordsOf(fast.archive()), recordsOf(slow.history));
    // The stream really made the check count, remove and expire.
    EXPECT_GT(scans, 0u);
    EXPECT_GT(slow.expiredTotal, 0u);
    if (std::string(shape.name) == "FullHistory") {
        EXPECT_EQ(fullest, ArchiveQueue::kLimit);
    } else {
        EXPECT_GT(floods, 0u);
    }
}

TEST_P(FloodDifferential, VectorUnitsGiveTheCountsAndSlotsOfTheSlotBySlotCheck) {
    const StreamShape& shape = GetParam();
    PacketStream stream(shape);
    uint32_t slowStart = 0, fallbackStart = 0, unitStart = 0;
    reference::VectorHistory slow(slowStart);
    VectorFloodHistory fallback(fallbackStart, VectorFloodHistory::Unit::portable);
    VectorFloodHistory unit(unitStart, VectorFloodHistory::bestUnit());
    std::size_t scans = 0, floods = 0;
    // Ten thousand packets pass through the 1021 slots ten times over.
    const int packets = std::min(shape.packets, 10000);
    for (int i = 0; i < packets; ++i) {
        auto s = stream.next();
        // Checked a second after queueing now and then.
        auto p = vectorRecordFrom(floodRecordFrom(s.entry), static_cast<uint32_t>(s.now));
        const auto now = static_cast<uint32_t>(s.addedAt);
        FloodCounts want = slow.check(p, s.scanThreshold, s.floodThreshold, now);
        for (auto* fast : {&fallback, &unit}) {
            SCOPED_TRACE(fast == &unit ? "vector unit" : "fallback");
            ASSERT_EQ(fast->check(p, s.scanThreshold, s.floodThreshold, now), want)
                << "packet " << i;
            ASSERT_EQ(fast->nextSlot(), slow.slot) << "packet " << i;
            if (i % 97 == 0 || i + 1 == packets) {
                for (int slot = 0; slot < VectorFloodHistory::kSlots; ++slot) {
                    ASSERT_EQ(fast->address(slot), slow.address[slot]);
                    ASSERT_EQ(fast->protoPort(slot), slow.protoPort[slot]);
                    ASSERT_EQ(fast->ifHash(slot), slow.ifHash[slot]);
                    ASSERT_EQ(fast->time(slot), slow.time[slot]);
                    ASSERT_EQ(fast->counters(slot), slow.counters[slot])
                        << "slot " << slot << " packet " << i;
                }
            }
        }
        ASSERT_EQ(fallbackStart, slowStart) << "packet " << i;
        ASSERT_EQ(unitStart, slowStart) << "packet " << i;
        scans += want.scan != 0;
        floods += want.flood != 0;
    }
    EXPECT_GT(scans, 0u);
    if (std::string(shape.name) != "FullHistory") {
        EXPECT_GT(floods, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, FloodDifferential, ::testing::ValuesIn(kShapes),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brs::daemon
