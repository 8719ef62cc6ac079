// The recent-event filter: drops an event when one like it was seen in the
// last 8 seconds. An event is reduced to a key (uid, unit, the low source
// and destination ports, both addresses, interface name and program path);
// the 16-bit sum of the key is a quick first test, and two events count as
// alike only when their whole keys are equal, so distinct events with the
// same sum (10.0.0.5:51000 and 10.0.0.6:50999 to one port) are both shown.
// Times come from a monotonic clock. The records live in a ring allocated
// once, so bursts of events never allocate.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "records/records.h"

namespace brs::alerter {

inline constexpr std::size_t kEventKeySize = 1058;
using EventKey = std::array<uint8_t, kEventKeySize>;

// uid (4), unit (2), low source port (2), low destination port (2), source
// and destination address (4 each), interface name (16), program path
// (1024); numbers big-endian as on the wire.
EventKey eventKey(const brisel_message_entry& entry);

// The sum of the key's bytes taken as signed, from the last to the first,
// into 32 bits, folded twice into 16.
uint32_t eventChecksum(const EventKey& key);

// Whole seconds of the monotonic clock.
int64_t monotonicSeconds();

class RecentEventFilter {
public:
    static constexpr int64_t kWindowSeconds = 8;
    static constexpr std::size_t kMaxRecords = 1000;

    explicit RecentEventFilter(std::function<int64_t()> clock = monotonicSeconds);

    // Forgets records older than the window, counts the recent ones alike,
    // records the event when none is (the oldest record goes when the ring
    // is full) and answers whether the count exceeds threshold.
    bool isRepeat(const brisel_message_entry& entry, int threshold);
    // Forgets records older than the window; true when a recent one is
    // alike. Records nothing.
    bool contains(const brisel_message_entry& entry);

    std::size_t size() const;

private:
    std::size_t slot(std::size_t index) const { return (head_ + index) % kMaxRecords; }
    int countAlike(uint32_t checksum, const EventKey& key) const;
    void forgetStale(int64_t now);

    std::function<int64_t()> clock_;
    mutable std::mutex mutex_;
    // The records' fields side by side, so the walk reads only the sums;
    // a free slot holds a sum no key can have.
    static constexpr uint32_t kFreeSlot = 0xFFFFFFFF;
    std::array<uint32_t, kMaxRecords> checksums_;
    std::vector<int64_t> times_;
    std::vector<EventKey> keys_;
    std::size_t head_ = 0;
    std::size_t count_ = 0;
};

}  // namespace brs::alerter
