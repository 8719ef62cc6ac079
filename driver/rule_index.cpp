#include "rule_index.h"

#include <bit>
#include <cmath>

namespace brs::driver {
namespace {

// Where a rule can be filed: the field, how many low bits of it the rule
// leaves open (its level) and the fixed high bits. bits is how many bits
// the rule fixes; 0 when it fixes none.
struct Anchor {
    uint32_t level = 0;
    uint32_t value = 0;
    int bits = 0;
};

Anchor addressAnchor(uint32_t mask, uint32_t net) {
    Anchor a;
    a.bits = std::popcount(mask);  // masks are prefixes
    a.level = 32u - static_cast<uint32_t>(a.bits);
    a.value = a.level >= 32 ? 0 : net >> a.level;
    return a;
}

// A port range as the smallest aligned block of ports that holds it.
Anchor portAnchor(uint32_t low, uint32_t span) {
    Anchor a;
    const uint64_t high = uint64_t{low} + span;
    if (high > 0xFFFF) return a;  // every port (or, for ICMP, an unused field)
    const auto diff = static_cast<uint32_t>(high) ^ low;
    a.level = diff == 0 ? 0u : 32u - static_cast<uint32_t>(std::countl_zero(diff));
    a.bits = 16 - static_cast<int>(a.level);
    a.value = low >> a.level;
    return a;
}

// A named interface narrows a rule to a few of the packets.
constexpr int kInterfaceBits = 8;

uint32_t fieldValue(const MatchKey& k, uint32_t field) {
    switch (field) {
        case 0: return k.src;
        case 1: return k.dst;
        case 2: return k.src_port;
        case 3: return k.dst_port;
        default: return k.iface;
    }
}

}  // namespace

uint64_t RuleIndex::bucketKey(uint32_t field, uint32_t level, uint32_t value) {
    return (uint64_t{field + 1} << 40) | (uint64_t{level} << 32) | value;
}

void RuleIndex::add(const CompiledRule& r, uint32_t pos) {
    const Anchor anchors[kFields] = {
        addressAnchor(r.srcMask, r.srcNet),
        addressAnchor(r.dstMask, r.dstNet),
        portAnchor(r.srcLow, r.srcSpan),
        portAnchor(r.dstLow, r.dstSpan),
        r.iface == kAnyInterface ? Anchor{} : Anchor{0, r.iface, kInterfaceBits},
    };
    // The bucket a packet is least likely to have to look through: its
    // length over the share of packets that lead to it.
    uint32_t chosen = kFields;
    double lowest = 0;
    for (uint32_t f = 0; f < kFields; ++f) {
        const Anchor& a = anchors[f];
        if (a.bits <= 0) continue;
        const double cost =
            std::ldexp(static_cast<double>(map_.sizeOf(bucketKey(f, a.level, a.value)) + 1), -a.bits);
        if (chosen == kFields || cost < lowest) {
            chosen = f;
            lowest = cost;
        }
    }
    if (chosen == kFields) {
        everywhere_.push_back({r, pos});
        return;
    }
    const Anchor& a = anchors[chosen];
    map_.at(bucketKey(chosen, a.level, a.value)).push_back({r, pos});
    levels_[chosen] |= uint64_t{1} << a.level;
}

void RuleIndex::clear() {
    map_.clear();
    everywhere_.clear();
    levels_ = {};
}

void RuleIndex::scan(const Bucket& bucket, const MatchKey& key, uint32_t& best) {
    for (const Entry& e : bucket) {
        if (e.pos >= best) return;
        if (e.rule.matches(key)) {
            best = e.pos;
            return;
        }
    }
}

uint32_t RuleIndex::firstMatch(const MatchKey& key) const {
    uint32_t best = kNone;
    scan(everywhere_, key, best);
    for (uint32_t f = 0; f < kFields; ++f) {
        const uint32_t value = fieldValue(key, f);
        for (uint64_t levels = levels_[f]; levels != 0; levels &= levels - 1) {
            const auto level = static_cast<uint32_t>(std::countr_zero(levels));
            if (const Bucket* b = map_.find(bucketKey(f, level, value >> level))) scan(*b, key, best);
        }
    }
    return best;
}

std::size_t RuleIndex::BucketMap::slot(uint64_t key) const {
    const std::size_t mask = keys_.size() - 1;
    std::size_t i = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & mask;
    while (keys_[i] != 0 && keys_[i] != key) i = (i + 1) & mask;
    return i;
}

const RuleIndex::Bucket* RuleIndex::BucketMap::find(uint64_t key) const {
    if (keys_.empty()) return nullptr;
    const std::size_t i = slot(key);
    return keys_[i] == key ? &store_[buckets_[i]] : nullptr;
}

std::size_t RuleIndex::BucketMap::sizeOf(uint64_t key) const {
    const Bucket* b = find(key);
    return b ? b->size() : 0;
}

RuleIndex::Bucket& RuleIndex::BucketMap::at(uint64_t key) {
    if ((store_.size() + 1) * 2 > keys_.size()) grow();
    const std::size_t i = slot(key);
    if (keys_[i] != key) {
        keys_[i] = key;
        buckets_[i] = static_cast<uint32_t>(store_.size());
        store_.emplace_back();
    }
    return store_[buckets_[i]];
}

void RuleIndex::BucketMap::grow() {
    std::vector<uint64_t> oldKeys = std::move(keys_);
    std::vector<uint32_t> oldBuckets = std::move(buckets_);
    const std::size_t size = oldKeys.empty() ? 16 : oldKeys.size() * 2;
    keys_.assign(size, 0);
    buckets_.assign(size, 0);
    for (std::size_t i = 0; i < oldKeys.size(); ++i) {
        if (oldKeys[i] == 0) continue;
        const std::size_t at = slot(oldKeys[i]);
        keys_[at] = oldKeys[i];
        buckets_[at] = oldBuckets[i];
    }
}

void RuleIndex::BucketMap::clear() {
    keys_.clear();
    buckets_.clear();
    store_.clear();
}

}  // namespace brs::driver
