/*
 * Keeps a ring of earlier packet records in five parallel 32-bit arrays and, for each new packet,
 * looks for earlier packets from the same source that make it part of a scan or a flood. check
 * sweeps every address for the packet's source into 64-bit words, narrows each word to candidate
 * groups of four slots through kindSweep and candidateGroups, and visits those groups once round
 * the history from startGroup_, calling examine on each. examine builds lane masks with kindMasks
 * and testMasks and picks the slots that qualify. A hit adds up and raises their counters and
 * moves startGroup_ to the hit's pair. A miss stores the packet at slot_, which advances and wraps
 * after kLastSlot.
 */
#include "floodvector.h"

#include <bit>
#include <cstring>

#include "platform/vectorunit.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brs::daemon {

// Slot s is index s of every array; the 16-byte alignment lets _mm_load_si128 read four slots
// starting at any multiple of four.
struct VectorFloodHistory::Arrays {
    alignas(16) uint32_t address[kSlots];
    alignas(16) uint32_t protoPort[kSlots];
    alignas(16) uint32_t ifHash[kSlots];
    alignas(16) uint32_t time[kSlots];
    // Upper 16 bits hold the scan count and lower 16 bits the flood count; check clears both when
    // a slot is reused.
    alignas(16) uint32_t counters[kSlots];
};

// One bit per slot of a group (bit i for slot 4g + i).
struct VectorFloodHistory::Masks {
    unsigned sameSource = 0;
    unsigned icmp = 0;        // protocol ICMP
    unsigned syn = 0;         // protocol SYN
    unsigned sameProto = 0;   // the packet's protocol
    unsigned otherPort = 0;   // not the packet's port
    unsigned sameIf = 0;      // the packet's interface hash
    // Age is an unsigned 32-bit difference, so a time later than now wraps to a huge age and
    // counts as old in both masks.
    unsigned young20 = 0;     // now - time < 20
    unsigned young19 = 0;     // now - time < 19
    unsigned scanBelow = 0;   // scan counter below the scan threshold
    unsigned floodBelow = 0;  // flood counter below the flood threshold
};

namespace {

// The protocol code sits in the upper half; a SYN to port 80 is 0x00030050, giving 3.
constexpr uint32_t protoOf(uint32_t protoPort) { return protoPort >> 16; }

#if defined(__SSE2__)
// movemask_ps takes each 32-bit lane's sign bit, and a compare fills a matching lane with ones, so
// lane i sets bit i.
unsigned laneBits(__m128i m) { return static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(m))); }
__m128i load(const uint32_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }
// Unsigned a < b for 32-bit lanes.
__m128i lessUnsigned(__m128i a, __m128i b) {
    // Flipping the top bit maps unsigned order onto signed order: 5 becomes 0x80000005 (negative)
    // and 0xFFFFFFF0 becomes 0x7FFFFFF0, so 5 < 0xFFFFFFF0 still holds.
    const __m128i bias = _mm_set1_epi32(static_cast<int>(0x80000000u));
    return _mm_cmplt_epi32(_mm_xor_si128(a, bias), _mm_xor_si128(b, bias));
}
#endif

}  // namespace

VectorFloodHistory::Unit VectorFloodHistory::bestUnit() {
#if defined(__SSE2__)
    // SSE2 is chosen only when the build has it and hasVectorUnit reports it at run time.
    if (hasVectorUnit()) return Unit::sse2;
#endif
    return Unit::portable;
}

VectorFloodHistory::VectorFloodHistory(uint32_t& startGroup, Unit unit)
    : a_(std::make_unique<Arrays>()), startGroup_(startGroup), unit_(unit) {
#if !defined(__SSE2__)
    // A build without SSE2 has no vector code to run, so any unit asked for falls back to the
    // portable one.
    unit_ = Unit::portable;
#endif
    // Every slot starts with address, protocol and port, interface hash, time and counters all
    // zero.
    std::memset(a_.get(), 0, sizeof(Arrays));
}

VectorFloodHistory::~VectorFloodHistory() = default;

uint32_t VectorFloodHistory::address(int slot) const { return a_->address[slot]; }
uint32_t VectorFloodHistory::protoPort(int slot) const { return a_->protoPort[slot]; }
uint32_t VectorFloodHistory::ifHash(int slot) const { return a_->ifHash[slot]; }
uint32_t VectorFloodHistory::time(int slot) const { return a_->time[slot]; }
uint32_t VectorFloodHistory::counters(int slot) const { return a_->counters[slot]; }

void VectorFloodHistory::sourceSweep(uint32_t address, uint64_t (&slots)[kSlots / 64]) const {
#if defined(__SSE2__)
    if (unit_ == Unit::sse2) {
        const __m128i ip = _mm_set1_epi32(static_cast<int>(address));
        for (int w = 0; w < kSlots / 64; ++w) {
            uint64_t word = 0;
            for (int q = 0; q < 4; ++q) {
                // Each q covers 16 slots, so the four q of one word cover its 64 slots in order.
                const uint32_t* at = &a_->address[w * 64 + q * 16];
                // Four compares of four slots, narrowed to one byte a slot.
                const __m128i low = _mm_packs_epi32(_mm_cmpeq_epi32(load(at), ip),
                                                    _mm_cmpeq_epi32(load(at + 4), ip));
                const __m128i high = _mm_packs_epi32(_mm_cmpeq_epi32(load(at + 8), ip),
                                                     _mm_cmpeq_epi32(load(at + 12), ip));
                // Signed packing keeps a match (-1) as -1 through both narrowings and keeps slot
                // order, so each matching slot gives one byte with its top bit set, and
                // movemask_epi8 gives one bit per slot.
                const auto bits = static_cast<uint16_t>(_mm_movemask_epi8(_mm_packs_epi16(low, high)));
                word |= uint64_t{bits} << (q * 16);
            }
            slots[w] = word;
        }
        return;
    }
#endif
    for (int w = 0; w < kSlots / 64; ++w) {
        uint64_t word = 0;
        // Bit i of word w stands for slot w * 64 + i, as in the vector path.
        for (int i = 0; i < 64; ++i) word |= uint64_t{a_->address[w * 64 + i] == address} << i;
        slots[w] = word;
    }
}

VectorFloodHistory::KindBits VectorFloodHistory::kindSweep(int w, const flood_vector_record& p) const {
    KindBits k;
    const uint32_t proto = protoOf(p.protoPort), port = p.protoPort & 0xFFFF;
#if defined(__SSE2__)
    if (unit_ == Unit::sse2) {
        const __m128i wantProto = _mm_set1_epi32(static_cast<int>(proto));
        const __m128i wantPort = _mm_set1_epi32(static_cast<int>(port));
        const __m128i syn = _mm_set1_epi32(kFloodSYN), icmp = _mm_set1_epi32(kFloodICMP);
        const __m128i low16 = _mm_set1_epi32(0xFFFF);
        for (int q = 0; q < 4; ++q) {
            __m128i same[4], synLanes[4], icmpLanes[4];
            for (int v = 0; v < 4; ++v) {
                const __m128i pp = load(&a_->protoPort[w * 64 + q * 16 + v * 4]);
                const __m128i pr = _mm_srli_epi32(pp, 16);
                // andnot(x, y) is ~x & y: the slot has the packet's protocol but not its port.
                same[v] = _mm_andnot_si128(_mm_cmpeq_epi32(_mm_and_si128(pp, low16), wantPort),
                                           _mm_cmpeq_epi32(pr, wantProto));
                synLanes[v] = _mm_cmpeq_epi32(pr, syn);
                icmpLanes[v] = _mm_cmpeq_epi32(pr, icmp);
            }
            // Four compares of four slots, narrowed to one byte a slot.
            auto bits = [](const __m128i (&m)[4]) {
                return uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(
                    _mm_packs_epi16(_mm_packs_epi32(m[0], m[1]), _mm_packs_epi32(m[2], m[3]))))};
            };
            k.sameProtoOtherPort |= bits(same) << (q * 16);
            k.syn |= bits(synLanes) << (q * 16);
            k.icmp |= bits(icmpLanes) << (q * 16);
        }
        return k;
    }
#endif
    for (int i = 0; i < 64; ++i) {
        const uint32_t word = a_->protoPort[w * 64 + i];
        const uint64_t bit = uint64_t{1} << i;
        if (protoOf(word) == proto && (word & 0xFFFF) != port) k.sameProtoOtherPort |= bit;
        if (protoOf(word) == kFloodSYN) k.syn |= bit;
        if (protoOf(word) == kFloodICMP) k.icmp |= bit;
    }
    return k;
}

namespace {

// A bit at the start of each group of four whose four bits are not all 0.
constexpr uint64_t anyOfGroup(uint64_t bits) {
    // Only a group's own four bits reach its start bit 4g; slot 6 alone (0x40) shifted by 2 gives
    // bit 4, the start of group 1.
    return (bits | bits >> 1 | bits >> 2 | bits >> 3) & 0x1111111111111111ull;
}

}  // namespace

uint64_t VectorFloodHistory::candidateGroups(int w, uint64_t sameSource,
                                             const flood_vector_record& p) const {
    // No slot of this word holds the source, so no group in it can be a candidate and kindSweep is
    // skipped.
    if (sameSource == 0) return 0;
    const KindBits k = kindSweep(w, p);
    // The same choices examine() makes, for sixteen groups at once.
    const uint32_t proto = protoOf(p.protoPort);
    uint64_t groups = anyOfGroup(sameSource & k.sameProtoOtherPort);
    if (proto == kFloodSYN) groups |= anyOfGroup(sameSource & k.syn);
    // An ICMP packet's group qualifies when it has source slots and none of them is other than
    // ICMP, the first case examine tests.
    if (proto == kFloodICMP) groups |= anyOfGroup(sameSource) & ~anyOfGroup(sameSource & ~k.icmp);
    return groups;
}

void VectorFloodHistory::kindMasks(int group, const flood_vector_record& p, Masks& m) const {
    const int base = group * 4;
#if defined(__SSE2__)
    if (unit_ == Unit::sse2) {
        __m128i pp = load(&a_->protoPort[base]);
        __m128i proto = _mm_srli_epi32(pp, 16);
        __m128i port = _mm_and_si128(pp, _mm_set1_epi32(0xFFFF));
        m.icmp = laneBits(_mm_cmpeq_epi32(proto, _mm_set1_epi32(kFloodICMP)));
        m.syn = laneBits(_mm_cmpeq_epi32(proto, _mm_set1_epi32(kFloodSYN)));
        m.sameProto = laneBits(
            _mm_cmpeq_epi32(proto, _mm_set1_epi32(static_cast<int>(protoOf(p.protoPort)))));
        // The complement of the equal-port lanes is limited to the four lanes of the group.
        m.otherPort = 0xF & ~laneBits(_mm_cmpeq_epi32(
                                port, _mm_set1_epi32(static_cast<int>(p.protoPort & 0xFFFF))));
        return;
    }
#endif
    for (int i = 0; i < 4; ++i) {
        const uint32_t word = a_->protoPort[base + i];
        const unsigned bit = 1u << i;
        if (protoOf(word) == kFloodICMP) m.icmp |= bit;
        if (protoOf(word) == kFloodSYN) m.syn |= bit;
        if (protoOf(word) == protoOf(p.protoPort)) m.sameProto |= bit;
        if ((word & 0xFFFF) != (p.protoPort & 0xFFFF)) m.otherPort |= bit;
    }
}

void VectorFloodHistory::testMasks(int group, const flood_vector_record& p, uint16_t scanThreshold,
                                   uint32_t floodThreshold, uint32_t now, Masks& m) const {
    const int base = group * 4;
#if defined(__SSE2__)
    if (unit_ == Unit::sse2) {
        m.sameIf = laneBits(
            _mm_cmpeq_epi32(load(&a_->ifHash[base]), _mm_set1_epi32(static_cast<int>(p.ifHash))));
        // The lane subtraction wraps like the portable path's unsigned age.
        __m128i age = _mm_sub_epi32(_mm_set1_epi32(static_cast<int>(now)), load(&a_->time[base]));
        m.young20 = laneBits(lessUnsigned(age, _mm_set1_epi32(20)));
        m.young19 = laneBits(lessUnsigned(age, _mm_set1_epi32(19)));
        __m128i c = load(&a_->counters[base]);
        // Counter halves are at most 65535 and the thresholds at most 4 * 65535,
        // so the signed comparison is exact.
        m.scanBelow =
            laneBits(_mm_cmplt_epi32(_mm_srli_epi32(c, 16), _mm_set1_epi32(scanThreshold)));
        m.floodBelow = laneBits(_mm_cmplt_epi32(_mm_and_si128(c, _mm_set1_epi32(0xFFFF)),
                                                _mm_set1_epi32(static_cast<int>(floodThreshold))));
        return;
    }
#endif
    for (int i = 0; i < 4; ++i) {
        const int s = base + i;
        const unsigned bit = 1u << i;
        const uint32_t age = now - a_->time[s];
        if (a_->ifHash[s] == p.ifHash) m.sameIf |= bit;
        if (age < 20) m.young20 |= bit;
        if (age < 19) m.young19 |= bit;
        if ((a_->counters[s] >> 16) < scanThreshold) m.scanBelow |= bit;
        if ((a_->counters[s] & 0xFFFF) < floodThreshold) m.floodBelow |= bit;
    }
}

std::optional<FloodCounts> VectorFloodHistory::examine(int group, unsigned sameSource,
                                                       const flood_vector_record& p,
                                                       uint16_t scanThreshold, uint32_t floodThreshold,
                                                       uint32_t now, bool& pairEnds) {
    const uint32_t pProto = protoOf(p.protoPort);
    Masks m;
    m.sameSource = sameSource;
    kindMasks(group, p, m);

    // The candidate slots of the group and the kind they would count.
    unsigned candidate = 0;
    bool flood = false;
    // An ICMP packet whose group's source slots are all ICMP counts a flood against all of them;
    // with sameSource 0101 and icmp 0111 the candidates are 0101.
    if (pProto == kFloodICMP && (m.sameSource & ~m.icmp) == 0) {
        candidate = m.sameSource;
        flood = true;
    } else if (unsigned s = m.sameSource & m.sameProto & m.otherPort) {
        candidate = s;
    } else if (pProto == kFloodSYN && (m.sameSource & m.syn) != 0) {
        candidate = m.sameSource & m.syn;
        flood = true;
    } else {
        return std::nullopt;  // no candidate: the search goes on
    }

    testMasks(group, p, scanThreshold, floodThreshold, now, m);
    // Candidates must be on the packet's interface; if none of them is younger than 20 seconds, or
    // none is younger than 19 with its counter below the threshold of its kind, the group gives no
    // hit and ends its pair.
    const unsigned here = candidate & m.sameIf;
    const unsigned qualifying = here & m.young19 & (flood ? m.floodBelow : m.scanBelow);
    if ((here & m.young20) == 0 || qualifying == 0) {
        pairEnds = true;
        return std::nullopt;
    }

    // The count is 1 for the packet itself plus each qualifying slot's counter before it is
    // raised: a flood against counts 3 and 5 gives 9, and the counters become 4 and 6.
    uint16_t count = 1;
    for (int i = 0; i < 4; ++i) {
        if ((qualifying & (1u << i)) == 0) continue;
        uint32_t& c = a_->counters[group * 4 + i];
        if (flood) {
            count = static_cast<uint16_t>(count + (c & 0xFFFF));
            // Only the flood half is raised, modulo 65536, so it never carries into the scan half.
            c = (c & 0xFFFF0000u) | ((c + 1) & 0xFFFFu);
        } else {
            count = static_cast<uint16_t>(count + (c >> 16));
            // The scan half was below the scan threshold (at most 65535), so it is at most 65534
            // and adding one stays within 16 bits.
            c += 0x10000u;
        }
    }
    FloodCounts counts;
    (flood ? counts.flood : counts.scan) = count;
    return counts;
}

FloodCounts VectorFloodHistory::check(const flood_vector_record& p, uint16_t scanThreshold,
                                      uint32_t floodThreshold, uint32_t now) {
    uint64_t slots[kSlots / 64];
    sourceSweep(p.ip, slots);
    // The groups are searched in pairs from the start group on, round the
    // history once; a group's four bits lie in one word, sixteen groups a
    // word. The first word is visited twice: from the start group on, and
    // at the end for the groups before it.
    constexpr int kWords = kSlots / 64;
    // The modulo keeps the stored start within the 256 groups whatever value it holds.
    const int start = static_cast<int>(startGroup_ % kGroups);
    // Start group 37 lies in word 2, with its bits from 20 up.
    const unsigned startShift = static_cast<unsigned>(start % 16) * 4;
    uint64_t candidates[kWords];
    for (int w = 0; w < kWords; ++w) candidates[w] = candidateGroups(w, slots[w], p);
    // There are kWords + 1 passes: with start 37, word 2 from bit 20, then words 3 to 15, 0 and 1,
    // then word 2 below bit 20.
    for (int k = 0; k <= kWords; ++k) {
        const int w = (start / 16 + k) % kWords;
        uint64_t pending = candidates[w];
        if (k == 0) pending &= ~uint64_t{0} << startShift;
        if (k == kWords) pending &= ~(~uint64_t{0} << startShift);
        while (pending != 0) {
            // candidates holds only group start bits, so the lowest pending bit is the start of
            // the next group in order.
            const int slot = w * 64 + std::countr_zero(pending);
            const int group = slot / 4;
            const unsigned shift = static_cast<unsigned>(group % 16) * 4;
            pending &= ~(uint64_t{0xF} << shift);
            bool pairEnds = false;
            // The group's four source bits, shifted down to bits 0 to 3 as examine expects.
            if (auto counts = examine(group, static_cast<unsigned>(slots[w] >> shift) & 0xF, p,
                                      scanThreshold, floodThreshold, now, pairEnds)) {
                // The next search begins at the even group of the hit's pair.
                startGroup_ = static_cast<uint32_t>(group & ~1);
                return *counts;
            }
            // A pair's first group that ends the pair passes over its second.
            if (pairEnds && group % 2 == 0) pending &= ~(uint64_t{0xF} << (shift + 4));
        }
    }
    // No group gave a hit, so the packet takes the next slot in the ring.
    a_->address[slot_] = p.ip;
    a_->protoPort[slot_] = p.protoPort;
    a_->ifHash[slot_] = p.ifHash;
    a_->time[slot_] = p.time;
    // A reused slot starts its counts afresh: the hits of the packet it held
    // before must not count for an unrelated source.
    a_->counters[slot_] = 0;
    // Slot_ wraps to 0 after kLastSlot, so the slots above it are never written.
    slot_ = slot_ == kLastSlot ? 0 : slot_ + 1;
    return {};
}

}  // namespace brs::daemon
