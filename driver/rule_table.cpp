/*
 * Holds one rule table as its records plus parallel per-rule arrays: interface ids, identity
 * hashes, and a column per field in the form the matcher compares. find locates a rule by
 * identity, checking the hash counts before any full comparison. Matching uses either a
 * branch-free walk over the columns or a RuleIndex, which peek rebuilds when replaceAt or erase
 * has marked it stale. append keeps a current index current, and expiring_ counts rules with a
 * nonzero expiry so the expiry scans return at once when there are none.
 */
#include "rule_table.h"

#include <algorithm>

#include "records/codes.h"
#include "threadsanitizer.h"

namespace brs::driver {
namespace {

// A port pair as a range start and span: 0-65535 is every port, low equal
// to high (or a high of 0) a single port.
void portRange(port_pair p, uint32_t& low, uint32_t& span) {
    // A high above low gives span high - low, so 80-90 gives low 80 and span 10; a high at or
    // below low gives span 0. The match test port - low <= span is unsigned, so a port below low
    // wraps to a large value and fails.
    low = p.low;
    span = p.high > p.low ? uint32_t{p.high} - p.low : 0u;
}

}  // namespace

// Clears counters, links and the comment, and also unit and interface name unless RULE_IFACE is
// set. Two rules that differ only in these fields compare equal and hash equal.
rule_entry ruleIdentity(const rule_entry& r) {
    rule_entry id = r;
    id.hits = id.private1 = id.private2 = id.reserved = id.next = id.prev = 0;
    id.comment = {};
    if (!(r.flags & RULE_IFACE)) {
        id.unit = 0;
        id.interface_name = {};
    }
    return id;
}

// Grows every column by one slot so all keep the same length, then fills the new last slot.
void RuleTable::Columns::push(const rule_entry& r, uint32_t ifaceId) {
    for (auto* v : {&srcMask, &srcNet, &dstMask, &dstNet, &srcLow, &srcSpan, &dstLow, &dstSpan,
                    &iface}) {
        v->push_back(0);
    }
    set(srcMask.size() - 1, r, ifaceId);
}

// Masks come from prefixMask, and networks are stored already masked so the test is (addr & mask)
// == net. A rule address with host bits set still matches its whole network.
void RuleTable::Columns::set(std::size_t i, const rule_entry& r, uint32_t ifaceId) {
    srcMask[i] = prefixMask(r.src_mask);
    srcNet[i] = r.src_addr & srcMask[i];
    dstMask[i] = prefixMask(r.dst_mask);
    dstNet[i] = r.dst_addr & dstMask[i];
    portRange(r.src_port, srcLow[i], srcSpan[i]);
    if (r.flags & RULE_ICMP) {
        // ICMP rules name a range of types in src_port; dst_port is unused.
        dstLow[i] = 0;
        // A span of all ones makes dst_port - 0 <= span true for every port.
        dstSpan[i] = 0xFFFFFFFFu;
    } else {
        portRange(r.dst_port, dstLow[i], dstSpan[i]);
    }
    iface[i] = ifaceId;
}

// Removes slot i from every column, shifting later rules down so columns stay aligned with rules_.
void RuleTable::Columns::erase(std::size_t i) {
    for (auto* v : {&srcMask, &srcNet, &dstMask, &dstNet, &srcLow, &srcSpan, &dstLow, &dstSpan,
                    &iface}) {
        v->erase(v->begin() + static_cast<std::ptrdiff_t>(i));
    }
}

void RuleTable::Columns::clear() {
    for (auto* v : {&srcMask, &srcNet, &dstMask, &dstNet, &srcLow, &srcSpan, &dstLow, &dstSpan,
                    &iface}) {
        v->clear();
    }
}

namespace {

// FNV-1a over the identity's record bytes.
uint64_t identityHash(const rule_entry& r) {
    uint64_t h = 14695981039346656037ull;
    for (uint8_t b : encodeRecord(ruleIdentity(r))) h = (h ^ b) * 1099511628211ull;
    return h;
}

}  // namespace

// Counts rules per hash and drops a hash once its count reaches zero, so find can skip the scan
// when no stored rule shares the hash. Removing a hash that is absent does nothing.
void RuleTable::countIdentity(uint64_t hash, bool add) {
    if (add) {
        ++identityCounts_[hash];
        return;
    }
    auto it = identityCounts_.find(hash);
    if (it != identityCounts_.end() && --it->second == 0) identityCounts_.erase(it);
}

// Hash equality only narrows the search; the full identity decides, and among duplicates the
// earliest index wins.
std::optional<std::size_t> RuleTable::find(const rule_entry& r) const {
    const uint64_t hash = identityHash(r);
    if (!identityCounts_.contains(hash)) return std::nullopt;
    const rule_entry id = ruleIdentity(r);
    for (std::size_t i = 0; i < identities_.size(); ++i) {
        if (identities_[i] == hash && ruleIdentity(rules_[i]) == id) return i;
    }
    return std::nullopt;
}

void RuleTable::append(const rule_entry& r, uint32_t iface) {
    rules_.push_back(r);
    ifaces_.push_back(iface);
    identities_.push_back(identityHash(r));
    countIdentity(identities_.back(), true);
    if (r.expires != 0) ++expiring_;
    columns_.push(r, iface);
    // Appending at the end keeps positions rising, as RuleIndex::add requires, so a current index
    // stays current. A stale index is left for peek to rebuild.
    if (indexCurrent_) index_.add(compiled(rules_.size() - 1), static_cast<uint32_t>(rules_.size() - 1));
}

// Moves expiring_ and the hash count from the old rule to the new one. The index goes stale
// because the new rule may belong in another bucket.
void RuleTable::replaceAt(std::size_t index, const rule_entry& r, uint32_t iface) {
    if (rules_[index].expires != 0) --expiring_;
    if (r.expires != 0) ++expiring_;
    rules_[index] = r;
    ifaces_[index] = iface;
    countIdentity(identities_[index], false);
    identities_[index] = identityHash(r);
    countIdentity(identities_[index], true);
    columns_.set(index, r, iface);
    indexCurrent_ = false;
}

// Every later rule moves down one position, so the index is marked stale rather than patched.
void RuleTable::erase(std::size_t index) {
    if (rules_[index].expires != 0) --expiring_;
    const auto at = static_cast<std::ptrdiff_t>(index);
    countIdentity(identities_[index], false);
    rules_.erase(rules_.begin() + at);
    ifaces_.erase(ifaces_.begin() + at);
    identities_.erase(identities_.begin() + at);
    columns_.erase(index);
    indexCurrent_ = false;
}

// An empty index matches an empty table, so it counts as current.
void RuleTable::clear() {
    rules_.clear();
    ifaces_.clear();
    identities_.clear();
    identityCounts_.clear();
    expiring_ = 0;
    columns_.clear();
    index_.clear();
    indexCurrent_ = true;
}

CompiledRule RuleTable::compiled(std::size_t i) const {
    const Columns& c = columns_;
    return {c.srcMask[i], c.srcNet[i], c.dstMask[i], c.dstNet[i], c.srcLow[i],
            c.srcSpan[i], c.dstLow[i], c.dstSpan[i], c.iface[i]};
}

// automatic uses the index only from kIndexFrom rules upward, while walk and index force their
// choice.
bool RuleTable::useIndex() const {
    switch (matching_) {
        case Matching::walk: return false;
        case Matching::index: return true;
        case Matching::automatic: break;
    }
    return rules_.size() >= kIndexFrom;
}

namespace {

struct ColumnView {
    const uint32_t *sm, *sn, *dm, *dn, *sl, *ss, *dl, *ds, *ifc;
};

// The index of the first rule that matches, n when none does. Blocks of
// rules are tested without branches (the compiler turns the loops into
// vector code, with a wider variant where the processor has AVX2); only a
// block with a hit is then searched for its first matching rule.
// The variants are chosen by an ifunc resolver that runs while the program
// is being loaded; ThreadSanitizer cannot run instrumented code that early,
// so its builds keep the one default variant.
#ifndef BRS_THREAD_SANITIZER
__attribute__((target_clones("avx2", "default")))
#endif
std::size_t firstMatch(const ColumnView& c, std::size_t n, const MatchKey& k) {
    constexpr std::size_t kBlock = 64;
    for (std::size_t base = 0; base < n; base += kBlock) {
        const std::size_t count = std::min(n - base, kBlock);
        // For n = 130, blocks start at 0, 64 and 128, and the last block holds two rules.
        uint32_t hit[kBlock];
        for (std::size_t j = 0; j < count; ++j) {
            const std::size_t i = base + j;
            hit[j] = static_cast<uint32_t>((k.src & c.sm[i]) == c.sn[i]) &
                     static_cast<uint32_t>((k.dst & c.dm[i]) == c.dn[i]) &
                     static_cast<uint32_t>(k.src_port - c.sl[i] <= c.ss[i]) &
                     static_cast<uint32_t>(k.dst_port - c.dl[i] <= c.ds[i]) &
                     static_cast<uint32_t>((c.ifc[i] == kAnyInterface) | (c.ifc[i] == k.iface));
        }
        // OR-ing the block's flags lets a block with no hit be skipped without searching it.
        uint32_t any = 0;
        for (std::size_t j = 0; j < count; ++j) any |= hit[j];
        if (any == 0) continue;
        for (std::size_t j = 0; j < count; ++j) {
            if (hit[j]) return base + j;
        }
    }
    return n;
}

}  // namespace

std::size_t RuleTable::walk(const MatchKey& k) const {
    const Columns& c = columns_;
    ColumnView view{c.srcMask.data(), c.srcNet.data(), c.dstMask.data(), c.dstNet.data(), c.srcLow.data(),
                    c.srcSpan.data(), c.dstLow.data(), c.dstSpan.data(), c.iface.data()};
    return firstMatch(view, rules_.size(), k);
}

std::optional<std::size_t> RuleTable::peek(const MatchKey& k) const {
    std::size_t i;
    if (useIndex()) {
        // A stale index is rebuilt in full in position order, inside this const lookup, so peek
        // changes index_ and indexCurrent_.
        if (!indexCurrent_) {
            index_.clear();
            for (std::size_t at = 0; at < rules_.size(); ++at) index_.add(compiled(at), static_cast<uint32_t>(at));
            indexCurrent_ = true;
        }
        const uint32_t found = index_.firstMatch(k);
        // kNone from the index and n from the walk both become rules_.size(), the single value
        // that means no match.
        i = found == RuleIndex::kNone ? rules_.size() : found;
    } else {
        i = walk(k);
    }
    if (i == rules_.size()) return std::nullopt;
    return i;
}

// Only match counts a hit; peek leaves the counters untouched.
std::optional<std::size_t> RuleTable::match(const MatchKey& k) {
    auto i = peek(k);
    if (i) ++rules_[*i].hits;
    return i;
}

// Removes each rule whose nonzero expiry is at or before now, in table order. i advances only when
// nothing was erased, because erase shifts the next rule into slot i.
std::vector<rule_entry> RuleTable::takeExpired(uint32_t now) {
    std::vector<rule_entry> expired;
    if (expiring_ == 0) return expired;
    for (std::size_t i = 0; i < rules_.size();) {
        if (rules_[i].expires != 0 && rules_[i].expires <= now) {
            expired.push_back(rules_[i]);
            erase(i);
        } else {
            ++i;
        }
    }
    return expired;
}

// Returns the earliest nonzero expiry, or 0 when no rule expires; 0 never counts as an expiry, so
// it also means none.
uint32_t RuleTable::nextExpiry() const {
    uint32_t next = 0;
    if (expiring_ == 0) return next;
    for (const auto& r : rules_) {
        if (r.expires != 0 && (next == 0 || r.expires < next)) next = r.expires;
    }
    return next;
}

}  // namespace brs::driver
