// The real BRSDriver in a temporary root, driven only as its clients drive
// it: through the driver client layer and brsdriverctl.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <grp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>

#include "child_process.h"
#include "driver/driver_client.h"
#include "log_listener.h"
#include "paths.h"
#include "records/byteorder.h"
#include "records/codes.h"
#include "records/listing.h"
#include "sanitizer_reports.h"
#include "temp_root.h"

namespace brs {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;

// An inbound TCP rule to a single destination port (both ends of the range equal) from any source
// port; with a mask of 0 the source address is set to all ones, the same value the destination
// always gets.
rule_entry tcpRule(int32_t action, uint32_t src, uint16_t mask, uint16_t port, const char* comment = "") {
    rule_entry r;
    r.flags = RULE_TCP | RULE_IN | action;
    r.src_addr = mask ? src : 0xFFFFFFFF;
    r.src_mask = mask;
    r.dst_addr = 0xFFFFFFFF;
    r.src_port = kAllPorts;
    r.dst_port = {port, port};
    r.comment.set(comment);
    return r;
}

// A uid of -1 also sets APP_ALL_USERS, and the listing later reports that flag back.
app_rule_entry appRule(const std::string& path, int32_t flags, int32_t uid) {
    app_rule_entry r;
    r.app_path.set(path);
    r.flags = flags | (uid == -1 ? APP_ALL_USERS : 0);
    r.uid = uid;
    r.addr = 0xFFFFFFFF;
    return r;
}

class DriverProcess : public ::testing::Test {
protected:
    void SetUp() override { start(); }
    void TearDown() override {
        // The driver is ended before the sanitizer reports are read, and each report found fails
        // the test.
        if (control_ >= 0) brisel_close_device(control_);
        driver_.reset();
        for (const std::string& report : reports_.reports()) ADD_FAILURE() << report;
    }

    void start(std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"--root", root_.path()};
        args.insert(args.end(), extra.begin(), extra.end());
        driver_ = std::make_unique<ChildProcess>(BRSDRIVER_PATH, args);
        // Opening is retried until the driver has created its control device; on timeout the
        // driver's output is shown.
        ASSERT_TRUE(test::waitFor([&] {
            control_ = brisel_open_device(paths::kControlDevice);
            return control_ >= 0;
        })) << driver_->output();
        // The driver hands out the numbers of its stat, policy and packet calls; they are fetched
        // once per start and used by the helpers below.
        for (auto [req, number] : {std::pair{driver::kReqStatNumber, &stat_},
                                   std::pair{driver::kReqSetPolicyNumber, &setPolicy_},
                                   std::pair{driver::kReqGetPolicyNumber, &getPolicy_},
                                   std::pair{driver::kReqGetPacketNumber, &getPacket_}}) {
            ASSERT_EQ(brisel_get_number(control_, req, number), 0);
        }
    }

    // Ends the driver by its pid (SIGTERM: it saves and stops) and starts a new one.
    void restart(std::vector<std::string> extra = {}) {
        // The control connection belongs to the driver being stopped, so it is closed and start
        // opens a new one.
        brisel_close_device(control_);
        control_ = -1;
        driver_->stop();
        start(std::move(extra));
    }

    // A control request's errno, 0 for success.
    template <typename Record>
    int request(uint32_t number, const Record& r) {
        auto bytes = encodeRecord(r);
        // errno is returned as a value so tests compare it directly with EEXIST, ENOENT or EINVAL.
        return brisel_control(control_, number, bytes.data(), bytes.size()) == 0 ? 0 : errno;
    }
    template <typename Record>
    int request(uint32_t number, const Record& next, const Record& old) {
        // A replace request carries the new record followed by the old one in a single payload.
        std::vector<uint8_t> bytes;
        for (const auto& r : {next, old}) {
            auto b = encodeRecord(r);
            bytes.insert(bytes.end(), b.begin(), b.end());
        }
        return brisel_control(control_, number, bytes.data(), bytes.size()) == 0 ? 0 : errno;
    }

    // Asks for the length first, then offers 1024 bytes more than that and expects exactly the
    // announced length to be written.
    std::vector<uint8_t> stream(int selector) {
        uint32_t length = 0;
        EXPECT_EQ(brisel_stat(stat_, driver::kStatLength, selector, nullptr, &length), 0);
        std::vector<uint8_t> buffer(length + 1024);
        uint32_t size = static_cast<uint32_t>(buffer.size());
        EXPECT_EQ(brisel_stat(stat_, driver::kStatStream, selector, buffer.data(), &size), 0);
        EXPECT_EQ(size, length);
        buffer.resize(size);
        return buffer;
    }
    std::vector<rule_entry> rules(int selector) {
        auto table = decodeRuleTableListing(stream(selector));
        EXPECT_TRUE(table);
        // A listing that does not decode fails the expectation above and gives an empty vector.
        return table ? table->rules : std::vector<rule_entry>{};
    }
    app_table_listing apps() { return decodeAppTableListing(stream(SEL_APPS)).value_or(app_table_listing{}); }

    std::array<uint8_t, 16> checksum() {
        std::array<uint8_t, 16> sum{};
        EXPECT_EQ(brisel_control(control_, driver::kReqAppChecksum, sum.data(), sum.size()), 0);
        return sum;
    }
    int32_t policy(int selector) {
        // Starts at -1 so a value that was never written shows up.
        int32_t value = -1;
        EXPECT_EQ(brisel_get_policy(getPolicy_, selector, &value), 0) << selector;
        return value;
    }

    // The next event, read with brisel_get_packet; nullopt when none came in
    // time (the driver is then stopped so the blocked reader returns).
    std::optional<brisel_message_entry> nextEvent(std::chrono::milliseconds timeout = 5s) {
        // brisel_get_packet blocks until an event arrives, so it runs on its own thread; the call
        // number is captured by value.
        auto reader = std::async(std::launch::async, [n = getPacket_] {
            RecordBytes<brisel_message_entry> bytes{};
            std::optional<RecordBytes<brisel_message_entry>> out;
            if (brisel_get_packet(n, bytes) == 0) out = bytes;
            return out;
        });
        // On timeout the driver is stopped so the blocked call returns; the std::async future's
        // destructor would otherwise wait for it.
        if (reader.wait_for(timeout) != std::future_status::ready) {
            driver_->stop();
            reader.wait();
            return std::nullopt;
        }
        auto bytes = reader.get();
        if (!bytes) return std::nullopt;
        return decodeRecord<brisel_message_entry>(*bytes);
    }

    test::RunResult ctl(std::vector<std::string> args, const std::string& input = {}) {
        // --root goes first so the tool talks to this test's driver.
        args.insert(args.begin(), {"--root", root_.path()});
        return test::runProgram(BRSDRIVERCTL_PATH, args, input);
    }

    uint32_t key() {
        uint32_t k = 0;
        EXPECT_EQ(device_setup_key(&k), 0);
        return k;
    }

    // Members are initialised in this order: the root first, since the report files and the log
    // listener are placed under it, and the listener before the driver so it catches the driver's
    // first lines.
    test::TempRoot root_;
    test::SanitizerReportFiles reports_{root_};
    test::LogListener log_{root_.real(paths::kLogSocket)};
    std::unique_ptr<ChildProcess> driver_;
    int control_ = -1;
    int stat_ = 0, setPolicy_ = 0, getPolicy_ = 0, getPacket_ = 0;
};

TEST_F(DriverProcess, rulesAreAddedRefusedReplacedDeletedAndListedInOrder) {
    // First rule, with a source and mask and a comment; the comment does not count for duplicates,
    // as the refused add below shows.
    rule_entry a = tcpRule(RULE_DENY, 0x0A000000, 8, 22, "first");
    rule_entry b = tcpRule(RULE_ALLOW, 0, 0, 80);
    b.comment.set(std::string(rule_entry::kCommentWidth, 'c'));  // no terminating zero
    rule_entry c = tcpRule(RULE_ALLOW | RULE_LOG | RULE_ALERT, 0xC0A80107, 32, 443, "third");
    c.flags |= RULE_IFACE;
    c.interface_name.set("en");
    c.unit = 1;
    // An ask rule goes to its own table, not to TCP in.
    rule_entry ask = tcpRule(RULE_ASK | RULE_DENY, 0, 0, 22, "ask");
    for (const auto& r : {a, b, c, ask}) ASSERT_EQ(request(driver::kReqAddRule, r), 0);

    rule_entry again = a;
    again.comment.set("another comment, same rule");
    // The same rule with only the comment changed is a duplicate.
    EXPECT_EQ(request(driver::kReqAddRule, again), EEXIST);
    // Rules are listed in the order they were added.
    EXPECT_EQ(rules(SEL_TCP_IN), (std::vector{a, b, c}));
    EXPECT_EQ(rules(SEL_TCP_ASK_IN), (std::vector{ask}));

    rule_entry b2 = tcpRule(RULE_DENY, 0, 0, 8080, "replaced");
    ASSERT_EQ(request(driver::kReqReplaceRule, b2, b), 0);
    EXPECT_EQ(rules(SEL_TCP_IN), (std::vector{a, b2, c}));  // keeps its place
    // Replacing c by a is refused because a is already in the table.
    EXPECT_EQ(request(driver::kReqReplaceRule, a, c), EEXIST);
    // b was replaced above, so it is no longer there to replace.
    EXPECT_EQ(request(driver::kReqReplaceRule, b2, b), ENOENT);

    ASSERT_EQ(request(driver::kReqDeleteRule, a), 0);
    EXPECT_EQ(request(driver::kReqDeleteRule, a), ENOENT);
    EXPECT_EQ(rules(SEL_TCP_IN), (std::vector{b2, c}));

    uint8_t none = 0;
    // The empty-tables request takes a one-byte payload and clears the ask table too.
    ASSERT_EQ(brisel_control(control_, driver::kReqEmptyTables, &none, 1), 0);
    EXPECT_TRUE(rules(SEL_TCP_IN).empty());
    EXPECT_TRUE(rules(SEL_TCP_ASK_IN).empty());
}

// More rules than one request carries: the client splits them, the driver
// refuses each duplicate (of a loaded rule, or of one earlier in the same
// batch) and each invalid rule on its own and keeps the order of the rest.
TEST_F(DriverProcess, manyRulesAreAddedInBatchesWithOneResultEach) {
    // Added before the batch so that the batch's first entry, a copy of it, is refused.
    const rule_entry loaded = tcpRule(RULE_DENY, 0, 0, 7);
    ASSERT_EQ(request(driver::kReqAddRule, loaded), 0);
    std::vector<rule_entry> batch;
    // kMaxRulesPerRequest + 900 rules need at least two requests; ports 10 + i keep every rule
    // distinct.
    for (uint16_t i = 0; i < driver::kMaxRulesPerRequest + 900; ++i) {
        batch.push_back(tcpRule(RULE_ALLOW, 0, 0, static_cast<uint16_t>(10 + i)));
    }
    rule_entry invalid = batch[5];
    // A rule for both TCP and UDP is invalid.
    invalid.flags |= RULE_UDP;
    // Maps a batch position to the record sent there instead and its expected result; position
    // kMaxRulesPerRequest + 3 repeats batch[1], which went in the first request.
    const std::map<std::size_t, std::pair<rule_entry, int>> odd = {
        {0, {loaded, EEXIST}},
        {5, {invalid, EINVAL}},
        {driver::kMaxRulesPerRequest + 3, {batch[1], EEXIST}},  // in the second request
    };
    std::vector<uint8_t> bytes;
    // The loaded rule followed by every accepted batch rule in batch order.
    std::vector<rule_entry> expected{loaded};
    for (std::size_t i = 0; i < batch.size(); ++i) {
        auto it = odd.find(i);
        const rule_entry& r = it == odd.end() ? batch[i] : it->second.first;
        if (it == odd.end()) expected.push_back(r);
        auto b = encodeRecord(r);
        bytes.insert(bytes.end(), b.begin(), b.end());
    }
    std::vector<int> results;
    // brisel_add_rules splits the bytes into requests and gives one result per rule, in order.
    ASSERT_EQ(brisel_add_rules(control_, bytes, results), 0);
    ASSERT_EQ(results.size(), batch.size());
    for (std::size_t i = 0; i < results.size(); ++i) {
        auto it = odd.find(i);
        EXPECT_EQ(results[i], it == odd.end() ? 0 : it->second.second) << "rule " << i;
    }
    EXPECT_EQ(rules(SEL_TCP_IN), expected);
}

TEST_F(DriverProcess, aWholeSetReplacesTheTablesAtOnceOrNotAtAll) {
    ASSERT_EQ(request(driver::kReqAddRule, tcpRule(RULE_DENY, 0, 0, 22, "old")), 0);
    ASSERT_EQ(request(driver::kReqAddAppRule, appRule("/bin/old", APP_DENY, -1)), 0);
    ASSERT_EQ(brisel_set_policy(setPolicy_, SEL_FIREWALL_OFF, 0), 0);
    // Concatenates the encoded records into one payload.
    auto bytesOf = [](const auto& records) {
        std::vector<uint8_t> out;
        for (const auto& r : records) {
            auto b = encodeRecord(r);
            out.insert(out.end(), b.begin(), b.end());
        }
        return out;
    };
    std::vector<rule_entry> next;
    // Ports 1 to 10000, then a copy of the first rule at the end.
    for (uint16_t port = 1; port <= 10000; ++port) next.push_back(tcpRule(RULE_ALLOW, 0, 0, port));
    next.push_back(next.front());  // a duplicate
    auto nextBytes = bytesOf(next);
    auto appRules = bytesOf(std::vector{appRule("/bin/new", APP_ALLOW, 501)});
    // The third value is not a policy word and is expected to be refused and left unset.
    const std::vector<std::pair<int, int32_t>> policies = {
        {SEL_TCP_IN, POLICY_DENY}, {SEL_APP_POLICY, POLICY_DENY}, {SEL_ICMP_IN, 0x7FFF0000}};

    // A daemon that dies after staging part of a set leaves the old one.
    {
        // A second connection stages the start of a set and 100 rules, then closes without
        // committing.
        int other = brisel_open_device(paths::kControlDevice);
        ASSERT_GE(other, 0);
        std::vector<uint8_t> start(8);
        // The start payload is a selector and a policy word, each a big-endian 32-bit value.
        be::put32(start.data(), SEL_TCP_IN);
        be::put32(start.data() + 4, POLICY_DENY);
        ASSERT_EQ(brisel_control(other, driver::kReqSetStart, start.data(), start.size()), 0);
        ASSERT_EQ(brisel_control(other, driver::kReqSetRules, nextBytes.data(), 100 * rule_entry::kSize), 0);
        brisel_close_device(other);
    }
    uint8_t commit[4] = {};
    // This connection staged nothing, so its commit finds no set: the other connection's staged
    // part went with it.
    EXPECT_NE(brisel_control(control_, driver::kReqSetCommit, commit, sizeof commit), 0);
    EXPECT_EQ(errno, ENOENT);
    ASSERT_EQ(rules(SEL_TCP_IN).size(), 1u);
    EXPECT_EQ(rules(SEL_TCP_IN)[0].comment.str(), "old");
    // The policy from the abandoned set was never applied.
    EXPECT_EQ(policy(SEL_TCP_IN), POLICY_ALLOW);

    std::vector<int> results;
    ASSERT_EQ(brisel_load_set(control_, policies, nextBytes, appRules, results), 0);
    // One result per policy, one per rule, and one for the application rules, of which there is
    // one here.
    ASSERT_EQ(results.size(), policies.size() + next.size() + 1);
    EXPECT_EQ(results[0], 0);
    EXPECT_EQ(results[1], 0);
    EXPECT_EQ(results[2], EINVAL);  // not a policy word: not set
    EXPECT_EQ(results[3], 0);
    // The last rule result is the duplicate's.
    EXPECT_EQ(results[policies.size() + next.size() - 1], EEXIST);
    EXPECT_EQ(results.back(), 0);
    EXPECT_EQ(rules(SEL_TCP_IN).size(), 10000u);
    ASSERT_EQ(apps().nodes.size(), 1u);
    EXPECT_EQ(apps().nodes[0].app_path.str(), "/bin/new");
    EXPECT_EQ(policy(SEL_TCP_IN), POLICY_DENY);
    EXPECT_EQ(policy(SEL_APP_POLICY), POLICY_DENY);
    // What the set does not name keeps its value; the firewall stayed on.
    EXPECT_NE(policy(SEL_ICMP_IN), 0x7FFF0000);
    EXPECT_EQ(policy(SEL_FIREWALL_OFF), 0);
    // What is saved is the whole new set.
    restart();
    EXPECT_EQ(rules(SEL_TCP_IN).size(), 10000u);
    EXPECT_EQ(policy(SEL_TCP_IN), POLICY_DENY);
}

TEST_F(DriverProcess, applicationRulesTheirChecksumAndChangeEvents) {
    std::string tool = "/Applications/Tool";
    // The executable must exist under the root so the driver can find its file; its inode is
    // compared below.
    root_.writeFile(tool, "#!/bin/sh\n");
    struct stat st {};
    ASSERT_EQ(::stat(root_.real(tool).c_str(), &st), 0);
    // Checksum of the empty application table, compared again after everything is deleted.
    auto empty = checksum();

    app_rule_entry mine = appRule(tool, APP_ALLOW | APP_ALERT, 501);
    // Same path for all users: a second rule, not a duplicate of the first.
    app_rule_entry all = appRule(tool, APP_DENY, -1);
    ASSERT_EQ(request(driver::kReqAddAppRule, mine), 0);
    auto one = checksum();
    EXPECT_NE(one, empty);
    EXPECT_EQ(request(driver::kReqAddAppRule, mine), EEXIST);
    EXPECT_EQ(checksum(), one);  // stable while the table is
    ASSERT_EQ(request(driver::kReqAddAppRule, all), 0);
    EXPECT_NE(checksum(), one);

    auto listing = apps();
    ASSERT_EQ(listing.nodes.size(), 1u);
    // The node's file id is the executable's inode, compared in 32 bits.
    EXPECT_EQ(static_cast<uint32_t>(listing.nodes[0].file_id), static_cast<uint32_t>(st.st_ino));
    // State 0 while the file is the one the rule was added for.
    EXPECT_EQ(listing.nodes[0].state, 0);
    // appRulesFromListing gives one entry per rule, in the order the rules were added.
    auto entries = appRulesFromListing(listing);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].uid, 501);
    EXPECT_EQ(entries[0].flags, APP_ALLOW | APP_ALERT);
    EXPECT_EQ(entries[1].uid, -1);
    EXPECT_EQ(entries[1].flags, APP_DENY | APP_ALL_USERS);

    app_rule_entry mine2 = appRule(tool, APP_DENY | APP_LOG, 501);
    // The payload is the new rule followed by the one it replaces.
    ASSERT_EQ(request(driver::kReqReplaceAppRule, mine2, mine), 0);
    EXPECT_EQ(appRulesFromListing(apps())[0].flags, APP_DENY | APP_LOG);

    // Add, add, replace: each announced; the refused add is not (the
    // marker injected afterwards comes next).
    brisel_message_entry marker;
    marker.uid = 77;
    auto markerBytes = encodeRecord(marker);
    // brsdriverctl inject puts the marker in the event queue after the events already there;
    // events are read in order.
    ASSERT_EQ(ctl({"inject"}, std::string(markerBytes.begin(), markerBytes.end())).status, 0);
    for (int i = 0; i < 3; ++i) {
        auto ev = nextEvent();
        ASSERT_TRUE(ev);
        EXPECT_EQ(ev->flags, EVT_APPS_CHANGED);
    }
    auto next = nextEvent();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->uid, 77u);

    // The executable is replaced by another file: a re-check marks its node.
    root_.writeFile("/Applications/Other", "other");
    // The rename puts a different file, with another inode, at the same path, so the re-check
    // below marks the node.
    std::filesystem::rename(root_.real("/Applications/Other"), root_.real(tool));
    uint8_t none = 0;
    // The re-check request takes a one-byte payload.
    ASSERT_EQ(brisel_control(control_, driver::kReqRecheckApps, &none, 1), 0);
    EXPECT_EQ(apps().nodes.at(0).state, 1);
    auto ev = nextEvent();
    ASSERT_TRUE(ev);
    EXPECT_EQ(ev->flags, EVT_APPS_CHANGED);

    ASSERT_EQ(request(driver::kReqDeleteAppRule, mine2), 0);
    ASSERT_EQ(request(driver::kReqDeleteAppRule, all), 0);
    EXPECT_EQ(request(driver::kReqDeleteAppRule, all), ENOENT);
    EXPECT_TRUE(apps().nodes.empty());
    // With the table empty again the checksum matches the empty one, so it depends only on what
    // the table holds.
    EXPECT_EQ(checksum(), empty);
}

TEST_F(DriverProcess, policiesAndSwitchesAreSetAndRead) {
    // Each selector is set and then read back; the tables take combinations of policy flags and
    // the switches take 0 or 1.
    const std::pair<int, int32_t> values[] = {
        {SEL_TCP_IN, POLICY_DENY | POLICY_STEALTH | POLICY_STEALTH_LOG},
        {SEL_TCP_ASK_IN, POLICY_ASK | POLICY_DENY | POLICY_KEEP_STATE},
        {SEL_TCP_OUT, POLICY_ALLOW | POLICY_LOG},
        {SEL_UDP_IN, POLICY_DENY | POLICY_ALERT},
        {SEL_UDP_OUT, POLICY_ALLOW},
        {SEL_ICMP_IN, POLICY_DENY | POLICY_STEALTH},
        {SEL_ICMP_OUT, POLICY_DENY},
        {SEL_APP_POLICY, POLICY_DENY | POLICY_ALERT},
        {SEL_FIREWALL_OFF, 1},
        {SEL_LOOPBACK, 0},
        {SEL_APP_SYSTEM, 0},
        {SEL_FLOOD_INFO, 1},
        {SEL_IPFW, 1},
        {SEL_CLASSIC, 0},
    };
    for (auto [sel, value] : values) ASSERT_EQ(brisel_set_policy(setPolicy_, sel, value), 0) << sel;
    for (auto [sel, value] : values) EXPECT_EQ(policy(sel), value) << sel;
    // A table listing's header carries that table's policy word.
    auto listing = decodeRuleTableListing(stream(SEL_UDP_IN));
    ASSERT_TRUE(listing);
    EXPECT_EQ(listing->policy, static_cast<uint32_t>(POLICY_DENY | POLICY_ALERT));

    // Selector 5 is the driver's own; 10 is a table, not a policy; words take only policy bits.
    for (auto [sel, value] : {std::pair{SEL_TCP_ASK_OUT, POLICY_DENY}, std::pair{SEL_APPS, 0},
                              std::pair{18, 1}, std::pair{SEL_UDP_IN, 0x100}}) {
        errno = 0;
        EXPECT_EQ(brisel_set_policy(setPolicy_, sel, value), -1) << sel;
        EXPECT_EQ(errno, EINVAL) << sel;
    }
    int32_t value = 0;
    // Reading selector 5 is refused as well.
    EXPECT_EQ(brisel_get_policy(getPolicy_, SEL_TCP_ASK_OUT, &value), -1);
    EXPECT_EQ(errno, EINVAL);
    // None of the refused requests changed the value set earlier.
    EXPECT_EQ(policy(SEL_UDP_IN), POLICY_DENY | POLICY_ALERT);
}

TEST_F(DriverProcess, anExpiringRuleReportsItselfAndLeavesTheTable) {
    rule_entry keep = tcpRule(RULE_ALLOW, 0, 0, 80);
    rule_entry timed = tcpRule(RULE_ALLOW, 0x0A010000, 16, 22, "for a moment");
    // Expires one second from now, within the five seconds nextEvent waits.
    timed.expires = static_cast<uint32_t>(std::time(nullptr)) + 1;
    ASSERT_EQ(request(driver::kReqAddRule, keep), 0);
    ASSERT_EQ(request(driver::kReqAddRule, timed), 0);

    auto ev = nextEvent();
    ASSERT_TRUE(ev) << "no rule-expired event";
    // The event carries the rule's action as EVT_ALLOWED, its protocol and direction, and
    // EVT_ALERT.
    EXPECT_EQ(ev->flags, EVT_RULE_EXPIRED | EVT_ALERT | EVT_ALLOWED | EVT_TCP | RULE_IN);
    EXPECT_EQ(ev->src_addr, timed.src_addr);
    EXPECT_EQ(ev->src_mask, 16);
    EXPECT_EQ(ev->dst_port, (port_pair{22, 22}));
    // Only the expired rule leaves the table.
    EXPECT_EQ(rules(SEL_TCP_IN), (std::vector{keep}));
}

TEST_F(DriverProcess, aRestartKeepsTablesPoliciesAndApplicationsButNotTheKey) {
    ASSERT_EQ(request(driver::kReqAddRule, tcpRule(RULE_DENY, 0x0A000000, 8, 22, "kept")), 0);
    ASSERT_EQ(request(driver::kReqAddRule, tcpRule(RULE_ASK | RULE_DENY, 0, 0, 23)), 0);
    ASSERT_EQ(request(driver::kReqAddAppRule, appRule("/usr/bin/curl", APP_ALLOW, -1)), 0);
    ASSERT_EQ(brisel_set_policy(setPolicy_, SEL_UDP_IN, POLICY_DENY | POLICY_STEALTH), 0);
    ASSERT_EQ(brisel_set_policy(setPolicy_, SEL_FIREWALL_OFF, 1), 0);

    uint32_t firstKey = key();
    EXPECT_EQ(key(), firstKey);  // stable while the driver runs
    std::vector<std::vector<uint8_t>> before;
    // Every listing except selector 5, compared byte for byte before and after the restart.
    for (int sel : {2, 3, 4, 6, 7, 8, 9, 10}) before.push_back(stream(sel));
    auto sum = checksum();

    restart();
    std::vector<std::vector<uint8_t>> after;
    for (int sel : {2, 3, 4, 6, 7, 8, 9, 10}) after.push_back(stream(sel));
    EXPECT_EQ(after, before);
    EXPECT_EQ(checksum(), sum);
    EXPECT_EQ(policy(SEL_UDP_IN), POLICY_DENY | POLICY_STEALTH);
    EXPECT_EQ(policy(SEL_FIREWALL_OFF), 1);
    // Each run of the driver has its own key.
    EXPECT_NE(key(), firstKey);
}

TEST_F(DriverProcess, hitCountsSurviveARestart) {
    ASSERT_EQ(request(driver::kReqAddRule, tcpRule(RULE_DENY, 0x0A000000, 8, 22)), 0);
    // brsdriverctl packet runs a packet through the tables; this one matches the rule's source and
    // port 22, giving it one hit.
    ASSERT_EQ(ctl({"packet", "tcp", "in", "10.1.2.3:5000", "10.0.0.1:22", "en0"}).status, 0);
    ASSERT_EQ(rules(SEL_TCP_IN).at(0).hits, 1u);
    restart();
    // Hit counts are part of the saved state.
    EXPECT_EQ(rules(SEL_TCP_IN).at(0).hits, 1u);
}

TEST_F(DriverProcess, badRequestsAreRefusedAndTheDriverKeepsServing) {
    uint32_t k = key();
    // The key device is a separate node with its own set of requests.
    int keyFd = brisel_open_device(paths::kKeyDevice);
    ASSERT_GE(keyFd, 0);
    struct Case {
        const char* what;
        int fd;
        uint32_t number;
        std::size_t size;
        int error;
    } cases[] = {
        {"rule of 171 bytes", control_, driver::kReqAddRule, 171, EINVAL},
        {"one rule for a replace", control_, driver::kReqReplaceRule, rule_entry::kSize, EINVAL},
        {"rule-sized application rule", control_, driver::kReqAddAppRule, rule_entry::kSize, EINVAL},
        {"checksum of 4 bytes", control_, driver::kReqAppChecksum, 4, EINVAL},
        {"request 4", control_, 4, 4, ENOTTY},
        {"request 21", control_, 21, 4, ENOTTY},
        {"a policy and a half to start a set", control_, driver::kReqSetStart, 12, EINVAL},
        {"a set commit of 1 byte", control_, driver::kReqSetCommit, 1, EINVAL},
        {"a rule and a half to add", control_, driver::kReqAddRules, rule_entry::kSize * 3 / 2, EINVAL},
        {"no rules to add", control_, driver::kReqAddRules, 0, EINVAL},
        {"request 0xFFFFFFFF", control_, 0xFFFFFFFF, 0, ENOTTY},
        {"key request on the control node", control_, driver::kReqGetKey, 4, ENOTTY},
        {"rule request on the key node", keyFd, driver::kReqAddRule, rule_entry::kSize, ENOTTY},
    };
    // Each payload is the stated number of zero bytes: wrong sizes give EINVAL, unknown numbers
    // and requests on the other node give ENOTTY.
    for (const auto& c : cases) {
        std::vector<uint8_t> payload(c.size);
        errno = 0;
        EXPECT_EQ(brisel_control(c.fd, c.number, payload.data(), payload.size()), -1) << c.what;
        EXPECT_EQ(errno, c.error) << c.what;
    }
    brisel_close_device(keyFd);

    rule_entry twoProtocols = tcpRule(RULE_ALLOW, 0, 0, 80);
    twoProtocols.flags |= RULE_UDP;
    EXPECT_EQ(request(driver::kReqAddRule, twoProtocols), EINVAL);
    app_rule_entry relative = appRule("bin/tool", APP_ALLOW, -1);
    EXPECT_EQ(request(driver::kReqAddAppRule, relative), EINVAL);
    uint32_t size = 0;
    EXPECT_EQ(brisel_stat(stat_, driver::kStatLength, SEL_TCP_ASK_OUT, nullptr, &size), -1);
    EXPECT_EQ(errno, EINVAL);
    int32_t value = 0;
    // A call number the driver never handed out gives ENOSYS.
    EXPECT_EQ(brisel_get_policy(0x1234, SEL_TCP_IN, &value), -1);
    EXPECT_EQ(errno, ENOSYS);

    // A stream too small for the table is refused, not cut short.
    ASSERT_EQ(request(driver::kReqAddRule, tcpRule(RULE_ALLOW, 0, 0, 80)), 0);
    // Eight bytes cannot hold the table's one rule, so the call fails with ERANGE rather than
    // returning part of the table.
    std::vector<uint8_t> small(8);
    size = static_cast<uint32_t>(small.size());
    EXPECT_EQ(brisel_stat(stat_, driver::kStatStream, SEL_TCP_IN, small.data(), &size), -1);
    EXPECT_EQ(errno, ERANGE);

    // Bytes that are no request at all end only their own connection.
    int raw = brisel_open_device(paths::kControlDevice);
    ASSERT_GE(raw, 0);
    const char junk[] = "GET / HTTP/1.0\r\n\r\n";
    // These bytes are not a request frame, so the driver closes the connection and the one-byte
    // receive fails.
    ASSERT_TRUE(driver::sendAll(raw, junk, sizeof junk));
    char c;
    EXPECT_FALSE(driver::receiveAll(raw, &c, 1));
    brisel_close_device(raw);

    // After all of the above the driver still runs, its key is unchanged, its table intact, and it
    // still accepts rules.
    ASSERT_TRUE(driver_->running());
    EXPECT_EQ(key(), k);
    EXPECT_EQ(rules(SEL_TCP_IN).size(), 1u);
    EXPECT_EQ(request(driver::kReqAddRule, tcpRule(RULE_DENY, 0, 0, 25)), 0);
}

TEST_F(DriverProcess, aVanishedReaderTakesNoEventWithIt) {
    int raw = brisel_open_device(paths::kControlDevice);
    ASSERT_GE(raw, 0);
    // The frame header is sent directly (magic, syscall kind, the get-packet call, no payload) so
    // the driver starts waiting for an event for this connection.
    ASSERT_TRUE(driver::sendFrame(raw, {driver::kFrameMagic, static_cast<uint32_t>(driver::RequestKind::syscall),
                                        driver::kSysGetPacket, 0},
                                  {}));
    std::this_thread::sleep_for(50ms);  // the driver now waits for an event for this reader
    // Closing leaves the driver with a waiting reader that is gone.
    brisel_close_device(raw);

    brisel_message_entry entry;
    entry.flags = EVT_ALERT | EVT_UDP;
    entry.uid = 4242;
    auto bytes = encodeRecord(entry);
    // The injected event must reach the next live reader rather than the closed one.
    ASSERT_EQ(ctl({"inject"}, std::string(bytes.begin(), bytes.end())).status, 0);
    auto ev = nextEvent(3s);
    ASSERT_TRUE(ev) << "the event went to the reader that had gone";
    EXPECT_EQ(ev->uid, 4242u);
}

// A value of /proc/<pid>/status ("VmRSS", "Threads"), in its own unit.
long procStatus(pid_t pid, const std::string& field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        // rfind at position 0 is a prefix test; stol skips the spaces after the colon and stops
        // before the unit.
        if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
    }
    // -1 when the file or field cannot be read.
    return -1;
}

// Opens count connections to the key device as the user nobody, sends each
// the header of a largest request and nothing more, reports how many were
// made on the pipe and waits to be ended. Only system calls after fork.
pid_t stallConnectionsAsNobody(const std::string& keyDevice, int count, int report) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The path is copied with snprintf, so it is cut to the size of sun_path.
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", keyDevice.c_str());
    uint8_t head[driver::kFrameHeaderSize];
    // The header words: magic, control kind, the key request and the largest payload length; the
    // payload itself is never sent.
    for (auto [at, word] : {std::pair{0, driver::kFrameMagic},
                            std::pair{4, static_cast<uint32_t>(driver::RequestKind::control)},
                            std::pair{8, static_cast<uint32_t>(driver::kReqGetKey)},
                            std::pair{12, driver::kMaxRequestPayload}})
        be::put32(head + at, word);
    pid_t pid = fork();
    // The parent gets the child's pid back; only the child goes on.
    if (pid != 0) return pid;
    constexpr uid_t kNobody = 65534;
    // Groups and gid are dropped before uid because after setuid the process can no longer change
    // them; exit 2 when any step fails.
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
    int made = 0;
    for (int i = 0; i < count; ++i) {
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) break;
        timeval wait{5, 0};  // a driver that stopped accepting fails the connect
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
        // A failed connect is not counted.
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) continue;
        ++made;
        // A connection over the bound may be closed before this arrives.
        (void)::send(fd, head, sizeof head, MSG_NOSIGNAL);
    }
    (void)!::write(report, &made, sizeof made);
    // Waits to be killed so the connections stay open while the parent measures.
    for (;;) pause();
}

TEST_F(DriverProcess, stalledConnectionsOfAUserNeitherExhaustTheDriverNorLockRootOut) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    // The user nobody needs search permission on the root folder to reach the key device.
    ASSERT_EQ(chmod(root_.path().c_str(), 0755), 0);  // the key device lies under it
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    constexpr int kStalled = 500;
    pid_t attacker = stallConnectionsAsNobody(root_.real(paths::kKeyDevice), kStalled, report[1]);
    ASSERT_GT(attacker, 0);
    int made = -1;
    pollfd wait{report[0], POLLIN, 0};
    // Waits up to 120 seconds for the count, and accepts only a read of the full int.
    const bool reported = ::poll(&wait, 1, 120000) == 1 && ::read(report[0], &made, sizeof made) == sizeof made;
    close(report[0]);
    close(report[1]);
    // Every connection is either served (and stalls) or closed at once.
    const long rssKb = procStatus(driver_->pid(), "VmRSS");
    const long threads = procStatus(driver_->pid(), "Threads");

    // Root (the daemon, the tools) is still served, on both devices.
    uint32_t k = 0;
    // Root's own key request on the key device is still answered.
    EXPECT_EQ(device_setup_key(&k), 0);
    int fresh = brisel_open_device(paths::kControlDevice);
    int number = 0;
    EXPECT_EQ(brisel_get_number(fresh, driver::kReqStatNumber, &number), 0);
    brisel_close_device(fresh);
    EXPECT_EQ(ctl({"key"}).status, 0);

    // The child is killed before the asserts below, so a failing assert does not leave it running.
    kill(attacker, SIGKILL);
    waitpid(attacker, nullptr, 0);
    ASSERT_TRUE(reported);
    EXPECT_EQ(made, kStalled) << "connections are accepted (and closed), not left in the backlog";
    // VmRSS is in kB, so the bound is 64 MiB.
    EXPECT_LT(rssKb, 64 * 1024) << "the stated payload lengths were allocated";
    // Well under one thread per stalled connection.
    EXPECT_LT(threads, 64);
    // The driver logs the per-user limit it applied.
    EXPECT_TRUE(log_.waitForText("BRSDriver: Too many connections of user 65534, connection refused"));
}

// The control node is root's: born with mode 0600, and a connection of
// another user is closed at once even when the mode would let it in.
TEST_F(DriverProcess, controlConnectionsOfOtherUsersAreClosedWhateverTheMode) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    ASSERT_EQ(chmod(root_.path().c_str(), 0755), 0);  // the devices lie under it
    const std::string control = root_.real(paths::kControlDevice);
    struct stat st {};
    ASSERT_EQ(stat(control.c_str(), &st), 0);
    // The control node is created with mode 0600.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // Opening it to everyone shows the refusal comes from the connecting user, not from the file
    // mode.
    ASSERT_EQ(chmod(control.c_str(), 0666), 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", control.c_str());
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only system calls after fork: 0 when the driver closed the
        // connection, 1 when it kept it open, 2 when it could not be tried.
        constexpr uid_t kNobody = 65534;
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) _exit(2);
        timeval wait{10, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        char byte = 0;
        // recv returns 0 when the driver closes the connection; data, an error or the ten-second
        // timeout gives 1.
        _exit(::recv(fd, &byte, 1, 0) == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Exit 0: the driver closed the connection.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(log_.waitForText(
        "BRSDriver: Refused a control connection of user 65534: only root controls the driver"));
    // Root still controls it.
    int fresh = brisel_open_device(paths::kControlDevice);
    int number = 0;
    EXPECT_EQ(brisel_get_number(fresh, driver::kReqStatNumber, &number), 0);
    brisel_close_device(fresh);
}

TEST_F(DriverProcess, brsdriverctlKeyPacketInjectAndDump) {
    auto keyOut = ctl({"key"});
    ASSERT_EQ(keyOut.status, 0);
    char expected[16];
    // The tool prints the key as eight lowercase hex digits and a newline.
    std::snprintf(expected, sizeof expected, "%08x\n", key());
    EXPECT_EQ(keyOut.output, expected);

    // An ask rule for TCP from any source to port 22.
    ASSERT_EQ(ctl({"rule", "add", "tcp", "in", "ask", "any", "any:22"}).status, 0);
    auto verdict = ctl({"packet", "tcp", "in", "10.0.0.5:51000", "10.0.0.1:22", "en0", "syn"});
    ASSERT_EQ(verdict.status, 0);
    // The ask rule denies the packet and raises an ask event; the dump below names table 4 "TCP in
    // (ask)".
    EXPECT_EQ(verdict.output, "deny (rule 1 of table 4) event ask,tcp,denied,alert\n");
    auto ev = nextEvent();
    ASSERT_TRUE(ev);
    EXPECT_EQ(ev->flags, EVT_ASK | EVT_ALERT | EVT_TCP | EVT_DENIED);
    EXPECT_EQ(ev->src_addr, 0x0A000005u);
    EXPECT_EQ(ev->dst_addr, 0x0A000001u);
    // An event carries the packet's single port in the first half of the pair and 0 in the second.
    EXPECT_EQ(ev->src_port, (port_pair{51000, 0}));
    EXPECT_EQ(ev->dst_port, (port_pair{22, 0}));
    // The interface en0 is split into the name "en" and unit 0.
    EXPECT_EQ(ev->interface_name.str(), "en");
    EXPECT_EQ(ev->unit, 0);

    // Raw entries are queued exactly as given, link fields and all.
    std::string input;
    std::vector<RecordBytes<brisel_message_entry>> sent;
    for (uint8_t i = 0; i < 3; ++i) {
        RecordBytes<brisel_message_entry> raw{};
        // The pattern j * 7 + i differs between entries, so any reordering or altered byte shows.
        for (std::size_t j = 0; j < raw.size(); ++j) raw[j] = static_cast<uint8_t>(j * 7 + i);
        sent.push_back(raw);
        input.append(raw.begin(), raw.end());
    }
    ASSERT_EQ(ctl({"inject"}, input).status, 0);
    for (const auto& raw : sent) {
        RecordBytes<brisel_message_entry> got{};
        // Read with brisel_get_packet and compared as raw bytes, so no field is decoded or
        // rebuilt.
        ASSERT_EQ(brisel_get_packet(getPacket_, got), 0);
        EXPECT_EQ(got, raw);
    }
    // One byte short is not a whole number of entries, so the tool fails.
    EXPECT_NE(ctl({"inject"}, input.substr(1)).status, 0);  // not whole entries

    // brsdriverctl sets selector 6 from a hex word, and the dump names that word's flags.
    ASSERT_EQ(ctl({"policy", "6", "0x44"}).status, 0);
    auto dump = ctl({"dump"});
    ASSERT_EQ(dump.status, 0);
    EXPECT_THAT(dump.output, ::testing::HasSubstr("6 UDP in: 0x44 deny stealth\n"));
    EXPECT_THAT(dump.output, ::testing::HasSubstr("Table 4 (TCP in (ask)): 1 rule(s)\n"
                                                  "  1. ask tcp in from any port all to any port 22 hits 1\n"));
    // All injected events were read above, so the queue is empty and nothing was dropped.
    EXPECT_THAT(dump.output, ::testing::HasSubstr("Events: 0 queued, 0 dropped\n"));

    auto bad = ctl({"packet", "tcp", "sideways", "10.0.0.5:1", "10.0.0.1:2", "en0"});
    EXPECT_NE(bad.status, 0);
    // The tool fails with this message for an unknown direction.
    EXPECT_THAT(bad.output, ::testing::HasSubstr("direction must be in or out"));
}

TEST_F(DriverProcess, aFullQueueDropsTheOldestEventsAndCountsThem) {
    // The driver is restarted with room for only four events.
    restart({"--queue-size", "4"});
    std::string input;
    for (uint32_t i = 1; i <= 10; ++i) {
        brisel_message_entry e;
        e.flags = EVT_ALERT;
        e.uid = i;
        auto b = encodeRecord(e);
        input.append(b.begin(), b.end());
    }
    ASSERT_EQ(ctl({"inject"}, input).status, 0);
    // Ten events into four places: six are dropped.
    EXPECT_THAT(ctl({"dump"}).output, ::testing::HasSubstr("Events: 4 queued, 6 dropped\n"));
    EXPECT_TRUE(log_.waitForContaining("The event queue is full (4 entries)", 5s));
    // The oldest events were dropped, so events 7 to 10 remain, in order.
    for (uint32_t uid = 7; uid <= 10; ++uid) {
        auto ev = nextEvent();
        ASSERT_TRUE(ev);
        EXPECT_EQ(ev->uid, uid);
    }
}

TEST_F(DriverProcess, aDamagedTableFileIsSetAsideAndTheDriverStartsEmpty) {
    // Set before the stop so the saved table file holds it.
    ASSERT_EQ(brisel_set_policy(setPolicy_, SEL_ICMP_IN, POLICY_DENY), 0);
    brisel_close_device(control_);
    control_ = -1;
    driver_->stop();
    std::string file = std::string(paths::kDriverDbDir) + "/tables.db";
    std::string saved = root_.readFile(file);
    ASSERT_FALSE(saved.empty());
    // Half the saved file is written back in its place.
    root_.writeFile(file, saved.substr(0, saved.size() / 2));

    start();
    EXPECT_TRUE(log_.waitForContaining("BRSDriver: The table file " + root_.real(file) +
                                       " is damaged; it was set aside as "));
    // The driver started empty, so ICMP in is back to POLICY_ALLOW.
    EXPECT_EQ(policy(SEL_ICMP_IN), POLICY_ALLOW);
    std::vector<std::string> aside;
    for (const auto& f : std::filesystem::directory_iterator(root_.real(paths::kDriverDbDir))) {
        if (f.path().filename().string().starts_with("tables.db.damaged-")) aside.push_back(f.path());
    }
    ASSERT_EQ(aside.size(), 1u);
    // Exactly one file is set aside, and it is the cut file unchanged.
    EXPECT_EQ(std::filesystem::file_size(aside[0]), saved.size() / 2);

    // The driver goes on keeping its state.
    ASSERT_EQ(brisel_set_policy(setPolicy_, SEL_ICMP_OUT, POLICY_DENY), 0);
    // Changes made after the damaged file was set aside are saved again.
    restart();
    EXPECT_EQ(policy(SEL_ICMP_OUT), POLICY_DENY);
}

TEST_F(DriverProcess, readingEndsWithEinvalWhenTheDriverStops) {
    brisel_message_entry first;
    auto firstBytes = encodeRecord(first);
    // One event is queued first so the reader's first call returns at once.
    ASSERT_EQ(ctl({"inject"}, std::string(firstBytes.begin(), firstBytes.end())).status, 0);
    auto reader = std::async(std::launch::async, [n = getPacket_] {
        RecordBytes<brisel_message_entry> bytes{};
        // The first call connects this thread and returns at once; the
        // second waits in the driver.
        int rc = brisel_get_packet(n, bytes);
        if (rc == 0) rc = brisel_get_packet(n, bytes);
        return std::pair{rc, errno};
    });
    // Gives the reader time to block in its second call before the driver stops.
    std::this_thread::sleep_for(100ms);
    driver_->stop();
    ASSERT_EQ(reader.wait_for(5s), std::future_status::ready);
    auto [rc, err] = reader.get();
    EXPECT_EQ(rc, -1);
    // The blocked read ends with EINVAL instead of waiting forever.
    EXPECT_EQ(err, EINVAL);
}

}  // namespace
}  // namespace brs
