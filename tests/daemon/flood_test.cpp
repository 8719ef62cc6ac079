// Flood and port-scan detection: the flood record, the lists, the checks of
// both watchers on the cases that matter, and the detector's switching,
// settings, alerts and messages.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

#include "flood_stream.h"
#include "floodalertlink.h"
#include "flooddetector.h"
#include "floodhistory.h"
#include "floodvector.h"
#include "log_listener.h"
#include "paths.h"
#include "records/codes.h"
#include "settings.h"
#include "temp_root.h"

namespace brs::daemon {
namespace {

using floodtest::infoEntry;

constexpr uint32_t kSource = 0x0A000005;  // 10.0.0.5
constexpr int64_t kT0 = 1086084000;

// ---- flood and vector records ----

TEST(FloodRecord, ProtocolCodeFollowsTheEntryFlagsAndTheSynBit) {
    // Each row gives entry flags, TCP flags and the expected code: any set SYN bit makes a SYN,
    // UDP ignores the TCP flags, and an entry that is neither TCP nor UDP falls to ICMP.
    struct Row {
        int32_t flags;
        int32_t tcpFlags;
        uint8_t code;
    } rows[] = {
        {EVT_INFO | EVT_TCP, TCP_FLAG_SYN, kFloodSYN},
        {EVT_INFO | EVT_TCP, 0x12, kFloodSYN},  // SYN with ACK
        {EVT_INFO | EVT_TCP, 0x10, kFloodTCP},
        {EVT_INFO | EVT_UDP, TCP_FLAG_SYN, kFloodUDP},
        {EVT_INFO | EVT_ICMP, 0, kFloodICMP},
        {EVT_INFO, 0, kFloodICMP},  // neither TCP nor UDP
    };
    for (const Row& r : rows) {
        brisel_message_entry e{};
        e.flags = r.flags;
        e.tcp_flags = r.tcpFlags;
        EXPECT_EQ(floodRecordFrom(e).protocol, r.code) << std::hex << r.flags << " " << r.tcpFlags;
    }
}

TEST(FloodRecord, TakesSourceLowDestinationPortInterfaceAndUnit) {
    brisel_message_entry e = infoEntry(kSource, kFloodUDP, 8080, "abcdefghijklmnop", 3);
    // A high port must not leak into the record, which takes only the low destination port.
    e.dst_port.high = 9000;
    e.timestamp.tv_sec = 77;
    brisel_flood_packet r = floodRecordFrom(e);
    EXPECT_EQ(r.ip, kSource);
    EXPECT_EQ(r.dst_port, 8080);
    EXPECT_EQ(r.interface_name, e.interface_name);
    EXPECT_EQ(r.unit, 3);
    EXPECT_EQ(r.date, 0);  // set when the record enters the history
}

TEST(FloodRecord, InterfaceHashAndVectorRecordWords) {
    TextField<16> en, ppp, full, trailing;
    en.set("en");
    ppp.set("ppp");
    full.set("abcdefghijklmnop");
    trailing.set("en");
    trailing.bytes[9] = 'x';  // after the terminating zero: not part of the name
    // x = 101 + 110 + unit; x + (x >> 16) + (x << 16) - 1
    EXPECT_EQ(interfaceHash(en, 0), 211u + (211u << 16) - 1);
    EXPECT_EQ(interfaceHash(ppp, 2), 338u + (338u << 16) - 1);
    EXPECT_EQ(interfaceHash(trailing, 0), interfaceHash(en, 0));
    // A 16-character name has no terminating zero, so all sixteen bytes go into x, along with the
    // largest unit, 65535.
    uint32_t x = 0;
    for (char c : std::string("abcdefghijklmnop")) x += static_cast<uint8_t>(c);
    x += 65535;
    EXPECT_EQ(interfaceHash(full, 65535), x + (x >> 16) + (x << 16) - 1);

    auto v = vectorRecordFrom(floodRecordFrom(infoEntry(kSource, kFloodSYN, 443, "ppp", 2)), 1234);
    EXPECT_EQ(v.ip, kSource);
    // The SYN code 3 sits in the high half and port 443 in the low half; the time comes from the
    // second argument, not from the entry.
    EXPECT_EQ(v.protoPort, (3u << 16) | 443u);
    EXPECT_EQ(v.ifHash, interfaceHash(ppp, 2));
    EXPECT_EQ(v.time, 1234u);
}

TEST(FloodRecord, FloodThresholdIsFourTimesTheScanThresholdWithoutWrapping) {
    EXPECT_EQ(floodThresholdFor(30), 120u);
    EXPECT_EQ(floodThresholdFor(0), 0u);
    // The result is 32 bits wide: 16384 times 4 is 65536, which a 16-bit result would turn into 0.
    EXPECT_EQ(floodThresholdFor(16384), 65536u);
    EXPECT_EQ(floodThresholdFor(65535), 262140u);
}

// ---- the lists ----

TEST(PacketQueue, KeepsTheNewestPacketsAndRecyclesAtMostTwoHundredItems) {
    PacketQueue q;
    flood_vector_record v;
    for (uint32_t i = 0; i < PacketQueue::kLimit + 5; ++i) {
        brisel_flood_packet f{};
        f.ip = i;
        v.ip = i;
        q.addItemWithRealData(infoEntry(i, kFloodTCP, 1), f, &v);
    }
    EXPECT_EQ(q.count(), PacketQueue::kLimit);
    // Each of the five oldest was recycled and reused by the next addition.
    EXPECT_EQ(q.recycleCount(), 1u);
    auto first = q.popHead();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->entry.src_addr, 5u);
    EXPECT_EQ(first->flood.ip, 5u);
    ASSERT_TRUE(first->vector);
    EXPECT_EQ(first->vector->ip, 5u);
    q.recycItem(std::move(first));
    // 301 items are recycled in all, the first one and 300 more; the recycle list stops at
    // kRecycleLimit while the count falls by all 301.
    for (int i = 0; i < 300; ++i) q.recycItem(q.popHead());
    EXPECT_EQ(q.recycleCount(), PacketQueue::kRecycleLimit);
    EXPECT_EQ(q.count(), PacketQueue::kLimit - 301);

    // A recycled item is reused, with its vector record refilled.
    brisel_flood_packet f{};
    v.ip = 99999;
    q.emptyQueue();
    EXPECT_EQ(q.count(), 0u);
    EXPECT_EQ(q.recycleCount(), 0u);
    EXPECT_FALSE(q.popHead());
    q.addItemWithRealData(infoEntry(1, kFloodTCP, 1), f, &v);
    // The vector record comes from the v passed in, not from what the item held before.
    EXPECT_EQ(q.popHead()->vector->ip, 99999u);
}

TEST(ArchiveQueue, DropsTheOldestBeyondTheLimitAndRemovesOnlyNodesStillInIt) {
    ArchiveQueue q;
    std::vector<archive_item*> nodes;
    // Three more than kLimit are added, so the nodes holding ip 0 to 2 are dropped and the head
    // holds ip 3.
    for (uint32_t i = 0; i < ArchiveQueue::kLimit + 3; ++i) {
        brisel_flood_packet r{};
        r.ip = i;
        nodes.push_back(q.addItem(r));
    }
    EXPECT_EQ(q.count(), ArchiveQueue::kLimit);
    EXPECT_EQ(q.getHead()->record.ip, 3u);

    DummyQueue refs;
    refs.addItem(nodes[10]);
    refs.addItem(nodes[10]);  // twice: removed once
    refs.addItem(nodes[11]);
    // Nodes 10 and 11 go once each, so the count falls by two and the first five of the walk are
    // untouched.
    q.removeItemsFromQueue(refs);
    EXPECT_EQ(q.count(), ArchiveQueue::kLimit - 2);
    q.startEnumSession();
    std::vector<uint32_t> firstFive;
    for (int i = 0; i < 5; ++i) firstFive.push_back(q.getNextItem()->record.ip);
    EXPECT_EQ(firstFive, (std::vector<uint32_t>{3, 4, 5, 6, 7}));

    // Removing 1500 more fills the recycle list to its cap of 1000.
    DummyQueue many;
    for (int i = 100; i < 1600; ++i) many.addItem(nodes[i]);
    q.removeItemsFromQueue(many);
    EXPECT_EQ(q.recycleCount(), ArchiveQueue::kRecycleLimit);
    // Nodes 100 to 1599 were all still queued: these 1500 plus the earlier two make 1502 fewer,
    // while recycling stops at its cap.
    EXPECT_EQ(q.count(), ArchiveQueue::kLimit - 1502);
}

TEST(PortQueue, KeepsTcpAndUdpPortsApart) {
    PortQueue ports;
    ports.addPort(80, true);
    ports.addPort(53, false);
    EXPECT_TRUE(ports.containsTCPPort(80));
    EXPECT_FALSE(ports.containsUDPPort(80));
    EXPECT_TRUE(ports.containsUDPPort(53));
    EXPECT_FALSE(ports.containsTCPPort(53));
    ports.emptyQueue();
    EXPECT_EQ(ports.count(), 0u);
}

// ---- the checks of both watchers ----

enum class Alert { none, scan, flood };

// Flood is tested first, so when both totals reach their thresholds the alert is a flood, and a
// threshold of 0 makes every packet a flood.
Alert alertFor(FloodCounts c, uint16_t scanThreshold) {
    if (c.flood >= floodThresholdFor(scanThreshold)) return Alert::flood;
    if (c.scan >= scanThreshold) return Alert::scan;
    return Alert::none;
}

enum class Variant { scalar, vectorPortable, vectorUnit };

// One watcher's history fed packet by packet, as the watcher feeds it.
class Watcher {
public:
    // The scalar variant leaves vector_ empty; both vector variants keep their search start in
    // start_ and differ only in the unit the check runs on.
    explicit Watcher(Variant v) : variant_(v) {
        if (v != Variant::scalar) {
            vector_.emplace(start_, v == Variant::vectorPortable
                                        ? VectorFloodHistory::Unit::portable
                                        : VectorFloodHistory::bestUnit());
        }
    }
    // The vector check stores a packet itself when it finds no hit. The portable history is
    // checked first and only then given the record, stamped with now. The default threshold of 30
    // gives a flood threshold of 120.
    FloodCounts feed(const brisel_message_entry& e, int64_t now, uint16_t scanThreshold = 30) {
        brisel_flood_packet n = floodRecordFrom(e);
        const uint32_t flood = floodThresholdFor(scanThreshold);
        if (vector_)
            return vector_->check(vectorRecordFrom(n, uint32_t(now)), scanThreshold, flood,
                                  uint32_t(now));
        FloodCounts c = scalar_.check(n, scanThreshold, flood, now);
        n.date = static_cast<int32_t>(now);
        scalar_.addItem(n);
        return c;
    }
    // The packets (0-based) whose check raised an alert of the kind.
    std::vector<int> alertsOver(const std::vector<brisel_message_entry>& packets, Alert kind,
                                uint16_t scanThreshold = 30) {
        std::vector<int> at;
        // Every packet is fed at kT0, so nothing in these sequences ever ages out.
        for (int i = 0; i < static_cast<int>(packets.size()); ++i)
            if (alertFor(feed(packets[i], kT0, scanThreshold), scanThreshold) == kind)
                at.push_back(i);
        return at;
    }
    bool scalar() const { return variant_ == Variant::scalar; }
    ScalarFloodHistory& history() { return scalar_; }

private:
    Variant variant_;
    uint32_t start_ = 0;
    ScalarFloodHistory scalar_;
    std::optional<VectorFloodHistory> vector_;
};

class FloodCheck : public ::testing::TestWithParam<Variant> {
protected:
    Watcher w{GetParam()};
};

TEST_P(FloodCheck, ThirtyOtherPortsRaiseOneScanAlertAndTheNextNeedsThirtyNewPorts) {
    std::vector<brisel_message_entry> packets;
    for (int i = 0; i < 70; ++i)
        packets.push_back(infoEntry(kSource, kFloodSYN, uint16_t(1000 + i)));
    // The portable check removes the 30 counted records; the vector check
    // retires the slot that reached 30 and counts against the next new one.
    std::vector<int> expected = w.scalar() ? std::vector<int>{30, 60} : std::vector<int>{30, 61};
    // In the vector case, packet 0 takes slot 0 and packets 1 to 30 raise its scan counter to 30,
    // so packet 30 alerts. Packet 31 finds slot 0 retired and takes slot 1, and packets 32 to 61
    // bring that slot to 30.
    EXPECT_EQ(w.alertsOver(packets, Alert::scan), expected);
}

TEST_P(FloodCheck, OneHundredTwentySynsOrPingsRaiseAFloodAlertOnTheNext) {
    for (uint8_t protocol : {kFloodSYN, kFloodICMP}) {
        Watcher fresh(GetParam());
        std::vector<brisel_message_entry> packets;
        for (int i = 0; i < 250; ++i)
            packets.push_back(
                infoEntry(kSource, protocol, protocol == kFloodICMP ? uint16_t(i % 16) : 80));
        // As with scans, the vector check starts the next count on a new slot.
        std::vector<int> expected =
            fresh.scalar() ? std::vector<int>{120, 240} : std::vector<int>{120, 241};
        // Packet 0 is stored, and each later packet sees all the earlier ones, so index 120, the
        // 121st packet, counts 120 and alerts.
        EXPECT_EQ(fresh.alertsOver(packets, Alert::flood), expected)
            << "protocol " << int(protocol);
        EXPECT_TRUE(fresh.alertsOver({}, Alert::scan).empty());
    }
}

TEST_P(FloodCheck, InterfacesAndUnitsNeverCountTogether) {
    struct Row {
        const char* nameA;
        uint16_t unitA;
        const char* nameB;
        uint16_t unitB;
    } rows[] = {{"en", 0, "en", 1}, {"en", 0, "ppp", 0}};
    for (const Row& r : rows) {
        Watcher fresh(GetParam());
        std::vector<brisel_message_entry> packets;
        for (int i = 0; i < 100; ++i) {
            packets.push_back(infoEntry(kSource, kFloodSYN, 80, r.nameA, r.unitA));
            packets.push_back(infoEntry(kSource, kFloodSYN, 80, r.nameB, r.unitB));
        }
        // The first interface has even indices 0 to 198, then 200 to 224, so its 121st packet is
        // index 220, while the second interface never passes 100.
        for (int i = 0; i < 25; ++i)
            packets.push_back(infoEntry(kSource, kFloodSYN, 80, r.nameA, r.unitA));
        // Only the 121st packet on the first interface completes a flood.
        EXPECT_EQ(fresh.alertsOver(packets, Alert::flood), (std::vector<int>{220}))
            << r.nameB << r.unitB;
    }
}

TEST_P(FloodCheck, RecordsPastTheWindowNeverCount) {
    // age of ten SYNs -> counted by the portable check, by the vector check
    struct Row {
        int age;
        bool scalar;
        bool vector;
    } rows[] = {{18, true, true}, {19, true, false}, {20, true, false}, {21, false, false}};
    // Threshold 5 gives a flood threshold of 20, so a count of 10 never alerts and only shows what
    // was counted. The vector check qualifies a slot only under 19 seconds, while the portable one
    // keeps up to 20.
    for (const Row& r : rows) {
        Watcher fresh(GetParam());
        for (int i = 0; i < 10; ++i) fresh.feed(infoEntry(kSource, kFloodSYN, 80), kT0, 5);
        FloodCounts c = fresh.feed(infoEntry(kSource, kFloodSYN, 80), kT0 + r.age, 5);
        bool counted = fresh.scalar() ? r.scalar : r.vector;
        EXPECT_EQ(c.flood, counted ? 10 : 0) << "age " << r.age;
        // The portable check drops expired records whenever it runs.
        if (fresh.scalar()) {
            // If the records counted, the ten old ones and the new one remain; if they expired,
            // only the new one does.
            EXPECT_EQ(fresh.history().count(), counted ? 11u : 1u) << "age " << r.age;
        }
    }
}

TEST_P(FloodCheck, ThresholdZeroMakesEveryPacketAFlood) {
    for (uint8_t protocol : {kFloodTCP, kFloodUDP, kFloodSYN, kFloodICMP}) {
        // Every protocol alerts, whatever it counts, because any flood count meets a flood
        // threshold of 0.
        std::vector<brisel_message_entry> packets(20, infoEntry(kSource, protocol, 7));
        EXPECT_EQ(w.alertsOver(packets, Alert::flood, 0).size(), 20u) << int(protocol);
    }
}

TEST_P(FloodCheck, HugeScanThresholdsNeverWrapIntoATinyFloodThreshold) {
    for (uint16_t threshold : {16384, 16385, 32768, 65535}) {
        Watcher fresh(GetParam());
        std::vector<brisel_message_entry> packets(300, infoEntry(kSource, kFloodSYN, 80));
        // 16384 and 16385 give flood thresholds of 65536 and 65540, which in 16 bits would be 0
        // and 4; 300 SYNs reach neither true value.
        EXPECT_TRUE(fresh.alertsOver(packets, Alert::flood, threshold).empty()) << threshold;
    }
}

std::string variantName(const ::testing::TestParamInfo<Variant>& info) {
    static const char* const kNames[] = {"Portable", "VectorFallback", "VectorUnit"};
    // The names are indexed by the enum's value, so they must follow the order of Variant.
    return kNames[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Variants, FloodCheck,
                         ::testing::Values(Variant::scalar, Variant::vectorPortable,
                                           Variant::vectorUnit),
                         variantName);

TEST(PortableFloodCheck, IcmpNeverCountsTowardsAScan) {
    Watcher w(Variant::scalar);
    // With threshold 100, the check is skipped while the history holds fewer than 100 records, so
    // the setup packets pile up and none is removed.
    for (int type = 0; type < 40; ++type)
        w.feed(infoEntry(kSource, kFloodICMP, uint16_t(type)), kT0, 100);
    // A SYN against forty ICMP records on other ports counts no scan.
    EXPECT_EQ(w.feed(infoEntry(kSource, kFloodSYN, 1000), kT0, 1).scan, 0);
    for (int port = 0; port < 40; ++port)
        w.feed(infoEntry(kSource, kFloodUDP, uint16_t(2000 + port)), kT0, 100);
    FloodCounts c = w.feed(infoEntry(kSource, kFloodICMP, 3), kT0, 1);
    EXPECT_EQ(c.scan, 0);
    // The new ping counts the forty earlier pings as a flood, while the forty UDP ports, seen from
    // a ping, count toward nothing.
    EXPECT_EQ(c.flood, 40);
}

TEST(PortableFloodCheck, SynsCountAsUdpPortsAndTcpPortsApart) {
    Watcher w(Variant::scalar);
    w.feed(infoEntry(kSource, kFloodSYN, 10), kT0, 100);
    w.feed(infoEntry(kSource, kFloodUDP, 10), kT0, 100);  // the same pair as the SYN
    w.feed(infoEntry(kSource, kFloodTCP, 10), kT0, 100);  // another pair
    w.feed(infoEntry(kSource, kFloodTCP, 11), kT0, 100);
    // SYN 10 enters the UDP list, UDP 10 is already there, and TCP 10 and TCP 11 enter the TCP
    // list, which makes three ports.
    EXPECT_EQ(w.feed(infoEntry(kSource, kFloodUDP, 12), kT0, 1).scan, 3);
}

TEST(PortableFloodCheck, NoCheckWhileTheHistoryHoldsFewerRecordsThanTheThreshold) {
    Watcher w(Variant::scalar);
    for (int i = 0; i < 5; ++i) w.feed(infoEntry(kSource, kFloodSYN, 80), kT0, 6);
    // Five old records and a threshold of 6: not checked, so nothing expires.
    EXPECT_EQ(w.feed(infoEntry(kSource, kFloodSYN, 80), kT0 + 100, 6), FloodCounts{});
    EXPECT_EQ(w.history().count(), 6u);
    // Six records: the check runs and the five old ones go.
    EXPECT_EQ(w.feed(infoEntry(kSource, kFloodSYN, 80), kT0 + 100, 6).flood, 1);
    EXPECT_EQ(w.history().count(), 2u);
}

TEST(PortableFloodCheck, AScanAndAFloodAtOnceRemoveTheScanRecords) {
    Watcher w(Variant::scalar);
    // Threshold 1 (flood 4): four SYNs to port 80 and one to port 81.
    for (int i = 0; i < 4; ++i) w.feed(infoEntry(kSource, kFloodSYN, 80), kT0, 100);
    w.feed(infoEntry(kSource, kFloodSYN, 81), kT0, 100);
    // Four same-port SYNs make a flood count of 4, and port 81 makes a scan count of 1.
    FloodCounts c = w.feed(infoEntry(kSource, kFloodSYN, 80), kT0, 1);
    EXPECT_EQ(c, (FloodCounts{1, 4}));
    EXPECT_EQ(alertFor(c, 1), Alert::flood);
    EXPECT_EQ(w.history().count(), 5u);  // four SYNs to 80 and the new one; 81 went
}

TEST(VectorFloodCheck, TheLastThreeSlotsStayUnusedAndTheSearchResumesAtTheLastHit) {
    uint32_t start = 0;
    VectorFloodHistory h(start);
    // 1021 distinct sources fill slots 0 to 1020 without a hit, after which the ring wraps back to
    // 0.
    for (uint32_t i = 0; i < 1021; ++i)
        h.check(vectorRecordFrom(floodRecordFrom(infoEntry(i + 1, kFloodTCP, 1)), uint32_t(kT0)),
                30, 120, uint32_t(kT0));
    EXPECT_EQ(h.nextSlot(), 0);
    EXPECT_EQ(h.address(1020), 1021u);
    EXPECT_EQ(h.address(1021), 0u);
    // A hit in slot 1020 (group 255, pair 254-255) makes 254 the start group.
    FloodCounts c =
        h.check(vectorRecordFrom(floodRecordFrom(infoEntry(1021, kFloodTCP, 2)), uint32_t(kT0)), 30,
                120, uint32_t(kT0));
    EXPECT_EQ(c.scan, 1);
    EXPECT_EQ(start, 254u);
    // The scan count sits in the high half of the counter word, raised from 0 to 1 by this single
    // hit.
    EXPECT_EQ(h.counters(1020), 1u << 16);
}

TEST(VectorFloodCheck, AReusedSlotStartsWithClearCounters) {
    uint32_t start = 0;
    VectorFloodHistory h(start);
    auto check = [&](uint32_t src, uint8_t protocol) {
        auto p = vectorRecordFrom(floodRecordFrom(infoEntry(src, protocol, 80)), uint32_t(kT0));
        return h.check(p, 30, 120, uint32_t(kT0));
    };
    for (int i = 0; i < 101; ++i) check(kSource, kFloodSYN);  // slot 0 counts 100 SYNs
    // A flood counter of 100 is below the threshold of 120, so the slot would still qualify if it
    // kept its counters.
    EXPECT_EQ(h.counters(0), 100u);
    // These sources differ from kSource and from one another, so each takes a new slot until the
    // ring wraps back to 0.
    for (uint32_t i = 1; i <= 1020; ++i) check(kSource + i, kFloodTCP);  // slots 1 to 1020
    constexpr uint32_t kOther = 0x0A000099;
    EXPECT_EQ(check(kOther, kFloodSYN), FloodCounts{});  // a new source: takes slot 0
    EXPECT_EQ(h.address(0), kOther);
    EXPECT_EQ(h.counters(0), 0u);
    EXPECT_EQ(check(kOther, kFloodSYN).flood, 1);  // counted from 0, not from 100
}

// ---- the detector ----

class FakeSwitch : public FloodInfoSwitch {
public:
    void setFloodInfo(bool on) override {
        std::lock_guard lock(mutex);
        calls.push_back(on);
    }
    std::vector<bool> seen() {
        std::lock_guard lock(mutex);
        return calls;
    }
    std::mutex mutex;
    std::vector<bool> calls;
};

class FakeSink : public FloodAlertSink {
public:
    struct Sent {
        Alert kind;
        brisel_message_entry entry;
    };
    // Counts every call and wakes waitForCheck, then blocks while held is set. The tests read
    // checks as the number of packets the watcher has handled, since a disconnected sink counts
    // its calls too.
    bool ensureConnection() override {
        std::unique_lock lock(mutex);
        ++checks;
        changed.notify_all();
        changed.wait(lock, [&] { return !held; });
        return connected;
    }
    void sendFloodAlert(const brisel_message_entry& e) override { record(Alert::flood, e); }
    void sendScanAlert(const brisel_message_entry& e) override { record(Alert::scan, e); }
    void dropConnection() override {
        std::lock_guard lock(mutex);
        ++drops;
    }
    void record(Alert kind, const brisel_message_entry& e) {
        std::lock_guard lock(mutex);
        sent.push_back({kind, e});
    }
    // Holds the watcher in its next connection check until release().
    void hold() {
        std::lock_guard lock(mutex);
        held = true;
    }
    void waitForCheck(int n) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return checks >= n; });
    }
    void release() {
        {
            std::lock_guard lock(mutex);
            held = false;
        }
        changed.notify_all();
    }
    std::vector<Alert> kinds() {
        std::lock_guard lock(mutex);
        std::vector<Alert> out;
        for (const auto& s : sent) out.push_back(s.kind);
        return out;
    }

    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    bool connected = true;
    int checks = 0;
    int drops = 0;
    std::vector<Sent> sent;
};

class FloodDetectorTest : public ::testing::TestWithParam<bool> {
protected:
    FloodDetectorTest() {
        root.writeFile(paths::kGroupFile, "wheel:x:0:root\n");
        root.makeParents(paths::kDaemonSettings);
    }
    // Waits until the detector is idle, so the sink's state afterwards reflects every packet sent.
    void send(const brisel_message_entry& e, int times = 1) {
        for (int i = 0; i < times; ++i) detector.processInfoPacket(&e);
        ASSERT_TRUE(detector.waitUntilIdle());
    }

    brs::test::TempRoot root;
    SettingsFile settings;
    FakeSwitch driver;
    FakeSink sink;
    // The detector reads the time only through the lambda below, so the test controls its clock.
    std::atomic<int64_t> now{kT0};
    // GetParam() chooses the history, true for the vector one. The detector is declared after the
    // fakes, settings and clock it refers to, so they exist when it is built.
    FloodDetector detector{driver, sink, &settings, GetParam(), [this] { return now.load(); }};
};

TEST_P(FloodDetectorTest, SwitchingOnAndOffDrivesSelectorFifteenAndIsStored) {
    EXPECT_EQ(detector.getFloodStatus(), 0);
    detector.setFloodCheckStatus(1);
    EXPECT_EQ(detector.getFloodStatus(), 1);
    EXPECT_TRUE(settings.restore(kT0).floodEnabled);
    detector.setFloodCheckStatus(1);  // already on: no second watcher
    detector.setFloodCheckStatus(0);
    detector.joinStoppedWatcher();
    EXPECT_EQ(detector.getFloodStatus(), 0);
    EXPECT_FALSE(settings.restore(kT0).floodEnabled);
    // The switch was set on once and off once, and switching off dropped the alert connection
    // once.
    EXPECT_EQ(driver.seen(), (std::vector<bool>{true, false}));
    EXPECT_EQ(sink.drops, 1);
}

TEST_P(FloodDetectorTest, AFloodAlertCarriesTheWholeEntryOfThePacketThatCompletedIt) {
    detector.setFloodCheckStatus(1);
    brisel_message_entry syn = infoEntry(kSource, kFloodSYN, 80);
    send(syn, 120);
    EXPECT_TRUE(sink.kinds().empty());
    brisel_message_entry last = syn;
    last.timestamp = {123456, 789};
    last.app_path.set("/the/whole/entry");
    last.dst_port.high = 81;
    send(last);
    ASSERT_EQ(sink.kinds(), std::vector<Alert>{Alert::flood});
    // The alert carries the 121st entry itself, with the changed timestamp, path and high port,
    // none of which stopped it matching the earlier SYNs.
    EXPECT_EQ(sink.sent[0].entry, last);
    // And a scan: 30 more ports, then one.
    for (int p = 0; p < 30; ++p) send(infoEntry(kSource, kFloodUDP, uint16_t(5000 + p)));
    send(infoEntry(kSource, kFloodUDP, 6000));
    EXPECT_EQ(sink.kinds(), (std::vector<Alert>{Alert::flood, Alert::scan}));
}

TEST_P(FloodDetectorTest, WithoutAConnectionNoAlertIsSentButTheCountStartsAfresh) {
    sink.connected = false;
    detector.setFloodCheckStatus(1);
    brisel_message_entry syn = infoEntry(kSource, kFloodSYN, 80);
    send(syn, 121);  // the 121st completed a flood: its records left the history
    sink.connected = true;
    // 120 SYNs after the 121st: it counts for the portable check, while the
    // vector check counts against the slot the next SYN takes.
    send(syn, GetParam() ? 120 : 119);
    EXPECT_TRUE(sink.kinds().empty());
    send(syn);
    EXPECT_EQ(sink.kinds(), std::vector<Alert>{Alert::flood});
}

TEST_P(FloodDetectorTest, SwitchingOffDropsQueuedPacketsAndSwitchingOnStartsAnEmptyHistory) {
    detector.setFloodCheckStatus(1);
    brisel_message_entry syn = infoEntry(kSource, kFloodSYN, 80);
    send(syn, 100);
    sink.hold();
    detector.processInfoPacket(&syn);
    // Once the 101st check has started, the watcher is blocked inside it, so the 50 packets that
    // follow stay queued.
    sink.waitForCheck(101);
    for (int i = 0; i < 50; ++i) detector.processInfoPacket(&syn);
    // Switching off while the watcher is still held must discard those queued packets.
    detector.setFloodCheckStatus(0);
    sink.release();
    detector.joinStoppedWatcher();
    EXPECT_EQ(sink.checks, 101);  // the 50 queued packets were never checked
    EXPECT_EQ(driver.seen(), (std::vector<bool>{true, false}));

    detector.processInfoPacket(&syn);  // off: dropped
    detector.setFloodCheckStatus(1);
    send(syn, 120);
    EXPECT_TRUE(sink.kinds().empty());  // 101 old SYNs would have made one
    send(syn);
    EXPECT_EQ(sink.kinds(), std::vector<Alert>{Alert::flood});
    // The packet sent while detection was off was never counted, so checks grow only by these 121.
    EXPECT_EQ(sink.checks, 101 + 121);
}

TEST_P(FloodDetectorTest, NothingIsQueuedWhileOffOrForANullEntry) {
    brisel_message_entry syn = infoEntry(kSource, kFloodSYN, 80);
    detector.processInfoPacket(&syn);
    detector.setFloodCheckStatus(1);
    // A null entry is ignored, and the packet sent before switching on was never queued, so the
    // watcher has nothing to check.
    detector.processInfoPacket(nullptr);
    ASSERT_TRUE(detector.waitUntilIdle());
    EXPECT_EQ(sink.checks, 0);
    send(syn);
    EXPECT_EQ(sink.checks, 1);
}

TEST_P(FloodDetectorTest, ANewThresholdIsStoredAndCountsFromTheNextPacket) {
    detector.setFloodCheckStatus(1);
    for (int p = 0; p < 2; ++p) send(infoEntry(kSource, kFloodSYN, uint16_t(100 + p)));
    EXPECT_TRUE(sink.kinds().empty());
    detector.setNewFloodThreshold(2);
    EXPECT_EQ(detector.getThresholdValue(), 2);
    EXPECT_EQ(settings.restore(kT0).scanThreshold, 2);
    // Portable: ports 100 and 101 are two other ports, which reaches the new threshold. Vector:
    // port 100 sits in slot 0 and port 101 raised its scan counter to 1, so this packet counts 1 +
    // 1 = 2.
    send(infoEntry(kSource, kFloodSYN, 200));  // the second other port
    EXPECT_EQ(sink.kinds(), std::vector<Alert>{Alert::scan});
}

TEST_P(FloodDetectorTest, ThresholdZeroAlertsEveryPacketAndSixteenThousandNever) {
    // Restoring with detection on tells the driver once and sets threshold 0, so each of the five
    // UDP packets is a flood.
    detector.restoreSettings(true, 0);
    send(infoEntry(kSource, kFloodUDP, 53), 5);
    EXPECT_EQ(driver.seen(), std::vector<bool>{true});
    EXPECT_EQ(sink.kinds(), std::vector<Alert>(5, Alert::flood));
    // 16384 gives a flood threshold of 65536, far above 200 SYNs, so the count stays at five.
    detector.setNewFloodThreshold(16384);
    send(infoEntry(kSource, kFloodSYN, 80), 200);
    EXPECT_EQ(sink.kinds().size(), 5u);
}

INSTANTIATE_TEST_SUITE_P(Variants, FloodDetectorTest, ::testing::Values(false, true),
                         [](const auto& info) {
                             return std::string(info.param ? "Vector" : "Portable");
                         });

// ---- the alert link's messages ----

TEST(AlerterFloodLink, ConnectsOnlyWhileAnAlerterRunsAndLogsEachFailure) {
    brs::test::TempRoot root;
    brs::test::LogListener log(root.real(paths::kLogSocket));
    bool running = false;
    int connects = 0, releases = 0;
    // The link takes three callbacks: whether an alerter runs, how to connect, and how to release.
    // Here connecting always yields an empty link.
    AlerterFloodLink link([&] { return running; },
                          [&] {
                              ++connects;
                              return std::shared_ptr<HVServiceLink>();
                          },
                          [&] { ++releases; });
    // With no alerter running, no connection is tried.
    EXPECT_FALSE(link.ensureConnection());
    EXPECT_EQ(connects, 0);
    running = true;
    EXPECT_FALSE(link.ensureConnection());
    EXPECT_FALSE(link.ensureConnection());
    // Each failed attempt tries again and logs the failure once.
    EXPECT_EQ(connects, 2);
    ASSERT_TRUE(log.waitForText("BRSDaemon: Could not establish connection with Alerter"));
    link.dropConnection();
    // dropConnection calls the release callback even though no link was ever made.
    EXPECT_EQ(releases, 1);
    // The pause gives any further log lines time to arrive, so the check of exactly two failures
    // holds.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(log.texts(), std::vector<std::string>(
                               2, "BRSDaemon: Could not establish connection with Alerter"));
}

}  // namespace
}  // namespace brs::daemon
