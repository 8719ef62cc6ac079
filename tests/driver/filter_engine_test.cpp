// The driver's packet matching and the events it queues, on the engine
// itself: one table of packets against rules, policies and switches.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "driver_text.h"
#include "event_queue.h"
#include "filter_engine.h"
#include "records/byteorder.h"
#include "records/codes.h"

namespace brs::driver {
namespace {

// Splits text on whitespace by stream extraction, so runs of spaces give no empty words and empty
// text gives an empty vector; the parsers below take these words.
std::vector<std::string> wordsOf(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// Parses rule words as of time `now` (1000 unless given). A failed parse records a test failure
// with the text and the parser's error, then returns a default rule_entry so the test goes on and
// fails at its own checks.
rule_entry rule(const std::string& text, uint32_t now = 1000) {
    std::string error;
    auto r = parseRuleWords(wordsOf(text), now, error);
    EXPECT_TRUE(r) << text << ": " << error;
    return r.value_or(rule_entry{});
}

// Parses packet words as the tables write them: protocol, direction, source address:port,
// destination address:port, interface, then optional TCP flags and `--uid`/`--app`. On a parse
// error it fails the test and returns a default Packet.
Packet packet(const std::string& text) {
    std::string error;
    auto p = parsePacketWords(wordsOf(text), error);
    EXPECT_TRUE(p) << text << ": " << error;
    return p.value_or(Packet{});
}

app_rule_entry appRule(const std::string& path, int32_t flags, int32_t uid, uint32_t addr = 0xFFFFFFFF,
                       uint16_t mask = 0) {
    app_rule_entry r;
    r.app_path.set(path);
    r.flags = flags | (uid == -1 ? APP_ALL_USERS : 0);
    r.uid = uid;
    r.addr = addr;
    r.mask = mask;
    return r;
}

// Pops and decodes until tryPop yields nothing, so the queue is empty afterwards and later checks
// see only events queued after the call.
std::vector<brisel_message_entry> drain(EventQueue& q) {
    std::vector<brisel_message_entry> out;
    while (auto e = q.tryPop()) out.push_back(*decodeRecord<brisel_message_entry>(*e));
    return out;
}

// One engine with its own 64-entry queue; the engine's name-to-number callback answers 7 for every
// string.
struct Engine {
    EventQueue events{64};
    FilterEngine engine{events, [](const std::string&) { return std::optional<uint32_t>(7); }};
};

// The same path is used for application rules and for the `--app` of packets, so the two meet.
constexpr const char* kCurl = "/usr/bin/curl";

// One row: build the tables, optionally filter `earlier` to leave state behind, then filter
// `packet` and check the verdict and the events it queued.
struct MatchCase {
    const char* name;
    std::vector<std::string> rules;
    std::vector<std::pair<int, int32_t>> policies;
    std::vector<app_rule_entry> apps;
    const char* earlier;  // a packet filtered first (keeps state), or nullptr
    const char* packet;
    bool allowed;
    bool stealth;
    int32_t eventFlags;     // of the packet event, 0 for none
    int32_t appEventFlags;  // of the application event, 0 for none
    const char* reason;     // what decided
};

// Short names keep the rows on few lines; A and D are the allowed and denied marks that packet
// events carry beside the protocol.
constexpr int32_t T = EVT_TCP, U = EVT_UDP, I = EVT_ICMP, A = EVT_ALLOWED, D = EVT_DENIED;
constexpr const char* kSyn22 = "tcp in 10.0.0.5:51000 10.0.0.1:22 en0 syn";

// The reasons show which table decided: TCP input is table 2, TCP output 3, TCP ask input 4, UDP
// input 6, UDP output 7 and ICMP input 8. In "rules that do not match" the third rule fails on its
// source range 1-1000 against port 51000, so the fourth, a log rule, decides and queues EVT_LOG |
// T | A. An ask rule only asks for a SYN; the same packet without one is denied with no event.
const MatchCase kCases[] = {
    {"no rule: the policy decides", {}, {}, {}, nullptr, kSyn22, true, false, 0, 0, "policy of table 2"},
    {"first matching rule decides",
     {"tcp in deny 10.0.0.0/8 any:22", "tcp in allow any any:22 alert"}, {}, {}, nullptr, kSyn22,
     false, false, 0, 0, "rule 1 of table 2"},
    {"rules that do not match are passed over",
     {"tcp in deny 192.168.0.0/16 any:22", "tcp in deny any any:23", "tcp in deny any:1-1000 any",
      "tcp in allow 10.0.0.5 any:22 log"},
     {{SEL_TCP_IN, POLICY_DENY}}, {}, nullptr, kSyn22, true, false, EVT_LOG | T | A, 0, "rule 4 of table 2"},
    {"port range holds its ends", {"tcp in deny any any:20-22"}, {}, {}, nullptr, kSyn22, false, false, 0, 0,
     "rule 1 of table 2"},
    {"rule on another interface does not match", {"tcp in deny any any on en1"}, {}, {}, nullptr, kSyn22,
     true, false, 0, 0, "policy of table 2"},
    {"rule on the packet's interface matches", {"tcp in deny any any on en0"}, {}, {}, nullptr, kSyn22,
     false, false, 0, 0, "rule 1 of table 2"},
    {"TCP input: table 2 comes before table 4",
     {"tcp in ask any any:22", "tcp in allow 10.0.0.5 any:22"}, {}, {}, nullptr, kSyn22, true, false, 0, 0,
     "rule 1 of table 2"},
    {"ask rule denies and asks", {"tcp in ask any any:22"}, {}, {}, nullptr, kSyn22, false, false,
     EVT_ASK | EVT_ALERT | T | D, 0, "rule 1 of table 4"},
    {"ask rule denies a packet that is no connection attempt without asking", {"tcp in ask any any:22"}, {},
     {}, nullptr, "tcp in 10.0.0.5:51000 10.0.0.1:22 en0", false, false, 0, 0, "rule 1 of table 4"},
    {"ask policy denies and asks", {}, {{SEL_TCP_IN, POLICY_DENY}, {SEL_TCP_ASK_IN, POLICY_ASK | POLICY_DENY}},
     {}, nullptr, kSyn22, false, false, EVT_ASK | EVT_ALERT | T | D, 0, "policy of table 4"},
    {"rule alert", {"udp in allow any any:53 alert"}, {}, {}, nullptr, "udp in 10.0.0.5:5353 10.0.0.1:53 en0",
     true, false, EVT_ALERT | U | A, 0, "rule 1 of table 6"},
    {"rule log", {"udp out deny any any:53 log"}, {}, {}, nullptr, "udp out 10.0.0.1:5353 10.0.0.9:53 en0",
     false, false, EVT_LOG | U | D, 0, "rule 1 of table 7"},
    {"policy alert and log", {}, {{SEL_UDP_OUT, POLICY_DENY | POLICY_ALERT | POLICY_LOG}}, {}, nullptr,
     "udp out 10.0.0.1:5353 10.0.0.9:53 en0", false, false, EVT_ALERT | EVT_LOG | U | D, 0,
     "policy of table 7"},
    {"stealth denies silently", {}, {{SEL_UDP_IN, POLICY_DENY | POLICY_STEALTH}}, {}, nullptr,
     "udp in 10.0.0.5:5353 10.0.0.1:53 en0", false, true, 0, 0, "policy of table 6"},
    {"stealth log", {}, {{SEL_UDP_IN, POLICY_DENY | POLICY_STEALTH | POLICY_STEALTH_LOG}}, {}, nullptr,
     "udp in 10.0.0.5:5353 10.0.0.1:53 en0", false, true, EVT_LOG | EVT_STEALTH | U | D, 0,
     "policy of table 6"},
    {"stealth holds for a denying rule", {"tcp in deny any any:22"},
     {{SEL_TCP_IN, POLICY_ALLOW | POLICY_STEALTH}}, {}, nullptr, kSyn22, false, true, 0, 0,
     "rule 1 of table 2"},
    {"stealth holds while TCP input asks", {},
     {{SEL_TCP_IN, POLICY_DENY | POLICY_STEALTH}, {SEL_TCP_ASK_IN, POLICY_ASK | POLICY_DENY}}, {}, nullptr,
     kSyn22, false, true, EVT_ASK | EVT_ALERT | EVT_STEALTH | T | D, 0, "policy of table 4"},
    {"no stealth for output", {}, {{SEL_TCP_OUT, POLICY_DENY}, {SEL_TCP_IN, POLICY_DENY | POLICY_STEALTH}}, {},
     nullptr, "tcp out 10.0.0.1:51000 10.0.0.9:80 en0 syn", false, false, 0, 0, "policy of table 3"},
    {"firewall off passes everything", {"tcp in deny any any alert"}, {{SEL_FIREWALL_OFF, 1}}, {}, nullptr,
     kSyn22, true, false, 0, 0, "firewall off"},
    {"loopback switch on passes loopback", {"tcp in deny any any"}, {}, {}, nullptr,
     "tcp in 127.0.0.1:51000 127.0.0.1:22 lo0 syn", true, false, 0, 0, "loopback"},
    {"loopback switch off filters loopback", {"tcp in deny any any"}, {{SEL_LOOPBACK, 0}}, {}, nullptr,
     "tcp in 127.0.0.1:51000 127.0.0.1:22 lo0 syn", false, false, 0, 0, "rule 1 of table 2"},
    {"ICMP type matches the type range, event has it in both port slots", {"icmp in deny any:8 any alert"}, {},
     {}, nullptr, "icmp in 10.0.0.5:8 10.0.0.1 en0", false, false, EVT_ALERT | I | D, 0, "rule 1 of table 8"},
    {"ICMP type outside the range", {"icmp in deny any:8 any alert"}, {}, {}, nullptr,
     "icmp in 10.0.0.5:0 10.0.0.1 en0", true, false, 0, 0, "policy of table 8"},
    {"keep-state rule passes the connection's replies",
     {"tcp in allow any any:22 keep-state"}, {{SEL_TCP_OUT, POLICY_DENY}}, {}, kSyn22,
     "tcp out 10.0.0.1:22 10.0.0.5:51000 en0", true, false, 0, 0, "keep state"},
    {"without keep state the reply meets the output policy", {"tcp in allow any any:22"},
     {{SEL_TCP_OUT, POLICY_DENY}}, {}, kSyn22, "tcp out 10.0.0.1:22 10.0.0.5:51000 en0", false, false, 0, 0,
     "policy of table 3"},
    {"keep-state input policy passes replies to outbound connections", {},
     {{SEL_UDP_IN, POLICY_DENY | POLICY_KEEP_STATE}}, {}, "udp out 10.0.0.1:5353 10.0.0.9:53 en0",
     "udp in 10.0.0.9:53 10.0.0.1:5353 en0", true, false, 0, 0, "keep state"},
    {"input policy without keep state denies those replies", {}, {{SEL_UDP_IN, POLICY_DENY}}, {},
     "udp out 10.0.0.1:5353 10.0.0.9:53 en0", "udp in 10.0.0.9:53 10.0.0.1:5353 en0", false, false, 0, 0,
     "policy of table 6"},
    {"application rule denies its executable", {}, {}, {appRule(kCurl, APP_DENY, -1)}, nullptr,
     "tcp out 10.0.0.1:51000 10.0.0.9:80 en0 syn --uid 1501 --app /usr/bin/curl", false, false, 0, 0,
     "application rule"},
    {"allowed application still meets the packet rules",
     {"tcp out deny any any:80 log"}, {}, {appRule(kCurl, APP_ALLOW | APP_ALERT, 1501)}, nullptr,
     "tcp out 10.0.0.1:51000 10.0.0.9:80 en0 syn --uid 1501 --app /usr/bin/curl", false, false,
     EVT_LOG | T | D, EVT_APP | EVT_ALLOWED | EVT_OUTBOUND | EVT_ALERT, "rule 1 of table 3"},
    {"another user's rule leaves the application policy", {}, {{SEL_APP_POLICY, POLICY_DENY | POLICY_LOG}},
     {appRule(kCurl, APP_ALLOW, 1502)}, nullptr,
     "tcp out 10.0.0.1:51000 10.0.0.9:80 en0 syn --uid 1501 --app /usr/bin/curl", false, false, 0,
     EVT_APP | EVT_DENIED | EVT_OUTBOUND | EVT_LOG, "application policy"},
    {"application rule for another address does not apply", {}, {{SEL_APP_POLICY, POLICY_DENY}},
     {appRule(kCurl, APP_ALLOW, -1, 0xC0A80000, 16)}, nullptr,
     "tcp out 10.0.0.1:51000 10.0.0.9:80 en0 syn --uid 1501 --app /usr/bin/curl", false, false, 0, 0,
     "application policy"},
    {"application rule for the remote address applies inbound", {}, {{SEL_APP_POLICY, POLICY_DENY}},
     {appRule(kCurl, APP_ALLOW | APP_LOG, -1, 0x0A000000, 8)}, nullptr,
     "tcp in 10.0.0.9:80 10.0.0.1:51000 en0 --uid 1501 --app /usr/bin/curl", true, false, 0,
     EVT_APP | EVT_ALLOWED | EVT_LOG, "policy of table 2"},
    {"system processes pass without rules while the switch is on", {}, {{SEL_APP_POLICY, POLICY_DENY}}, {},
     nullptr, "tcp out 10.0.0.1:51000 10.0.0.9:80 en0 syn --uid 0 --app /usr/sbin/ntpd", true, false, 0, 0,
     "policy of table 3"},
    {"ids below the first user id (1000) are system processes", {}, {{SEL_APP_POLICY, POLICY_DENY}}, {},
     nullptr, "tcp out 10.0.0.1:51000 10.0.0.9:80 en0 syn --uid 999 --app /usr/sbin/ntpd", true, false, 0,
     0, "policy of table 3"},
    {"the first user id itself meets the application policy", {}, {{SEL_APP_POLICY, POLICY_DENY}}, {},
     nullptr, "tcp out 10.0.0.1:51000 10.0.0.9:80 en0 syn --uid 1000 --app /usr/bin/curl", false, false, 0,
     0, "application policy"},
    {"system processes meet the application policy while the switch is off", {},
     {{SEL_APP_POLICY, POLICY_DENY}, {SEL_APP_SYSTEM, 0}}, {}, nullptr,
     "tcp out 10.0.0.1:51000 10.0.0.9:80 en0 syn --uid 0 --app /usr/sbin/ntpd", false, false, 0, 0,
     "application policy"},
};

// Runs decidesAndQueuesTheEvents once for each row of kCases.
class MatchTest : public ::testing::TestWithParam<MatchCase> {};

// Tables are filled in the order rules, application rules, policies; each call returns 0 on
// success.
TEST_P(MatchTest, decidesAndQueuesTheEvents) {
    const MatchCase& c = GetParam();
    Engine e;
    for (const auto& text : c.rules) ASSERT_EQ(e.engine.addRule(rule(text)), 0) << text;
    for (const auto& a : c.apps) ASSERT_EQ(e.engine.addAppRule(a), 0);
    for (auto [sel, value] : c.policies) ASSERT_EQ(e.engine.setPolicy(sel, value), 0) << sel;
    // The earlier packet has to pass, since the rows that use it rely on the state its passing
    // leaves.
    if (c.earlier) {
        ASSERT_TRUE(e.engine.filterPacket(packet(c.earlier)).allowed);
    }
    // Throws away what setup queued, such as the announcement of an added application rule or
    // events of the earlier packet, so the count below covers only the packet under test.
    drain(e.events);

    Packet p = packet(c.packet);
    Verdict v = e.engine.filterPacket(p);
    EXPECT_EQ(v.allowed, c.allowed);
    EXPECT_EQ(v.stealth, c.stealth);
    EXPECT_EQ(v.reason, c.reason);
    // On a mismatch the flags are also printed as text.
    EXPECT_EQ(v.eventFlags, c.eventFlags) << eventFlagsText(v.eventFlags);
    EXPECT_EQ(v.appEventFlags, c.appEventFlags) << eventFlagsText(v.appEventFlags);

    auto queued = drain(e.events);
    // One packet event when eventFlags is set plus one application event when appEventFlags is
    // set; "allowed application still meets the packet rules" expects two.
    ASSERT_EQ(queued.size(), (c.eventFlags ? 1u : 0u) + (c.appEventFlags ? 1u : 0u));
    for (const auto& ev : queued) {
        // Application events are told apart by EVT_APP. They hold the peer in dst_addr: the
        // packet's source when inbound, its destination when outbound.
        if (ev.flags & EVT_APP) {
            EXPECT_EQ(ev.flags, c.appEventFlags);
            EXPECT_EQ(ev.uid, p.uid);
            EXPECT_EQ(ev.dst_addr, p.inbound ? p.src_addr : p.dst_addr);
            EXPECT_EQ(ev.app_path.str(), p.app_path);
            EXPECT_NE(ev.timestamp.tv_sec, 0u);
            continue;
        }
        EXPECT_EQ(ev.flags, c.eventFlags);
        EXPECT_EQ(ev.src_addr, p.src_addr);
        EXPECT_EQ(ev.dst_addr, p.dst_addr);
        EXPECT_EQ(ev.interface_name, p.interface_name);
        EXPECT_EQ(ev.unit, p.unit);
        EXPECT_NE(ev.timestamp.tv_sec, 0u);
        // Single ports: the low element, high 0; ICMP: the type in both.
        EXPECT_EQ(ev.src_port, (port_pair{p.src_port, 0}));
        EXPECT_EQ(ev.dst_port, (port_pair{p.protocol == Protocol::icmp ? p.src_port : p.dst_port, 0}));
    }
}

// Test names come from the row names with every character that is not a letter or digit turned
// into '_'; the cast to unsigned char keeps isalnum defined for any byte. The names must stay
// distinct after this mapping, as GoogleTest rejects duplicate names.
INSTANTIATE_TEST_SUITE_P(Driver, MatchTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                             std::string name;
                             for (char ch : std::string(info.param.name)) {
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             }
                             return name;
                         });

// Large tables are matched block by block: the first matching rule must
// win wherever it lies, and its hit be counted on it alone.
// Kept connections follow TCP and the tables: a reset ends one, and a
// change of rules or policies that would no longer let a connection open
// ends it too.
struct StateStep {
    // A packet step filters `text` and checks `allowed`; addRule and deleteRule parse `text` as
    // rule words; a policy step sets `selector` to `value`. The fields a kind does not use are
    // left 0, nullptr or false.
    enum Kind { packet, addRule, deleteRule, policy } kind;
    const char* text;  // packet or rule words
    int selector;
    int32_t value;
    bool allowed;  // for packets
};

// The starting rules and policies, then steps run in order against one engine, so the kept state
// built by one step carries to the next.
struct StateCase {
    const char* name;
    std::vector<const char*> rules;
    std::vector<std::pair<int, int32_t>> policies;
    std::vector<StateStep> steps;
};

// kSynIn opens an inbound connection to port 80 and kReplyOut is the server's reply, with
// addresses and ports swapped; kSynOut and kReplyIn are the same pair for an outbound connection.
constexpr const char* kSynIn = "tcp in 10.0.0.5:5000 10.0.0.1:80 en0 syn";
constexpr const char* kReplyOut = "tcp out 10.0.0.1:80 10.0.0.5:5000 en0";
constexpr const char* kSynOut = "tcp out 10.0.0.1:5000 10.0.0.9:80 en0 syn";
constexpr const char* kReplyIn = "tcp in 10.0.0.9:80 10.0.0.1:5000 en0 synack";
// Matches kSynIn, so its SYN opens kept state for the connection.
constexpr const char* kKeepRule = "tcp in allow any any:80 keep-state";

// Each case denies the way the replies travel (TCP output, or TCP input in the last case), so a
// reply passes only through kept state. In the first case the reply is allowed at step 2, the
// reset ends the connection, and at step 4 the same reply meets the output policy and is denied.
// In the last case, putting output back to allow does not bring back the connection it ended.
const StateCase kStateCases[] = {
    {"a reset ends a kept connection", {kKeepRule}, {{SEL_TCP_OUT, POLICY_DENY}},
     {{StateStep::packet, kSynIn, 0, 0, true},
      {StateStep::packet, kReplyOut, 0, 0, true},
      {StateStep::packet, "tcp in 10.0.0.5:5000 10.0.0.1:80 en0 rst", 0, 0, true},
      {StateStep::packet, kReplyOut, 0, 0, false}}},
    {"a reset or FIN opens nothing", {"tcp in allow any any:80 keep-state"}, {{SEL_TCP_OUT, POLICY_DENY}},
     {{StateStep::packet, "tcp in 10.0.0.5:5000 10.0.0.1:80 en0 fin", 0, 0, true},
      {StateStep::packet, kReplyOut, 0, 0, false}}},
    {"both FINs still let the last acknowledgement through", {kKeepRule}, {{SEL_TCP_OUT, POLICY_DENY}},
     {{StateStep::packet, kSynIn, 0, 0, true},
      {StateStep::packet, "tcp out 10.0.0.1:80 10.0.0.5:5000 en0 fin", 0, 0, true},
      {StateStep::packet, "tcp in 10.0.0.5:5000 10.0.0.1:80 en0 fin", 0, 0, true},
      {StateStep::packet, kReplyOut, 0, 0, true}}},
    {"deleting the keep-state rule ends its connections", {kKeepRule}, {{SEL_TCP_OUT, POLICY_DENY}},
     {{StateStep::packet, kSynIn, 0, 0, true},
      {StateStep::deleteRule, kKeepRule, 0, 0, false},
      {StateStep::packet, kReplyOut, 0, 0, false}}},
    {"a change that still allows keeps the connection", {kKeepRule}, {{SEL_TCP_OUT, POLICY_DENY}},
     {{StateStep::packet, kSynIn, 0, 0, true},
      {StateStep::addRule, "tcp in deny any any:81", 0, 0, false},
      {StateStep::policy, nullptr, SEL_UDP_IN, POLICY_DENY, false},
      {StateStep::packet, kReplyOut, 0, 0, true}}},
    {"denying the way out ends the outbound connections", {}, {{SEL_TCP_IN, POLICY_DENY | POLICY_KEEP_STATE}},
     {{StateStep::packet, kSynOut, 0, 0, true},
      {StateStep::packet, kReplyIn, 0, 0, true},
      {StateStep::policy, nullptr, SEL_TCP_OUT, POLICY_DENY, false},
      {StateStep::policy, nullptr, SEL_TCP_OUT, POLICY_ALLOW, false},
      {StateStep::packet, kReplyIn, 0, 0, false}}},
};

class StateTest : public ::testing::TestWithParam<StateCase> {};

// Builds the tables, then performs each step on the same engine; the first failing check names its
// step.
TEST_P(StateTest, keptConnectionsFollowTcpAndTheTables) {
    const StateCase& c = GetParam();
    Engine e;
    for (const char* text : c.rules) ASSERT_EQ(e.engine.addRule(rule(text)), 0) << text;
    for (auto [sel, value] : c.policies) ASSERT_EQ(e.engine.setPolicy(sel, value), 0) << sel;
    // Counts steps from 1 so SCOPED_TRACE names the step a failure came from.
    int n = 0;
    for (const auto& step : c.steps) {
        SCOPED_TRACE("step " + std::to_string(++n));
        switch (step.kind) {
            case StateStep::packet:
                EXPECT_EQ(e.engine.filterPacket(packet(step.text)).allowed, step.allowed) << step.text;
                break;
            case StateStep::addRule: ASSERT_EQ(e.engine.addRule(rule(step.text)), 0); break;
            // The rule to delete is parsed again from the same words, with the same default time,
            // rather than taken from the table.
            case StateStep::deleteRule: ASSERT_EQ(e.engine.deleteRule(rule(step.text)), 0); break;
            case StateStep::policy: ASSERT_EQ(e.engine.setPolicy(step.selector, step.value), 0); break;
        }
    }
}

// Same name mapping as for MatchTest.
INSTANTIATE_TEST_SUITE_P(Driver, StateTest, ::testing::ValuesIn(kStateCases),
                         [](const auto& info) {
                             std::string name;
                             for (char ch : std::string(info.param.name)) {
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             }
                             return name;
                         });

// The targets sit at the start, on both sides of 64, past 128 and at the last of the 200 rules, so
// the winner falls in different parts of the table.
TEST(RuleTable, firstMatchWinsInLargeTables) {
    constexpr uint16_t kRules = 200;
    for (std::size_t target : {0u, 63u, 64u, 65u, 130u, 199u}) {
        RuleTable table;
        // Rule i denies destination port 1000 + i, so ports 1000 to 1199 each have exactly one
        // deny rule.
        for (uint16_t i = 0; i < kRules; ++i) {
            rule_entry r = rule("tcp in deny any any:" + std::to_string(1000 + i));
            table.append(r, kAnyInterface);
        }
        // A second rule for the same port further down must not win.
        table.append(rule("tcp in allow any any:" + std::to_string(1000 + target)), kAnyInterface);
        // The key's destination port picks the target; for target 64 it is 1064, which rules 64
        // and 200 both match, and the match must give 64.
        MatchKey key{0x0A000005, 0x0A000001, 51000, static_cast<uint32_t>(1000 + target), kUnknownInterface};
        // match gives the index of the winning rule, or an empty result when none matches.
        ASSERT_EQ(table.match(key), target);
        // Exactly one hit, on the winner; the shadowing allow rule at index 200 stays at 0 too.
        for (std::size_t i = 0; i < table.size(); ++i) {
            EXPECT_EQ(table.rules()[i].hits, i == target ? 1u : 0u) << i;
        }
        // Port 999 lies below every rule's port 1000 to 1199, so no rule matches.
        key.dst_port = 999;
        EXPECT_FALSE(table.match(key));
    }
}

// tableForRule returns the selector of a rule's table, or 0 for a rule no table takes: it needs
// one protocol, one direction and one action, ask only with TCP input, and a name whenever
// RULE_IFACE is set.
TEST(FilterEngine, rulesGoToTheTableTheirFlagsName) {
    struct Case {
        int32_t flags;
        int table;
    } cases[] = {
        {RULE_TCP | RULE_IN | RULE_ALLOW, SEL_TCP_IN},
        {RULE_TCP | RULE_IN | RULE_ASK | RULE_DENY, SEL_TCP_ASK_IN},
        {RULE_TCP | RULE_OUT | RULE_DENY, SEL_TCP_OUT},
        {RULE_UDP | RULE_OUT | RULE_ALLOW, SEL_UDP_OUT},
        {RULE_ICMP | RULE_IN | RULE_DENY, SEL_ICMP_IN},
        {RULE_TCP | RULE_OUT | RULE_ASK | RULE_DENY, 0},        // ask is for TCP input only
        {RULE_UDP | RULE_IN | RULE_ASK | RULE_DENY, 0},
        {RULE_TCP | RULE_UDP | RULE_IN | RULE_ALLOW, 0},        // two protocols
        {RULE_TCP | RULE_IN | RULE_OUT | RULE_ALLOW, 0},        // two directions
        {RULE_TCP | RULE_IN | RULE_ALLOW | RULE_DENY, 0},       // two actions
        {RULE_TCP | RULE_IN, 0},                                // no action
        {RULE_TCP | RULE_IN | RULE_ALLOW | RULE_IFACE, 0},      // interface without a name
    };
    for (const auto& c : cases) {
        rule_entry r;
        r.flags = c.flags;
        // Ports cover everything so only the flags decide.
        r.src_port = r.dst_port = kAllPorts;
        // A failing row is printed by its flags in hex.
        EXPECT_EQ(FilterEngine::tableForRule(r), c.table) << std::hex << c.flags;
    }
}

// With the switch off (as at start) an inbound SYN queues nothing. Once on, an outbound packet
// still queues nothing, while each inbound one queues an EVT_INFO entry even with the firewall
// switched off.
TEST(FilterEngine, floodInformationOnlyForInboundPacketsWhileSwitchedOn) {
    Engine e;
    e.engine.filterPacket(packet(kSyn22));
    EXPECT_TRUE(drain(e.events).empty());

    ASSERT_EQ(e.engine.setPolicy(SEL_FLOOD_INFO, 1), 0);
    ASSERT_EQ(e.engine.setPolicy(SEL_FIREWALL_OFF, 1), 0);  // flood bookkeeping goes on regardless
    e.engine.filterPacket(packet("tcp out 10.0.0.1:51000 10.0.0.9:80 en0 syn"));
    EXPECT_TRUE(drain(e.events).empty());

    e.engine.filterPacket(packet("tcp in 10.0.0.5:51000 10.0.0.1:22 en1 syn"));
    e.engine.filterPacket(packet("icmp in 10.0.0.6:8 10.0.0.1 en0"));
    auto info = drain(e.events);
    ASSERT_EQ(info.size(), 2u);
    EXPECT_EQ(info[0].flags, EVT_INFO | EVT_TCP);
    EXPECT_EQ(info[0].tcp_flags, TCP_FLAG_SYN);
    EXPECT_EQ(info[0].src_addr, 0x0A000005u);
    EXPECT_EQ(info[0].dst_port.low, 22);
    // The interface "en1" is stored as name "en" and unit 1.
    EXPECT_EQ(info[0].interface_name.str(), "en");
    EXPECT_EQ(info[0].unit, 1);
    EXPECT_EQ(info[1].flags, EVT_INFO | EVT_ICMP);
    EXPECT_EQ(info[1].dst_port.low, 8);  // the ICMP type

    // Switching it off again stops the entries.
    ASSERT_EQ(e.engine.setPolicy(SEL_FLOOD_INFO, 0), 0);
    e.engine.filterPacket(packet(kSyn22));
    EXPECT_TRUE(drain(e.events).empty());
}

// expireRules(now) removes rules whose expiry time has come and returns the next expiry still
// pending, or 0 when none is. At 1099 nothing expires and 1100 comes back; at 1100 the first rule
// goes and 1200 comes back; at 5000 the second goes and 0 comes back, leaving only the rule
// without expiry.
TEST(FilterEngine, expiredRulesLeaveTheirTableWithOneEventEach) {
    Engine e;
    rule_entry soon = rule("tcp in ask 10.1.0.0/16:1000-2000 any:22 on en1 expires 1100");
    rule_entry later = rule("udp out allow any 10.0.0.9:53 expires 1200");
    rule_entry never = rule("tcp in allow any any:80");
    for (const auto& r : {soon, later, never}) ASSERT_EQ(e.engine.addRule(r), 0);
    drain(e.events);

    EXPECT_EQ(e.engine.expireRules(1099), 1100u);
    EXPECT_TRUE(drain(e.events).empty());

    EXPECT_EQ(e.engine.expireRules(1100), 1200u);
    auto events = drain(e.events);
    ASSERT_EQ(events.size(), 1u);
    const auto& ev = events[0];
    // The event carries the rule's action and direction: an ask rule is reported as ask, alert and
    // denied.
    EXPECT_EQ(ev.flags, EVT_RULE_EXPIRED | EVT_ALERT | EVT_ASK | EVT_DENIED | EVT_TCP | RULE_IN);
    EXPECT_EQ(ev.src_addr, soon.src_addr);
    EXPECT_EQ(ev.src_mask, 16);
    // The rule's "any" destination is reported as address 0xFFFFFFFF with mask 0.
    EXPECT_EQ(ev.dst_mask, 0);
    EXPECT_EQ(ev.dst_addr, 0xFFFFFFFFu);
    EXPECT_EQ(ev.src_port, (port_pair{1000, 2000}));
    // A single-port rule is reported with the port at both ends, unlike packet events, where the
    // high end is 0.
    EXPECT_EQ(ev.dst_port, (port_pair{22, 22}));
    EXPECT_EQ(ev.interface_name.str(), "en");
    EXPECT_EQ(ev.unit, 1);
    std::vector<uint8_t> stream;
    // The ask rule lived in the TCP ask input table, which is now empty; the listing is written
    // into `stream`, reused below.
    ASSERT_EQ(e.engine.listing(SEL_TCP_ASK_IN, stream), 0);
    EXPECT_TRUE(decodeRuleTableListing(stream)->rules.empty());

    EXPECT_EQ(e.engine.expireRules(5000), 0u);
    events = drain(e.events);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].flags, EVT_RULE_EXPIRED | EVT_ALERT | EVT_ALLOWED | EVT_UDP | RULE_OUT);
    ASSERT_EQ(e.engine.listing(SEL_TCP_IN, stream), 0);
    EXPECT_EQ(decodeRuleTableListing(stream)->rules.size(), 1u);
}

// Each change of the application table queues one EVT_APPS_CHANGED, and a call that changes
// nothing queues none.
TEST(FilterEngine, applicationTableChangesAreAnnounced) {
    Engine e;
    // Inside this test `rule` names this application rule, not the rule() helper.
    auto rule = appRule(kCurl, APP_ALLOW, -1);
    auto changedEvents = [&] {
        int n = 0;
        // Counts only events whose flags are exactly EVT_APPS_CHANGED.
        for (const auto& ev : drain(e.events)) n += ev.flags == EVT_APPS_CHANGED;
        return n;
    };
    ASSERT_EQ(e.engine.addAppRule(rule), 0);
    EXPECT_EQ(changedEvents(), 1);
    // Adding the same rule again returns EEXIST and announces nothing.
    EXPECT_EQ(e.engine.addAppRule(rule), EEXIST);
    EXPECT_EQ(changedEvents(), 0);
    ASSERT_EQ(e.engine.replaceAppRule(appRule(kCurl, APP_DENY, -1), rule), 0);
    EXPECT_EQ(changedEvents(), 1);
    e.engine.emptyTables();
    EXPECT_EQ(changedEvents(), 1);
    e.engine.emptyTables();  // nothing left to change
    EXPECT_EQ(changedEvents(), 0);
}

// filterByPolicy is called directly with the IPv4 addresses zeroed and ipv6 set, so application
// rules with an address cannot match the peer.
TEST(FilterEngine, ipv6PacketsMeetTheApplicationRulesAndPolicy) {
    struct Case {
        const char* name;
        std::vector<app_rule_entry> rules;
        int32_t appPolicy;
        const char* program;  // "" for a program that cannot be named
        bool allowed;
        const char* reason;
    };
    const Case cases[] = {
        {"a deny rule for any address holds", {appRule(kCurl, APP_DENY, -1)}, POLICY_ALLOW, kCurl, false,
         "application rule"},
        {"a rule's IPv4 address matches no IPv6 peer",
         {appRule(kCurl, APP_DENY, -1, 0x0A000000, 8)},
         POLICY_DENY,
         kCurl,
         false,
         "application policy"},
        {"an allow rule lets the policy of the protocol decide", {appRule(kCurl, APP_ALLOW, -1)}, POLICY_DENY,
         kCurl, true, "policy of table 3"},
        {"a program that cannot be named meets the application policy", {appRule(kCurl, APP_ALLOW, -1)},
         POLICY_DENY, "", false, "application policy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Engine e;
        for (const auto& r : c.rules) ASSERT_EQ(e.engine.addAppRule(r), 0);
        // POLICY_LOG is added so any event the engine could queue here would show up below.
        ASSERT_EQ(e.engine.setPolicy(SEL_APP_POLICY, c.appPolicy | POLICY_LOG), 0);
        drain(e.events);
        Packet p = packet("tcp out 10.0.0.1:51000 10.0.0.9:80 en0 syn");
        p.src_addr = p.dst_addr = 0;
        p.ipv6 = true;
        p.hasApp = true;
        // 1000 is the first user id, so the program is not taken for a system process.
        p.uid = 1000;
        p.app_path = c.program;
        Verdict v = e.engine.filterByPolicy(p);
        EXPECT_EQ(v.allowed, c.allowed);
        EXPECT_EQ(v.reason, c.reason);
        // No record holds an IPv6 peer: no event.
        EXPECT_TRUE(drain(e.events).empty());
    }
}

// The kernel may carry a connection's later packets only where nothing
// about them can change until the tables do.
TEST(FilterEngine, onlyVerdictsThatHoldForTheWholeConnectionAreCacheable) {
    // A verdict is cacheable only when it allows without an event per packet and without depending
    // on kept state or on an owner that cannot be named; denied, logging or alerting, ICMP and
    // kept-state rows are not.
    struct Case {
        const char* name;
        std::vector<std::string> rules;
        std::vector<std::pair<int, int32_t>> policies;
        const char* earlier;  // a packet filtered first, or nullptr
        const char* packet;
        bool unnamedProgram;  // the packet's socket has an owner that cannot be named
        bool cacheable;
    };
    constexpr const char* kData22 = "tcp in 10.0.0.5:51000 10.0.0.1:22 en0";
    const Case cases[] = {
        {"allowed by the policy", {}, {}, nullptr, kData22, false, true},
        {"allowed by a rule", {"tcp in allow any any:22"}, {{SEL_TCP_IN, POLICY_DENY}}, nullptr, kData22, false,
         true},
        {"UDP allowed", {}, {}, nullptr, "udp in 10.0.0.5:5353 10.0.0.1:53 en0", false, true},
        {"the firewall switched off", {"tcp in deny any any:22"}, {{SEL_FIREWALL_OFF, 1}}, nullptr, kData22, false,
         true},
        {"a rule that logs each packet", {"tcp in allow any any:22 log"}, {}, nullptr, kData22, false, false},
        {"a policy that alerts on each packet", {}, {{SEL_TCP_IN, POLICY_ALLOW | POLICY_ALERT}}, nullptr, kData22,
         false, false},
        {"denied", {"tcp in deny any any:22"}, {}, nullptr, kData22, false, false},
        {"ICMP", {}, {}, nullptr, "icmp in 10.0.0.5:8 10.0.0.1 en0", false, false},
        {"passed by kept state", {"tcp in allow any any:22 keep-state"}, {{SEL_TCP_OUT, POLICY_DENY}}, kSyn22,
         "tcp out 10.0.0.1:22 10.0.0.5:51000 en0", false, false},
        {"a program that cannot be named", {}, {}, nullptr, kData22, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine e;
        for (const auto& text : c.rules) ASSERT_EQ(e.engine.addRule(rule(text)), 0) << text;
        for (auto [sel, value] : c.policies) ASSERT_EQ(e.engine.setPolicy(sel, value), 0) << sel;
        if (c.earlier) ASSERT_TRUE(e.engine.filterPacket(packet(c.earlier)).allowed);
        Packet p = packet(c.packet);
        // The packet text has no `--app`, so the socket gets an owner with uid 1000 and no program
        // path.
        if (c.unnamedProgram) {
            p.hasApp = true;
            p.uid = 1000;
        }
        EXPECT_EQ(e.engine.filterPacket(p).cacheable, c.cacheable);
        // The same packet over IPv6, decided by the default policies alone.
        if (c.rules.empty() && c.policies.empty() && !c.earlier) {
            p.ipv6 = true;
            EXPECT_EQ(e.engine.filterByPolicy(p).cacheable, c.cacheable) << "IPv6";
        }
    }
}

// otherProtocolsAllowed(inbound) follows the TCP and UDP policies for that direction: inbound is
// denied by TCP input, TCP ask input or UDP input without the allow bit, outbound by TCP or UDP
// output, and switching the firewall off allows both.
TEST(FilterEngine, otherProtocolsFollowTheTcpAndUdpDefaults) {
    struct Case {
        std::vector<std::pair<int, int32_t>> policies;
        bool in, out;
    } cases[] = {
        {{}, true, true},
        {{{SEL_TCP_IN, POLICY_DENY}}, false, true},
        {{{SEL_UDP_OUT, POLICY_DENY}}, true, false},
        {{{SEL_TCP_ASK_IN, POLICY_ASK | POLICY_DENY}}, false, true},
        {{{SEL_UDP_IN, 0}}, false, true},  // no allow bit denies
        {{{SEL_TCP_IN, POLICY_DENY}, {SEL_TCP_OUT, POLICY_DENY}, {SEL_FIREWALL_OFF, 1}}, true, true},
    };
    for (const auto& c : cases) {
        Engine e;
        for (auto [sel, value] : c.policies) ASSERT_EQ(e.engine.setPolicy(sel, value), 0);
        // A failing row is named by the number of policies it sets.
        EXPECT_EQ(e.engine.otherProtocolsAllowed(true), c.in) << c.policies.size();
        EXPECT_EQ(e.engine.otherProtocolsAllowed(false), c.out) << c.policies.size();
    }
}

// Restore either takes a whole snapshot or leaves the engine as it was: every shorter prefix and a
// copy with one byte flipped are refused, the target's snapshot stays byte-equal to `before`, and
// the full snapshot restores to a byte-equal copy.
TEST(FilterEngine, damagedStateIsRefusedWholeAndChangesNothing) {
    Engine source;
    ASSERT_EQ(source.engine.addRule(rule("tcp in deny 10.0.0.0/8 any:22 on en0")), 0);
    ASSERT_EQ(source.engine.addAppRule(appRule(kCurl, APP_ALLOW, 501)), 0);
    ASSERT_EQ(source.engine.setPolicy(SEL_UDP_IN, POLICY_DENY | POLICY_STEALTH), 0);
    auto state = source.engine.snapshot();

    Engine target;
    ASSERT_EQ(target.engine.addRule(rule("udp out deny any any")), 0);
    auto before = target.engine.snapshot();
    // Runs from the empty span up to one byte short of the whole.
    for (std::size_t n = 0; n < state.size(); ++n) {
        ASSERT_FALSE(target.engine.restore(std::span(state).first(n))) << n;
    }
    auto flipped = state;
    flipped[12] ^= 0xFF;  // the policy count
    EXPECT_FALSE(target.engine.restore(flipped));
    EXPECT_EQ(target.engine.snapshot(), before);

    ASSERT_TRUE(target.engine.restore(state));
    EXPECT_EQ(target.engine.snapshot(), state);
}

// With room for 3, pushing 1 to 5 drops 1 and 2. pushFront puts 9 ahead of 4 and 5 and, with one
// slot freed by the pop, drops nothing; tryPop on the empty queue returns empty without waiting.
TEST(EventQueue, overflowDropsTheOldestAndCountsThem) {
    EventQueue q(3);
    auto entry = [](uint8_t tag) {
        EventBytes b{};
        b[0] = tag;
        return b;
    };
    for (uint8_t i = 1; i <= 5; ++i) q.push(entry(i));
    EXPECT_EQ(q.dropped(), 2u);
    EXPECT_EQ(q.pop()->at(0), 3);
    q.pushFront(entry(9));  // an event a reader could not deliver is read next
    EXPECT_EQ(q.pop()->at(0), 9);
    EXPECT_EQ(q.pop()->at(0), 4);
    EXPECT_EQ(q.pop()->at(0), 5);
    EXPECT_FALSE(q.tryPop());
}

// A flood of flood-information entries overflows only its own lane: the
// ask and rule-expired events queued among it all survive, and everything
// is read in the order it was queued.
TEST(EventQueue, aFloodDropsOnlyFloodInformation) {
    // Flags are written big-endian into bytes 0 to 3 and a tag into byte 4. Of the 51 flood
    // entries only the four newest (147, 148, 149 and 200) survive, 51 − 4 = 47 dropped, while the
    // ask, rule-expired and put-back entries all stay, though with them the queue holds 7 against
    // a capacity of 4.
    EventQueue q(4);
    auto entry = [](int32_t flags, uint8_t tag) {
        EventBytes b{};
        be::put32(b.data(), static_cast<uint32_t>(flags));
        b[4] = tag;
        return b;
    };
    q.push(entry(EVT_ASK | EVT_ALERT | EVT_TCP, 1));
    for (uint8_t i = 0; i < 50; ++i) q.push(entry(EVT_INFO | EVT_TCP, static_cast<uint8_t>(100 + i)));
    q.push(entry(EVT_RULE_EXPIRED | EVT_ALERT, 2));
    q.push(entry(EVT_INFO | EVT_UDP, 200));
    q.pushFront(entry(EVT_APPS_CHANGED, 3));  // put back by a reader: read first
    EXPECT_EQ(q.dropped(), 47u);
    std::vector<int> tags;
    while (auto e = q.tryPop()) tags.push_back(e->at(4));
    EXPECT_THAT(tags, ::testing::ElementsAre(3, 1, 147, 148, 149, 2, 200));
}

// pop with a callback that answers true returns empty at once on an empty queue; plain pop returns
// empty once another thread closes the queue, whether the close lands before or during the wait.
TEST(EventQueue, aWaitingReaderEndsWhenAbandonedOrClosed) {
    EventQueue q;
    EXPECT_FALSE(q.pop([] { return true; }));
    std::thread closer([&] { q.close(); });
    EXPECT_FALSE(q.pop());
    closer.join();
}

}  // namespace
}  // namespace brs::driver
