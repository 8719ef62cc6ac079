// The alert application's logic without windows: the repeat filter, the
// queues and the worker's order, the ignore list, the rules answers make
// and the texts the windows show.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "alertersettings.h"
#include "alertqueues.h"
#include "alertrules.h"
#include "alertworker.h"
#include "apppaths.h"
#include "ignorelist.h"
#include "records/codes.h"
#include "recentevents.h"
#include "temp_root.h"

namespace brs::alerter {
namespace {

namespace fs = std::filesystem;

// An event from src:srcPort, by default to port 22 of dst as a TCP ask, for uid 501 on en0 with
// both masks at 32.
brisel_message_entry event(uint32_t src, uint16_t srcPort, uint32_t dst = 0x0A000001,
                           uint16_t dstPort = 22, int32_t flags = EVT_ASK | EVT_TCP) {
    brisel_message_entry e;
    e.flags = flags;
    e.uid = 501;
    e.unit = 0;
    e.src_addr = src;
    // A high port of 0 makes the pair a single port, as portPairText shows for {80, 0}.
    e.src_port = {srcPort, 0};
    e.dst_addr = dst;
    e.dst_port = {dstPort, 0};
    e.src_mask = e.dst_mask = 32;
    e.interface_name.set("en0");
    return e;
}

// A clock in seconds that starts at 1000 and is stepped by hand; fn captures this, so the clock
// must outlive whatever uses it.
struct FakeClock {
    int64_t now = 1000;
    std::function<int64_t()> fn() {
        return [this] { return now; };
    }
};

TEST(RecentEventFilter, RepeatsWithinEightSecondsOfTheFirstSightingAreDropped) {
    FakeClock clock;
    RecentEventFilter filter(clock.fn());
    const auto e = event(0x0A000005, 51000);
    // The sightings at 1003 and 1008 do not renew the record: at 1009 the event is new because the
    // window counts from the first record only.
    EXPECT_FALSE(filter.isRepeat(e, 0));
    clock.now += 3;
    EXPECT_TRUE(filter.isRepeat(e, 0));
    clock.now += 5;  // 8 s after the first: still recent
    EXPECT_TRUE(filter.isRepeat(e, 0));
    clock.now += 1;  // 9 s: the first record lapsed, the event is new again
    EXPECT_FALSE(filter.isRepeat(e, 0));
    // The flags and the TCP flags are not part of an event's identity.
    auto other = e;
    other.flags = EVT_ALERT;
    other.tcp_flags = 2;
    EXPECT_TRUE(filter.isRepeat(other, 0));
}

TEST(RecentEventFilter, EventsWithTheSameByteSumAreNotTakenForRepeats) {
    FakeClock clock;
    RecentEventFilter filter(clock.fn());
    struct Case {
        const char* what;
        brisel_message_entry first, second;
    } cases[] = {
        {"neighbouring address and port", event(0x0A000005, 51000), event(0x0A000006, 50999)},
        {"the two directions", event(0x0A000005, 1000, 0x0A000001, 2000),
         event(0x0A000001, 2000, 0x0A000005, 1000)},
    };
    for (const Case& c : cases) {
        // The ASSERT proves that both events share the byte sum (address one up and port one down,
        // or source and destination swapped), so only a comparison of the whole key keeps them
        // apart.
        ASSERT_EQ(eventChecksum(eventKey(c.first)), eventChecksum(eventKey(c.second))) << c.what;
        EXPECT_FALSE(filter.isRepeat(c.first, 0)) << c.what;
        EXPECT_FALSE(filter.isRepeat(c.second, 0)) << c.what;
    }
}

// 1001 distinct ports overfill the filter by one; the record of port 1 is the one dropped, while
// the record of port 1001 remains.
TEST(RecentEventFilter, KeepsAtMostAThousandRecordsDroppingTheOldest) {
    FakeClock clock;
    RecentEventFilter filter(clock.fn());
    for (uint16_t port = 1; port <= 1001; ++port) filter.isRepeat(event(0x0A000005, port), 0);
    EXPECT_EQ(filter.size(), RecentEventFilter::kMaxRecords);
    EXPECT_FALSE(filter.isRepeat(event(0x0A000005, 1), 0)) << "the oldest record went";
    EXPECT_TRUE(filter.isRepeat(event(0x0A000005, 1001), 0));
}

TEST(AlertQueues, EventLikeTheOneOnScreenIsDroppedWhateverItsAge) {
    FakeClock clock;
    RecentEventFilter filter(clock.fn());
    AlertQueues queues(filter);
    const auto e = event(0x0A000005, 51000);
    // The check against the event on screen ignores time: 60 seconds later, past the filter's
    // eight, the same event is still refused; once the screen is cleared, it goes to the Ask
    // queue.
    queues.setOnScreen(AlertKind::Ask, e);
    clock.now += 60;
    EXPECT_FALSE(queues.enqueuePacket(e, true, false));
    queues.setOnScreen(AlertKind::Ask, std::nullopt);
    EXPECT_TRUE(queues.enqueuePacket(e, true, false));
    EXPECT_EQ(queues.size(AlertKind::Ask), 1u);
}

TEST(AlertQueues, EveryQueueKeepsItsNewestThousandEvents) {
    FakeClock clock;
    RecentEventFilter filter(clock.fn());
    AlertQueues queues(filter);
    // 1001 EVT_ALERT packets with both flags false go to the Notice queue; at the bound the oldest
    // is dropped, so port 2 is taken first.
    for (uint16_t port = 1; port <= 1001; ++port) {
        ASSERT_TRUE(queues.enqueuePacket(event(0x0A000005, port, 1, 22, EVT_ALERT), false, false));
        // Scans from ever new (spoofed) sources are bounded too.
        ASSERT_TRUE(queues.enqueueReport(event(0x0B000000u + port, 0), AlertKind::Scan));
    }
    EXPECT_EQ(queues.size(AlertKind::Notice), AlertQueues::kBound);
    EXPECT_EQ(queues.size(AlertKind::Scan), AlertQueues::kBound);
    EXPECT_EQ(queues.takeOldest(AlertKind::Notice)->src_port.low, 2) << "the oldest went, not the new";
    // Scan sources run upward from 0x0B000001, and the first of them was dropped.
    EXPECT_EQ(queues.takeOldest(AlertKind::Scan)->src_addr, 0x0B000002u);
}

TEST(AlertQueues, KeepOrderWhileTakingAndAddingAroundTheRing) {
    RecentEventFilter filter;
    AlertQueues queues(filter);
    uint16_t next = 1, expected = 1;
    // Adds three, takes two, again and again: the ring grows while its
    // oldest item is not in its first slot, then wraps at the bound.
    for (int round = 0; round < 1200; ++round) {
        // Addresses count up from the base, so an address minus the base gives its order of
        // adding.
        for (int i = 0; i < 3; ++i) queues.enqueueReport(event(0x0D000000u + next++, 0), AlertKind::Flood);
        for (int i = 0; i < 2; ++i) {
            const uint32_t oldest = queues.takeOldest(AlertKind::Flood)->src_addr - 0x0D000000u;
            // Past the bound the oldest are dropped: never a newer one first.
            ASSERT_GE(oldest, expected) << round;
            // expected moves to just past the item taken; a later take below it would mean a newer
            // item came out before an older one.
            expected = static_cast<uint16_t>(oldest + 1);
        }
    }
    // Each round adds one item net, so 1200 rounds pass the bound: the queue is full after the
    // last adds and two below full after the last takes.
    EXPECT_EQ(queues.size(AlertKind::Flood), AlertQueues::kBound - 2) << "full before the last two taken";
}

TEST(AlertQueues, ReportsLikeTheOneOnScreenOrOneQueuedAreDroppedOnlyWhileOneShows) {
    FakeClock clock;
    RecentEventFilter filter(clock.fn());
    AlertQueues queues(filter);
    const auto ab = event(0x0A000005, 0, 0x0A000001);
    const auto ac = event(0x0A000005, 0, 0x0A000002);
    // Nothing on screen: two identical reports are both queued.
    EXPECT_TRUE(queues.enqueueReport(ab, AlertKind::Scan));
    EXPECT_TRUE(queues.enqueueReport(ab, AlertKind::Scan));
    // Empties the Scan queue before the on-screen cases, as the final size of 1 confirms.
    queues.flushAllQueues();
    queues.setOnScreen(AlertKind::Scan, ab);
    EXPECT_FALSE(queues.enqueueReport(ab, AlertKind::Scan));
    EXPECT_TRUE(queues.enqueueReport(ac, AlertKind::Scan));
    EXPECT_FALSE(queues.enqueueReport(ac, AlertKind::Scan)) << "already queued";
    EXPECT_EQ(queues.size(AlertKind::Scan), 1u);
}

// In each pass the worker shows one event of each kind in the order Ask, Scan, Flood, Notice, App,
// so two events of each kind give two passes in that order.
TEST(AlertWorker, ShowsOneEventOfEachKindPerPassAskFirst) {
    RecentEventFilter filter;
    AlertQueues queues(filter);
    FreezeGate gate;
    std::mutex mutex;
    std::vector<std::pair<AlertKind, uint16_t>> shown;
    // Two events of each kind, queued before the worker starts.
    for (uint16_t n : {1, 2}) {
        // Events of one kind differ by port n, which the show callback records to tell them apart.
        queues.enqueuePacket(event(0x0A000005, n, 1, 22, EVT_APP), false, true);
        queues.enqueuePacket(event(0x0A000005, n, 1, 23, EVT_ALERT), false, false);
        queues.enqueueReport(event(0x0A000000u + n, n), AlertKind::Flood);
        queues.enqueueReport(event(0x0C000000u + n, n), AlertKind::Scan);
        queues.enqueuePacket(event(0x0A000005, n), true, false);
    }
    AlertWorker worker(queues, gate, [&](AlertKind kind, const brisel_message_entry& e) {
        std::lock_guard lock(mutex);
        shown.emplace_back(kind, e.src_port.low);
    });
    worker.start();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Checks the count under the mutex until all ten were shown or 20 seconds have passed.
    while (std::chrono::steady_clock::now() < deadline) {
        std::lock_guard lock(mutex);
        if (shown.size() == 10) break;
    }
    worker.stop();
    using K = AlertKind;
    const std::vector<std::pair<K, uint16_t>> expected = {
        {K::Ask, 1}, {K::Scan, 1}, {K::Flood, 1}, {K::Notice, 1}, {K::App, 1},
        {K::Ask, 2}, {K::Scan, 2}, {K::Flood, 2}, {K::Notice, 2}, {K::App, 2}};
    EXPECT_EQ(shown, expected);
}

TEST(AlertWorker, WaitsWhileTheSessionIsAway) {
    RecentEventFilter filter;
    AlertQueues queues(filter);
    FreezeGate gate;
    std::atomic<int> shown{0};
    AlertWorker worker(queues, gate, [&](AlertKind, const brisel_message_entry&) { ++shown; });
    // Frozen before start, so the event queued afterwards stays unshown for 200 ms; unfreezing
    // lets exactly one show follow.
    gate.freeze();
    worker.start();
    queues.enqueuePacket(event(0x0A000005, 1), true, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(shown, 0);
    gate.unfreeze();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (shown == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    worker.stop();
    EXPECT_EQ(shown, 1);
}

// A repeat that waited in its queue while an alert like it was up is not
// shown right after that alert was answered; after 8 seconds it is.
TEST(AlertWorker, SkipsAnEventLikeOneAnsweredInTheLastEightSeconds) {
    struct Case {
        const char* title;
        int64_t secondAfter;  // seconds from the answer to taking the second event
        int shown;
    } cases[] = {
        {"taken at once", 0, 1},
        {"taken at the window's end", 8, 1},
        {"taken after the window", 9, 2},
    };
    for (const Case& c : cases) {
        std::atomic<int64_t> now{1000};
        // Each case gets its own clock, filter, queue and gate.
        RecentEventFilter filter([&] { return now.load(); });
        AlertQueues queues(filter);
        FreezeGate gate;
        // The same connection, queued again after the queue's own window.
        queues.enqueuePacket(event(0x0A000005, 51000), true, false);
        // Nine seconds on is past the filter's window from the first sighting, so the second
        // enqueue counts as new and both events wait.
        now += 9;
        queues.enqueuePacket(event(0x0A000005, 51000), true, false);
        ASSERT_EQ(queues.size(AlertKind::Ask), 2u) << c.title;
        // The worker's clock: the first alert is answered 20 seconds after
        // it came up; the worker's first reading after that is the answer's
        // time, its later ones secondAfter seconds on.
        std::atomic<bool> answered{false};
        std::atomic<int> readings{0};
        auto workerClock = [&]() -> int64_t {
            // readings counts only once answered is set: the first reading after the answer
            // returns the answer's time, and every later reading returns that time plus
            // secondAfter.
            if (answered && readings++ >= 1) return now + c.secondAfter;
            return now;
        };
        std::atomic<int> shown{0};
        AlertWorker worker(
            queues, gate,
            [&](AlertKind, const brisel_message_entry&) {
                // Only the first show answers: it moves the shared time 20 seconds on, to 1029,
                // and marks the alert answered.
                if (++shown > 1) return;
                now += 20;
                answered = true;
            },
            workerClock);
        worker.start();
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (queues.size(AlertKind::Ask) > 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
        // After the queue empties, a short wait gives a show of the last taken event time to run
        // before stop.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        worker.stop();
        // Against the answer at 1029, the second event is skipped at 0 and at 8 seconds and shown
        // at 9, so the eighth second still belongs to the window.
        EXPECT_EQ(shown, c.shown) << c.title;
    }
}

TEST(IgnoreList, MatchesAddressAndKindAndLapsesAfterItsMinutes) {
    FakeClock clock;
    IgnoreList list(clock.fn());
    // An always entry matches only its own address and kind.
    list.ignoreAlways(0x0A010101, FloodKind::Syn);
    EXPECT_TRUE(list.isIgnored(0x0A010101, FloodKind::Syn));
    EXPECT_FALSE(list.isIgnored(0x0A010101, FloodKind::Ping));
    EXPECT_FALSE(list.isIgnored(0x0A010101, FloodKind::Scan));

    // Two minutes from 1000 expire at 1120: the address is still ignored at 1120 and no longer at
    // 1121, when the lookup also removes the entry and leaves only the always entry.
    list.ignoreForMinutes(0x0A020202, FloodKind::Scan, 2);
    clock.now += 120;
    EXPECT_TRUE(list.isIgnored(0x0A020202, FloodKind::Scan));
    clock.now += 1;
    EXPECT_FALSE(list.isIgnored(0x0A020202, FloodKind::Scan));
    EXPECT_EQ(list.entries().size(), 1u) << "the lapsed entry is removed by the lookup";

    // Zero minutes expire at the current time, 1121.
    list.ignoreForMinutes(0x0A030303, FloodKind::Ping, 0);
    EXPECT_TRUE(list.isIgnored(0x0A030303, FloodKind::Ping)) << "0 minutes lasts the current second";
    clock.now += 1;
    EXPECT_FALSE(list.isIgnored(0x0A030303, FloodKind::Ping));
}

// ignoreExpiry is now plus minutes times 60; negative minutes give now, and any result beyond
// INT32_MAX is capped to INT32_MAX, including a product that would overflow int64.
TEST(IgnoreList, ExpiryOfHugeOrNegativeMinutesStaysATimeInRange) {
    struct Case {
        int64_t now, minutes, expiry;
    } cases[] = {
        {1000, 2, 1120},
        {1000, -5, 1000},
        {1000, INT64_MAX, INT32_MAX},
        {1000, INT64_MAX / 60 + 1, INT32_MAX},
        {INT32_MAX - 30, 1, INT32_MAX},
    };
    for (const Case& c : cases) EXPECT_EQ(ignoreExpiry(c.now, c.minutes), c.expiry) << c.minutes;
}

TEST(IgnoreList, SurvivesARestartAndSkipsItemsOfTheWrongSize) {
    brs::test::TempRoot root;
    const std::string path = root.real("/Users/u/.config/briselx/com.halvorn.BRSAlerter.plist");
    FakeClock clock;
    IgnoreList list(clock.fn());
    list.ignoreAlways(0x0A010101, FloodKind::Syn);
    list.ignoreForMinutes(0x0A020202, FloodKind::Scan, 10);
    ASSERT_TRUE(list.save(path));
    IgnoreList restarted(clock.fn());
    restarted.load(path);
    EXPECT_EQ(restarted.entries(), list.entries());
    // An entry encodes to 12 bytes.
    EXPECT_EQ(encodeIgnoreEntry({0x0A010101, 1, 0}), std::string("\x0A\x01\x01\x01\x01\0\0\0\0\0\0\0", 12));

    // Of the two stored items, only the one of the right size loads, as the expected single entry
    // shows.
    std::ofstream(path) << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>ignoreList</key><array>"
                           "<data>CgEBAQEAAAAAAAAA</data><data>CgEBAQEAAA==</data></array></dict></plist>";
    restarted.load(path);
    EXPECT_EQ(restarted.entries(), (std::vector<ignore_list_entry>{{0x0A010101, 1, 0}}));
    fs::remove(path);
    // Loading a missing file clears the entries loaded before.
    restarted.load(path);
    EXPECT_TRUE(restarted.entries().empty()) << "no stored list reloads as empty";
}

// Ports from 49152 up widen to kAllPorts; lower ones, 0 included, stay a single port.
TEST(AskRule, PortsOfTheDynamicRangeAreWidenedToAny) {
    struct Case {
        uint16_t port;
        port_pair rule;
    } cases[] = {{22, {22, 22}}, {49151, {49151, 49151}}, {49152, kAllPorts}, {65535, kAllPorts}, {0, {0, 0}}};
    for (const Case& c : cases) EXPECT_EQ(widenedPort(c.port), c.rule) << c.port;
}

TEST(AskRule, IsBuiltFromTheEventAsAnExactInboundRule) {
    auto e = event(0x0A000005, 51000);
    e.unit = 3;
    e.interface_name.set("enp3s");
    // The source port 51000 lies in the widened range, so the rule takes any source port; the
    // destination port, addresses, masks, unit and interface come from the event, and expiry 0
    // gives expires 0.
    rule_entry allow = ruleFromAskAnswer(e, true, 0, "Added from ask alert");
    EXPECT_EQ(allow.flags, RULE_ALLOW | RULE_TCP | RULE_IN | RULE_IFACE);
    EXPECT_EQ(allow.src_port, kAllPorts);
    EXPECT_EQ(allow.dst_port, (port_pair{22, 22}));
    EXPECT_EQ(allow.src_mask, 32);
    EXPECT_EQ(allow.dst_mask, 32);
    EXPECT_EQ(allow.src_addr, 0x0A000005u);
    EXPECT_EQ(allow.dst_addr, 0x0A000001u);
    EXPECT_EQ(allow.unit, 3);
    EXPECT_EQ(allow.interface_name.str(), "enp3s");
    EXPECT_EQ(allow.comment.str(), "Added from ask alert");
    EXPECT_EQ(allow.expires, 0u);
    // Each event protocol maps to its rule protocol; an event with neither TCP nor UDP gets
    // RULE_ICMP.
    struct Case {
        int32_t eventFlags;
        bool allow;
        int32_t ruleFlags;
    } cases[] = {
        {EVT_UDP | EVT_ASK, false, RULE_DENY | RULE_UDP | RULE_IN | RULE_IFACE},
        {EVT_ICMP | EVT_ASK, true, RULE_ALLOW | RULE_ICMP | RULE_IN | RULE_IFACE},
        {EVT_ASK, true, RULE_ALLOW | RULE_ICMP | RULE_IN | RULE_IFACE},
    };
    for (const Case& c : cases) {
        e.flags = c.eventFlags;
        EXPECT_EQ(ruleFromAskAnswer(e, c.allow, 99, "").flags, c.ruleFlags) << c.eventFlags;
    }
    // A 150-character comment is cut to 100 characters.
    EXPECT_EQ(ruleFromAskAnswer(e, true, 1234, std::string(150, 'c')).comment.str().size(), 100u);
}

TEST(AppRule, ReversesTheDecisionForThatProgramAndUserTowardsAnyAddress) {
    // An allowed application event; the rule keeps the program and the uid and reaches any address
    // through mask 0.
    auto allowed = event(0x0A000001, 0, 0x5DB8D822, 80, EVT_APP | EVT_ALLOWED);
    allowed.app_path.set("/Applications/Mail.app/Contents/MacOS/Mail");
    app_rule_entry rule = appRuleFromEvent(allowed);
    EXPECT_EQ(rule.flags, 0x82);
    EXPECT_EQ(rule.app_path.str(), "/Applications/Mail.app/Contents/MacOS/Mail");
    EXPECT_EQ(rule.uid, 501);
    EXPECT_EQ(rule.addr, 0xFFFFFFFFu);
    EXPECT_EQ(rule.mask, 0);
    EXPECT_EQ(rule.file_id, 0u);
    auto denied = allowed;
    denied.flags = EVT_APP;
    EXPECT_EQ(appRuleFromEvent(denied).flags, 0x100);
}

// Action 0 allows asks and reverses denied applications, and 1 denies asks and reverses allowed
// applications; 2, and -1 as well, ignore asks and dismiss every application event.
TEST(AutoRespond, EachActionAnswersAsksAndApplicationsAsConfigured) {
    struct Case {
        int action;
        int ask;
        int appAllowed;
        int appDenied;
    } cases[] = {
        {0, code::kAskAllow, code::kAppDismiss, code::kAppReverse},
        {1, code::kAskDeny, code::kAppReverse, code::kAppDismiss},
        {2, code::kAskIgnore, code::kAppDismiss, code::kAppDismiss},
        {-1, code::kAskIgnore, code::kAppDismiss, code::kAppDismiss},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(askAnswerForAutoRespond(c.action), c.ask) << c.action;
        EXPECT_EQ(appAnswerForAutoRespond(c.action, true), c.appAllowed) << c.action;
        EXPECT_EQ(appAnswerForAutoRespond(c.action, false), c.appDenied) << c.action;
    }
}

// The stored time is a 64-bit integer; the alert windows wait that many
// seconds on a timer counting milliseconds in 32 bits.
TEST(AutoRespond, TimeIsReadWithinTheTimersRange) {
    brs::test::TempRoot root;
    const std::string path = root.real("/settings.plist");
    // Seconds are capped at 2147483, whose milliseconds still fit in 32 bits while 2147484000
    // would not; values are capped as 64-bit numbers rather than cut to their low bits, and
    // negative values become 0.
    struct Case {
        const char* stored;
        int seconds;
    } cases[] = {
        {"30", 30},
        {"2147483", 2147483},
        {"2147484", 2147483},
        {"4294967297", 2147483},  // 2^32 + 1, not 1
        {"1099511627776", 2147483},
        {"-1", 0},
    };
    for (const Case& c : cases) {
        std::ofstream(path) << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                               "<key>autoRespondStatus</key><integer>1</integer>"
                               "<key>autoRespondTime</key><integer>"
                            << c.stored << "</integer></dict></plist>";
        auto settings = readAlerterSettings(path, "u");
        ASSERT_TRUE(settings) << c.stored;
        EXPECT_EQ(settings->autoRespond.time, c.seconds) << c.stored;
    }
}

TEST(AlertTexts, PortPairsMasksAndProtocols) {
    struct PortCase {
        port_pair ports;
        const char* text;
    } ports[] = {{{0, 0xFFFF}, "all"}, {{80, 0}, "80"}, {{1000, 2000}, "1000-2000"}, {{0, 500}, "0-500"}};
    // {0, 0xFFFF} gives the word for all ports, a high port of 0 gives a single port, and anything
    // else gives low-high.
    for (const PortCase& c : ports) EXPECT_EQ(portPairText(c.ports, "all"), c.text);
    struct MaskCase {
        uint16_t bits;
        const char* text;
    } masks[] = {{8, "192.x.x.x"}, {16, "192.168.x.x"}, {24, "192.168.3.x"}, {32, "192.168.3.7"},
                 {20, "any"}, {0, "any"}};
    for (const MaskCase& c : masks) EXPECT_EQ(maskedAddressText(0xC0A80307, c.bits, "any"), c.text);
    // TCP wins when TCP and UDP are both set; no protocol flag gives the fallback word.
    EXPECT_EQ(protocolWord(EVT_TCP | EVT_UDP, "?"), "TCP");
    EXPECT_EQ(protocolWord(EVT_UDP, "?"), "UDP");
    EXPECT_EQ(protocolWord(EVT_ICMP, "?"), "ICMP");
    EXPECT_EQ(protocolWord(EVT_ASK, "Unknown"), "Unknown");
}

TEST(ApplicationPaths, ABundleIsShownForTheProgramInsideIt) {
    brs::test::TempRoot root;
    const std::string apps = root.real("/Applications");
    auto makeProgram = [](const std::string& path) {
        fs::create_directories(fs::path(path).parent_path());
        // The literal is split after \x7F because E and F are hex digits that would otherwise
        // continue the escape.
        std::ofstream(path) << "\x7F" "ELF....";
        fs::permissions(path, fs::perms::owner_all);
    };
    makeProgram(apps + "/Mail.app/Contents/MacOS/Mail");
    makeProgram(apps + "/Tools/MacOS/tool");
    fs::create_directories(apps + "/Empty.app/Contents/MacOS");
    std::ofstream(apps + "/Empty.app/Contents/MacOS/Empty") << "not executable";
    struct Case {
        std::string path, shown, name;
    } cases[] = {
        {apps + "/Mail.app/Contents/MacOS/Mail", apps + "/Mail.app", "Mail"},
        {apps + "/Tools/MacOS/tool", apps + "/Tools/MacOS/tool", "tool"},  // too short
        {apps + "/Empty.app/Contents/MacOS/Empty", apps + "/Empty.app/Contents/MacOS/Empty", "Empty"},
        {"/usr/bin/ftp", "/usr/bin/ftp", "ftp"},
        {"/a/b/MacOS/c/d", "/a/b/MacOS/c/d", "d"},  // second-to-last is not MacOS
    };
    // Only the Mail program shows as its bundle; the short path, the non-ELF file, the system
    // program and the path whose MacOS folder is not second to last all show as given, and the
    // display name is the last part without .app.
    for (const Case& c : cases) {
        EXPECT_EQ(shownApplicationPath(c.path), c.shown) << c.path;
        EXPECT_EQ(applicationDisplayName(c.shown), c.name) << c.path;
    }
    EXPECT_TRUE(isELFBinary(apps + "/Mail.app/Contents/MacOS/Mail"));
    EXPECT_FALSE(isELFBinary(apps + "/Empty.app/Contents/MacOS/Empty"));
    EXPECT_TRUE(isApp(apps + "/Mail.app"));
    EXPECT_EQ(resolvePathToBinary(apps + "/Mail.app"), apps + "/Mail.app/Contents/MacOS/Mail");
    // A relative path and a path that does not exist are both rejected.
    EXPECT_FALSE(checkAppPathIsValid("usr/bin/ftp"));
    EXPECT_FALSE(checkAppPathIsValid(apps + "/Gone"));
}

}  // namespace
}  // namespace brs::alerter
