// An index over one rule table that finds the first matching rule without
// walking the table.
//
// Every rule is filed once, under the field that narrows it most: its
// source or destination address prefix, its source or destination port
// range (as the smallest aligned block of ports that holds it) or its
// interface. A rule that narrows none of them (it matches nearly every
// packet) goes to a list of its own. A packet then looks only at the
// buckets its own fields lead to, one per field and prefix length in use,
// each bucket in table order; the lowest position that matches wins, so the
// order of the table decides exactly as a walk would.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace brs::driver {

// The fields of a packet the rules are compared with. iface is the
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

// A rule as the matcher compares it: host-order masks and networks, ports
// as a start and a span.
struct CompiledRule {
    uint32_t srcMask = 0, srcNet = 0, dstMask = 0, dstNet = 0;
    uint32_t srcLow = 0, srcSpan = 0, dstLow = 0, dstSpan = 0;
    uint32_t iface = kAnyInterface;

    bool matches(const MatchKey& k) const {
        return (k.src & srcMask) == srcNet && (k.dst & dstMask) == dstNet &&
               k.src_port - srcLow <= srcSpan && k.dst_port - dstLow <= dstSpan &&
               (iface == kAnyInterface || iface == k.iface);
    }
};

class RuleIndex {
public:
    static constexpr uint32_t kNone = 0xFFFFFFFFu;

    // Files the rule at position pos; positions must be added in rising
    // order (a table is indexed from its start, and appends come last).
    void add(const CompiledRule& rule, uint32_t pos);
    void clear();

    // The lowest position whose rule matches, kNone when none does.
    uint32_t firstMatch(const MatchKey& key) const;

private:
    enum Field : uint32_t { kSrcAddr, kDstAddr, kSrcPort, kDstPort, kIface, kFields };
    struct Entry {
        CompiledRule rule;
        uint32_t pos;
    };
    using Bucket = std::vector<Entry>;

    // Open addressing from a bucket key (field, level, value) to its bucket.
    class BucketMap {
    public:
        const Bucket* find(uint64_t key) const;
        Bucket& at(uint64_t key);  // made when missing
        std::size_t sizeOf(uint64_t key) const;
        void clear();

    private:
        std::size_t slot(uint64_t key) const;
        void grow();
        std::vector<uint64_t> keys_;  // 0 for a free slot
        std::vector<uint32_t> buckets_;
        std::vector<Bucket> store_;
    };

    static uint64_t bucketKey(uint32_t field, uint32_t level, uint32_t value);
    static void scan(const Bucket& bucket, const MatchKey& key, uint32_t& best);

    BucketMap map_;
    Bucket everywhere_;                        // rules that narrow no field
    std::array<uint64_t, kFields> levels_{};  // per field, a bit for each level in use
};

}  // namespace brs::driver
