/*
 * Keeps events in two bounded lanes, one for flood information and one for everything else, that
 * share one mutex and one condition variable. Every entry gets an order number: push hands out
 * rising numbers from 1 and pushFront hands out falling ones from 0, so an entry put back sorts
 * before everything queued. takeFront compares the fronts of both lanes and takes the lower order,
 * which merges the lanes back into one reading sequence. pop waits on the condition variable until
 * an entry arrives or close runs.
 */
#include "event_queue.h"

#include "records/byteorder.h"
#include "records/codes.h"
#include "syslogger.h"

namespace brs::driver {

namespace {

// Callers reach this only after releasing mutex_, so the logger never runs under the queue's lock.
void logOverflow(bool floodInfo, std::size_t capacity, uint64_t dropped) {
    logMessage(
        "BRSDriver: The %s queue is full (%zu entries); the oldest entries are "
        "dropped (%llu so far)\n",
        floodInfo ? "flood information" : "event", capacity,
        static_cast<unsigned long long>(dropped));
}

}  // namespace

bool EventQueue::isFloodInfo(const EventBytes& entry) {
    return (be::getI32(entry.data()) & EVT_INFO) != 0;
}

EventQueue::Lane& EventQueue::laneOf(const EventBytes& entry) {
    return isFloodInfo(entry) ? floodInfo_ : events_;
}

// Counts one lost entry; true for the first loss of an overflow, which is
// logged (one line per overflow, not one per lost entry).
bool EventQueue::countDrop(Lane& lane) {
    // dropped_ counts losses of both lanes together, so dropped() reports one total.
    ++dropped_;
    bool first = !lane.dropping;
    lane.dropping = true;
    return first;
}

void EventQueue::push(const EventBytes& entry) {
    bool overflow = false;
    uint64_t dropped = 0;
    bool info = isFloodInfo(entry);
    {
        std::lock_guard lock(mutex_);
        Lane& lane = laneOf(entry);
        // A full lane gives up its oldest entry first, so the new one always fits and a lane never
        // holds more than capacity_.
        if (lane.entries.size() >= capacity_) {
            lane.entries.pop_front();
            overflow = countDrop(lane);
            dropped = dropped_;
        }
        lane.entries.push_back({nextOrder_++, entry});
    }
    ready_.notify_one();
    if (overflow) logOverflow(info, capacity_, dropped);
}

void EventQueue::pushFront(const EventBytes& entry) {
    bool overflow = false;
    uint64_t dropped = 0;
    bool info = isFloodInfo(entry);
    {
        std::lock_guard lock(mutex_);
        Lane& lane = laneOf(entry);
        if (lane.entries.size() < capacity_) {
            // frontOrder_ counts 0, -1, -2 and so on. For example, with pushed entries ordered 5
            // and 6 waiting, a put-back entry gets 0 and is read before both of them.
            lane.entries.push_front({frontOrder_--, entry});
        } else {
            // With no room, the put-back entry itself is the one lost, and the newer entries stay.
            overflow = countDrop(lane);
            dropped = dropped_;
        }
    }
    ready_.notify_one();
    if (overflow) logOverflow(info, capacity_, dropped);
}

EventBytes EventQueue::takeFront() {
    Lane* lane = &events_;
    // The flood lane is taken when the event lane is empty or when its front was queued earlier;
    // the caller must make sure at least one lane holds an entry.
    if (events_.entries.empty() ||
        (!floodInfo_.entries.empty() &&
         floodInfo_.entries.front().order < events_.entries.front().order)) {
        lane = &floodInfo_;
    }
    EventBytes e = lane->entries.front().bytes;
    lane->entries.pop_front();
    // dropping is cleared only when a lane drains, so the next overflow of that lane logs again.
    if (lane->entries.empty()) lane->dropping = false;
    return e;
}

std::optional<EventBytes> EventQueue::pop(const std::function<bool()>& abandoned) {
    std::unique_lock lock(mutex_);
    auto ready = [&] { return closed_ || !events_.entries.empty() || !floodInfo_.entries.empty(); };
    while (!ready()) {
        if (!abandoned) {
            ready_.wait(lock, ready);
            break;
        }
        // wait_for returns true once ready holds. Otherwise the lock is released while abandoned
        // runs, so the callback never holds up push or close.
        if (ready_.wait_for(lock, kAbandonCheck, ready)) break;
        lock.unlock();
        bool gone = abandoned();
        lock.lock();
        if (gone) return std::nullopt;
    }
    // After close no further entry is handed out, even if some remain; tryPop does not check
    // closed_ and still takes them.
    if (closed_) return std::nullopt;
    return takeFront();
}

std::optional<EventBytes> EventQueue::tryPop() {
    std::lock_guard lock(mutex_);
    if (events_.entries.empty() && floodInfo_.entries.empty()) return std::nullopt;
    return takeFront();
}

void EventQueue::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    ready_.notify_all();
}

std::size_t EventQueue::size() const {
    std::lock_guard lock(mutex_);
    return events_.entries.size() + floodInfo_.entries.size();
}

uint64_t EventQueue::dropped() const {
    std::lock_guard lock(mutex_);
    return dropped_;
}

}  // namespace brs::driver
