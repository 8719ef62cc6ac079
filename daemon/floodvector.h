// The vector watcher's history and check: five parallel arrays of 1024
// 32-bit slots (source address, protocol << 16 | port, interface hash, time
// of queueing, hit counters with the scan count in the upper and the flood
// count in the lower 16 bits), compared four slots at a time.
//
// Each group of four slots is turned into lane masks (which slots have the
// packet's source, its protocol, its port, its interface, their age and
// whether their counters are below the thresholds) by the processor's
// 128-bit vector unit (SSE2) or by a portable lane-by-lane fallback that
// gives the same masks; everything after the masks is shared.
#pragma once

#include <cstdint>
#include <memory>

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
    Masks sourceMask(int group, const flood_vector_record& p) const;
    // Which slots of the group have which protocol and port.
    void kindMasks(int group, const flood_vector_record& p, Masks& m) const;
    // Interface, age and counters, for a group with a candidate.
    void testMasks(int group, const flood_vector_record& p, uint16_t scanThreshold,
                   uint32_t floodThreshold, uint32_t now, Masks& m) const;
    void prefetch(int group) const;

    std::unique_ptr<Arrays> a_;
    uint32_t& startGroup_;
    Unit unit_;
    int slot_ = 0;
};

}  // namespace brs::daemon
