// One rule table of the driver: the rules in their order, and a compiled
// copy (host-order network masks, port spans, interned interfaces) laid out
// column by column so that walking it is a tight loop over plain integers.
// Tables of more than a few dozen rules are matched through an index
// (rule_index.h) instead of the walk; both give the same first match.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "records/records.h"
#include "rule_index.h"

namespace brs::driver {

// The rule fields that make two rules the same rule: everything but the
// driver's counters, the comment and the link fields; the interface only
// counts with RULE_IFACE.
rule_entry ruleIdentity(const rule_entry& r);

class RuleTable {
public:
    // How match() finds the first matching rule: by walking the table, by
    // its index, or (the default) by walking small tables and indexing the
    // others.
    enum class Matching { automatic, walk, index };
    static constexpr std::size_t kIndexFrom = 48;  // rules

    explicit RuleTable(Matching matching = Matching::automatic) : matching_(matching) {}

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
    // only where the hashes agree, and how many rules have each hash, so a
    // rule that is new to the table is known without looking at the others.
    std::vector<uint64_t> identities_;
    std::unordered_map<uint64_t, uint32_t> identityCounts_;
    void countIdentity(uint64_t hash, bool add);
    std::size_t expiring_ = 0;  // rules with an expiry time
    Columns columns_;
    Matching matching_;
    // Appends extend the index; other changes leave it to be made again
    // at the next match.
    // Rebuilt lazily by the first look-up after a change, also by peek().
    mutable RuleIndex index_;
    mutable bool indexCurrent_ = true;

    bool useIndex() const;
    CompiledRule compiled(std::size_t i) const;
    std::size_t walk(const MatchKey& key) const;
};

// The network mask of a prefix length (0-32) as a host-order word.
inline uint32_t prefixMask(uint16_t bits) {
    return bits == 0 ? 0u : (bits >= 32 ? 0xFFFFFFFFu : ~0u << (32 - bits));
}

}  // namespace brs::driver
