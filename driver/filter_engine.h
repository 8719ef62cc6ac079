// The driver's state and its packet filter: rule tables 2-9 (5 is the
// driver's own), the application table, policies and switches, kept
// connections, and the events it queues for brisel_get_packet. One lock
// guards it all; every method may be called from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "app_table.h"
#include "event_queue.h"
#include "packet.h"
#include "policies.h"
#include "rule_table.h"
#include "state_table.h"

namespace brs::driver {

// A whole rule set: the policies and switches it sets (the others keep
// their values), the rules of the tables and the application rules.
struct RuleSet {
    std::vector<std::pair<int, int32_t>> policies;
    std::vector<rule_entry> rules;
    std::vector<app_rule_entry> appRules;
};

class FilterEngine {
public:
    // Users below the first user id run system processes (selector 14).
    // The driver takes it from the account database's settings; this is
    // the usual value where nothing says otherwise.
    static constexpr uint32_t kDefaultFirstUserId = 1000;

    FilterEngine(EventQueue& events, FileIdLookup fileId);

    void setFirstUserId(uint32_t uid);

    // Called after every change of the tables or policies (outside the
    // lock): persistence and the expiry timer listen here.
    void setChangeListener(std::function<void()> listener);

    // Rule and application rule requests: 0 or an errno (EINVAL invalid,
    // EEXIST duplicate, ENOENT no such rule).
    int addRule(const rule_entry& r);
    // Adds the rules in their order, each as addRule would (a rule equal to
    // one before it in the batch is a duplicate too): one result per rule,
    // and one change notice for the whole batch.
    std::vector<int> addRules(std::span<const rule_entry> rules);
    int deleteRule(const rule_entry& r);
    int replaceRule(const rule_entry& next, const rule_entry& old);
    int addAppRule(const app_rule_entry& r);
    int deleteAppRule(const app_rule_entry& r);
    int replaceAppRule(const app_rule_entry& next, const app_rule_entry& old);
    void emptyTables();
    // Puts a whole set in place of the tables and the application table
    // and sets its policies, all at once: no packet ever meets part of it.
    // Every policy, rule and application rule is taken as its own request
    // would take it: one result each, in that order (0, or the errno its
    // request would give).
    std::vector<int> loadSet(const RuleSet& set);
    void recheckApps();
    std::array<uint8_t, 16> appChecksum() const;

    // The listing stream of a table (2-4, 6-9) or of the application table
    // (10); EINVAL for another selector.
    int listing(int selector, std::vector<uint8_t>& stream) const;
    int setPolicy(int selector, int32_t value);
    int getPolicy(int selector, int32_t& value) const;

    Verdict filterPacket(const Packet& p);
    // A packet whose addresses the records cannot hold (IPv6): the firewall
    // and loopback switches, the application rules and policy as for IPv4
    // (an application rule's address matches an IPv6 peer only when it is
    // any address), then the default policy of its protocol and direction,
    // ask counting as deny, stealth as for IPv4. No events.
    Verdict filterByPolicy(const Packet& p);
    // The verdict of a packet of an IP protocol other than TCP, UDP and
    // ICMP (which the driver never sees: its rules decide them): allowed
    // while the firewall is off; otherwise denied in a direction where the
    // TCP or the UDP default policy denies (asking counts as denying),
    // allowed where both allow.
    bool otherProtocolsAllowed(bool inbound) const;
    // Whether a packet's owner (uid, executable) can change its verdict or
    // events: the application table has rules, or the application policy
    // is more than a silent allow.
    bool applicationsMatter() const;
    int32_t policy(int selector) const;
    void queueRawEvent(const EventBytes& entry) { events_.push(entry); }

    // Removes the rules whose time has come, queueing one rule-expired event
    // each; returns the next expiry time (0 for none).
    uint32_t expireRules(uint32_t now);

    // The whole persistent state, and its restoration (false, and nothing
    // changed, when the bytes are not a valid state).
    std::vector<uint8_t> snapshot() const;
    bool restore(std::span<const uint8_t> bytes);

    std::string dump() const;

    static int tableForRule(const rule_entry& r);  // selector, 0 for an invalid rule

private:
    struct Decision;
    void changed();
    uint32_t interfaceId(const TextField<16>& name, uint16_t unit, bool create);
    uint32_t knownInterface(const TextField<16>& name, uint16_t unit) const;
    bool tryAddRule(const rule_entry& r);
    int addRuleLocked(const rule_entry& r);
    std::optional<Verdict> applicationVerdict(const Packet& p);
    Verdict ruleVerdict(const Packet& p);
    Verdict finish(const Packet& p, const Decision& d);
    bool stillAllowed(StateTable::Origin origin, const Packet& first) const;
    int32_t inputPolicy(Protocol protocol) const;
    void queueFloodInfo(const Packet& p);
    void queueAppsChanged();

    mutable std::mutex mutex_;
    std::array<RuleTable, 10> tables_;  // by selector
    AppTable apps_;
    Policies policies_;
    StateTable states_;
    std::unordered_map<std::string, uint32_t> interfaces_;
    EventQueue& events_;
    FileIdLookup fileId_;
    std::function<void()> listener_;
    uint32_t firstUserId_ = kDefaultFirstUserId;
};

}  // namespace brs::driver
