// The driver's bounded event queue. Entries are kept as the 1092 bytes a
// reader receives. When the queue is full the oldest entry is dropped (and
// counted), so a stalled reader never blocks filtering.
//
// Flood-information entries (EVT_INFO), which every inbound packet makes
// while detection is on, are held in a lane of their own with its own
// bound: a flood then only ever drops older flood information, never an
// ask, rule-expired, application or application-table event. Readers still
// receive all entries in the order they were queued.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

#include "records/records.h"

namespace brs::driver {

using EventBytes = RecordBytes<brisel_message_entry>;

class EventQueue {
public:
    // capacity bounds each lane (events, flood information) on its own.
    explicit EventQueue(std::size_t capacity = 1024) : capacity_(capacity ? capacity : 1) {}

    void push(const EventBytes& entry);
    // Puts back an entry a reader took but could not deliver, so it is the
    // next one read (dropped and counted instead when its lane filled up
    // meanwhile: it is the oldest).
    void pushFront(const EventBytes& entry);
    // Blocks until an entry is there (and takes it) or the queue is closed
    // (nullopt). While waiting, abandoned (when given) is asked a few times a
    // second whether the reader went away; then nullopt too.
    std::optional<EventBytes> pop(const std::function<bool()>& abandoned = {});
    std::optional<EventBytes> tryPop();
    // Wakes every blocked reader; pop then returns nullopt.
    void close();

    std::size_t size() const;
    uint64_t dropped() const;
    std::size_t capacity() const { return capacity_; }

    static constexpr std::chrono::milliseconds kAbandonCheck{200};

private:
    struct Queued {
        int64_t order;  // the reading order across both lanes
        EventBytes bytes;
    };
    struct Lane {
        std::deque<Queued> entries;
        bool dropping = false;  // since the lane last overflowed, no reader caught up
    };
    static bool isFloodInfo(const EventBytes& entry);
    Lane& laneOf(const EventBytes& entry);
    bool countDrop(Lane& lane);
    EventBytes takeFront();  // the earliest entry of both lanes; one must hold one

    const std::size_t capacity_;
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    Lane events_;
    Lane floodInfo_;
    int64_t nextOrder_ = 1;   // for push
    int64_t frontOrder_ = 0;  // for pushFront, counting down
    uint64_t dropped_ = 0;
    bool closed_ = false;
};

}  // namespace brs::driver
