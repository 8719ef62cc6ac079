// The driver's bounded event queue. Entries are kept as the 1092 bytes a
// reader receives. When the queue is full the oldest entry is dropped (and
// counted), so a stalled reader never blocks filtering.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

#include "records/records.h"

namespace brs::driver {

using EventBytes = RecordBytes<brisel_message_entry>;

class EventQueue {
public:
    explicit EventQueue(std::size_t capacity = 1024) : capacity_(capacity ? capacity : 1) {}

    void push(const EventBytes& entry);
    // Blocks until an entry is there (and takes it) or the queue is closed
    // (nullopt).
    std::optional<EventBytes> pop();
    std::optional<EventBytes> tryPop();
    // Wakes every blocked reader; pop then returns nullopt.
    void close();

    std::size_t size() const;
    uint64_t dropped() const;
    std::size_t capacity() const { return capacity_; }

private:
    const std::size_t capacity_;
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<EventBytes> entries_;
    uint64_t dropped_ = 0;
    bool closed_ = false;
};

}  // namespace brs::driver
