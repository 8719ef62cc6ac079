// Events handed to readers in batches, each batch held until its reader
// acknowledges it.
//
// A reader fetches up to `max` events at once; each carries a sequence
// number of this driver run. The events stay held for their reader until
// a later fetch acknowledges them: the reader names the last event it has
// finished with, and every held event up to that one is delivered for good.
// Held events the reader had not finished with are handed out again, first.
//
// A reader names itself with a 64-bit id. A lasting reader (one that keeps
// its progress on disk, such as the daemon's packet loop) keeps its held
// events when its connection ends, so that the same reader, started again,
// picks up exactly where it stopped. The held events of any other reader go
// back to the head of the queue when its connection ends.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "event_queue.h"

namespace brs::driver {

class EventDelivery {
public:
    struct Item {
        uint64_t seq;
        EventBytes bytes;
    };
    struct Fetch {
        uint64_t reader = 0;
        uint64_t instance = 0;    // the driver run the acknowledgement belongs to
        uint64_t ackThrough = 0;  // the last event the reader finished with
        uint32_t max = 1;
        bool lasting = false;
        bool ending = false;  // the reader stops: what it did not finish goes back now
    };

    explicit EventDelivery(EventQueue& queue);

    // A number for this driver run; acknowledgements of another run are
    // ignored (their sequence numbers mean nothing here).
    uint64_t instance() const { return instance_; }

    // Acknowledges, then hands out the reader's unfinished held events or,
    // when there are none, waits for new ones (as EventQueue::pop waits).
    // A fetch of at most 0 events only acknowledges; with `ending` (and a
    // reader that does not last) the held events it did not finish go back
    // to the head of the queue before the answer, so the next reader meets
    // them first.
    // nullopt when the queue is closed or the reader went away.
    std::optional<std::vector<Item>> fetch(const Fetch& f, const void* connection,
                                           const std::function<bool()>& abandoned);
    // The connection ended: the held events of a reader that does not last
    // go back to the queue.
    void connectionEnded(const void* connection);

    std::size_t held() const;

private:
    // Back at the head of the queue, in their order.
    void giveBack(const std::vector<Item>& items);

    struct Held {
        const void* connection = nullptr;
        bool lasting = false;
        std::deque<Item> items;
    };

    EventQueue& queue_;
    const uint64_t instance_;
    mutable std::mutex mutex_;
    std::unordered_map<uint64_t, Held> readers_;
    uint64_t nextSeq_ = 1;
};

}  // namespace brs::driver
