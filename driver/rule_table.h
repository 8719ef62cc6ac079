// One rule table of the driver: the rules in their order, and a compiled
// copy (host-order network masks, port spans, interned interfaces) laid out
// column by column so that matching is a tight loop over plain integers.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "records/records.h"

namespace brs::driver {

// The fields of a packet the rule columns are compared with. iface is the
// interned id of the packet's interface (kUnknownInterface when no rule
// names it).
struct MatchKey {
    uint32_t src = 0;
    uint32_t dst = 0;
    uint32_t src_port = 0;
    uint32_t dst_port = 0;
    uint32_t iface = 0;
};
inline constexpr uint32_t kAnyInterface = 0;
inline constexpr uint32_t kUnknownInterface = 0xFFFFFFFFu;

// The rule fields that make two rules the same rule: everything but the
// driver's counters, the comment and the link fields; the interface only
// counts with RULE_IFACE.
rule_entry ruleIdentity(const rule_entry& r);

class RuleTable {
public:
    const std::vector<rule_entry>& rules() const { return rules_; }
    std::size_t size() const { return rules_.size(); }

    // The position of the rule with the same identity, if any.
    std::optional<std::size_t> find(const rule_entry& r) const;
    // Appends the rule (iface is its interned interface id).
    void append(const rule_entry& r, uint32_t iface);
    void replaceAt(std::size_t index, const rule_entry& r, uint32_t iface);
    void erase(std::size_t index);
    void clear();

    // The first rule that matches, counting the hit; nullopt when none does.
    std::optional<std::size_t> match(const MatchKey& key);
    // The same without counting a hit.
    std::optional<std::size_t> peek(const MatchKey& key) const;

    // Takes out every rule whose expiry time has come (expires != 0 and
    // <= now) and returns them in table order.
    std::vector<rule_entry> takeExpired(uint32_t now);
    // The earliest expiry time in the table, 0 when no rule expires.
    uint32_t nextExpiry() const;

private:
    struct Columns {
        std::vector<uint32_t> srcMask, srcNet, dstMask, dstNet;
        std::vector<uint32_t> srcLow, srcSpan, dstLow, dstSpan, iface;
        void push(const rule_entry& r, uint32_t ifaceId);
        void set(std::size_t i, const rule_entry& r, uint32_t ifaceId);
        void erase(std::size_t i);
        void clear();
    };
    std::vector<rule_entry> rules_;
    std::vector<uint32_t> ifaces_;  // interned interface per rule, to rebuild columns
    // A hash of each rule's identity, so a look-up compares whole rules
    // only where the hashes agree.
    std::vector<uint64_t> identities_;
    std::size_t expiring_ = 0;  // rules with an expiry time
    Columns columns_;
};

// The network mask of a prefix length (0-32) as a host-order word.
inline uint32_t prefixMask(uint16_t bits) {
    return bits == 0 ? 0u : (bits >= 32 ? 0xFFFFFFFFu : ~0u << (32 - bits));
}

}  // namespace brs::driver
