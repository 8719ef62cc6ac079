// The vector watcher's history and check: five parallel arrays of 1024
// 32-bit slots (source address, protocol << 16 | port, interface hash, time
// of queueing, hit counters with the scan count in the upper and the flood
// count in the lower 16 bits), compared four slots at a time.
//
// A check first compares the packet's source with all 1024 addresses in one
// sweep, sixteen slots at a time, into a bit per slot; where the source is
// found, a second sweep over those 64-slot words marks the groups of four
// slots that have a candidate for the packet. The search then visits only
// those groups, in the order a group-by-group search would. Each such group is turned into lane masks
// (which slots have the packet's protocol, its port, its interface, their
// age and whether their counters are below the thresholds). The sweep and
// the masks are made by the processor's 128-bit vector unit (SSE2) or by a
// portable lane-by-lane fallback that gives the same bits; everything after
// them is shared.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "floodhistory.h"
#include "floodrecord.h"

namespace brs::daemon {

class VectorFloodHistory {
public:
    static constexpr int kSlots = 1024;
    static constexpr int kGroups = kSlots / 4;
    static constexpr int kLastSlot = 1020;  // slots 1021 to 1023 stay unused

    enum class Unit { portable, sse2 };
    // The vector unit this build can use: SSE2 on x86-64, else the fallback.
    static Unit bestUnit();

    // startGroup is where searches begin (always even); it outlives the
    // history, as the daemon keeps it for the life of the process.
    explicit VectorFloodHistory(uint32_t& startGroup, Unit unit = bestUnit());
    ~VectorFloodHistory();
    VectorFloodHistory(const VectorFloodHistory&) = delete;
    VectorFloodHistory& operator=(const VectorFloodHistory&) = delete;

    // Checks packet p at time now. A hit counts it against the qualifying
    // slots (and raises their counters); without a hit p takes the next slot,
    // with its counters cleared.
    FloodCounts check(const flood_vector_record& p, uint16_t scanThreshold, uint32_t floodThreshold,
                      uint32_t now);

    Unit unit() const { return unit_; }
    int nextSlot() const { return slot_; }
    // Slot contents, for inspection.
    uint32_t address(int slot) const;
    uint32_t protoPort(int slot) const;
    uint32_t ifHash(int slot) const;
    uint32_t time(int slot) const;
    uint32_t counters(int slot) const;

    struct Arrays;
    struct Masks;

private:
    // Bit s of word s / 64 for each slot s that holds the address.
    void sourceSweep(uint32_t address, uint64_t (&slots)[kSlots / 64]) const;
    // Of the 64 slots of word w, those with the packet's protocol and
    // another port, those with SYN and those with ICMP.
    struct KindBits {
        uint64_t sameProtoOtherPort = 0, syn = 0, icmp = 0;
    };
    KindBits kindSweep(int w, const flood_vector_record& p) const;
    // The groups of word w (a bit at the start of each group's four) that
    // have a candidate for the packet, given the word's source bits.
    uint64_t candidateGroups(int w, uint64_t sameSource, const flood_vector_record& p) const;
    // Examines one group whose source bits are sameSource: the counts of a
    // hit, or whether the search goes on past it (false: the group had a
    // candidate that did not qualify, which ends its pair).
    std::optional<FloodCounts> examine(int group, unsigned sameSource, const flood_vector_record& p,
                                       uint16_t scanThreshold, uint32_t floodThreshold, uint32_t now,
                                       bool& pairEnds);
    // Which slots of the group have which protocol and port.
    void kindMasks(int group, const flood_vector_record& p, Masks& m) const;
    // Interface, age and counters, for a group with a candidate.
    void testMasks(int group, const flood_vector_record& p, uint16_t scanThreshold,
                   uint32_t floodThreshold, uint32_t now, Masks& m) const;

    std::unique_ptr<Arrays> a_;
    uint32_t& startGroup_;
    Unit unit_;
    int slot_ = 0;
};

}  // namespace brs::daemon
