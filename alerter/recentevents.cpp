#include "recentevents.h"

#include <chrono>
#include <algorithm>
#include <cstring>

namespace brs::alerter {

namespace {

uint8_t* putBig(uint8_t* out, uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) *out++ = static_cast<uint8_t>(value >> (8 * i));
    return out;
}

}  // namespace

EventKey eventKey(const brisel_message_entry& entry) {
    EventKey key{};
    uint8_t* out = key.data();
    out = putBig(out, entry.uid, 4);
    out = putBig(out, entry.unit, 2);
    out = putBig(out, entry.src_port.low, 2);
    out = putBig(out, entry.dst_port.low, 2);
    out = putBig(out, entry.src_addr, 4);
    out = putBig(out, entry.dst_addr, 4);
    std::memcpy(out, entry.interface_name.bytes.data(), entry.interface_name.width);
    out += entry.interface_name.width;
    std::memcpy(out, entry.app_path.bytes.data(), entry.app_path.width);
    return key;
}

uint32_t eventChecksum(const EventKey& key) {
    // Addition modulo 2^32 does not depend on the order, so the bytes are
    // added first to last, which the compiler turns into vector code.
    // A whole number of 16-byte blocks first, then the two bytes left.
    constexpr std::size_t kBlocks = kEventKeySize / 16 * 16;
    int32_t sum = 0;
    for (std::size_t i = 0; i < kBlocks; ++i) sum += static_cast<int8_t>(key[i]);
    for (std::size_t i = kBlocks; i < kEventKeySize; ++i) sum += static_cast<int8_t>(key[i]);
    const auto total = static_cast<uint32_t>(sum);
    const uint32_t folded = (total & 0xFFFF) + (total >> 16);
    return (folded & 0xFFFF) + (folded >> 16);
}

int64_t monotonicSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

RecentEventFilter::RecentEventFilter(std::function<int64_t()> clock)
    : clock_(std::move(clock)), times_(kMaxRecords), keys_(kMaxRecords) {
    checksums_.fill(kFreeSlot);
}

int RecentEventFilter::countAlike(uint32_t checksum, const EventKey& key) const {
    // The sums of all slots are counted first, a fixed-length loop the
    // compiler vectorizes; keys are compared only when a sum matched.
    uint32_t sums = 0;
    for (std::size_t i = 0; i < kMaxRecords; ++i) sums += checksums_[i] == checksum ? 1u : 0u;
    if (sums == 0) return 0;
    int alike = 0;
    for (std::size_t i = 0; i < kMaxRecords; ++i) {
        if (checksums_[i] == checksum && keys_[i] == key) ++alike;
    }
    return alike;
}

void RecentEventFilter::forgetStale(int64_t now) {
    // Records are kept in the order they were made, so the stale ones lead.
    while (count_ > 0 && now - times_[head_] > kWindowSeconds) {
        checksums_[head_] = kFreeSlot;
        head_ = (head_ + 1) % kMaxRecords;
        --count_;
    }
}

bool RecentEventFilter::contains(const brisel_message_entry& entry) {
    const EventKey key = eventKey(entry);
    const uint32_t checksum = eventChecksum(key);
    std::lock_guard lock(mutex_);
    forgetStale(clock_());
    return countAlike(checksum, key) > 0;
}

bool RecentEventFilter::isRepeat(const brisel_message_entry& entry, int threshold) {
    const EventKey key = eventKey(entry);
    const uint32_t checksum = eventChecksum(key);
    std::lock_guard lock(mutex_);
    const int64_t now = clock_();
    forgetStale(now);
    const int alike = countAlike(checksum, key);
    if (alike == 0) {
        if (count_ == kMaxRecords) {  // the oldest record makes room
            checksums_[head_] = kFreeSlot;
            head_ = (head_ + 1) % kMaxRecords;
            --count_;
        }
        const std::size_t at = slot(count_);
        checksums_[at] = checksum;
        times_[at] = now;
        keys_[at] = key;
        ++count_;
    }
    return alike > threshold;
}

std::size_t RecentEventFilter::size() const {
    std::lock_guard lock(mutex_);
    return count_;
}

}  // namespace brs::alerter
