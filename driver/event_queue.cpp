#include "event_queue.h"

#include "syslogger.h"

namespace brs::driver {

namespace {

void logOverflow(std::size_t capacity, uint64_t dropped) {
    logMessage("BRSDriver: The event queue is full (%zu entries); the oldest events are "
               "dropped (%llu so far)\n",
               capacity, static_cast<unsigned long long>(dropped));
}

}  // namespace

// Counts one lost event; true for the first loss of an overflow, which is
// logged (one line per overflow, not one per lost event).
bool EventQueue::countDrop() {
    ++dropped_;
    bool first = !dropping_;
    dropping_ = true;
    return first;
}

void EventQueue::push(const EventBytes& entry) {
    bool overflow = false;
    uint64_t dropped = 0;
    {
        std::lock_guard lock(mutex_);
        if (entries_.size() >= capacity_) {
            entries_.pop_front();
            overflow = countDrop();
            dropped = dropped_;
        }
        entries_.push_back(entry);
    }
    ready_.notify_one();
    if (overflow) logOverflow(capacity_, dropped);
}

void EventQueue::pushFront(const EventBytes& entry) {
    bool overflow = false;
    uint64_t dropped = 0;
    {
        std::lock_guard lock(mutex_);
        if (entries_.size() < capacity_) {
            entries_.push_front(entry);
        } else {
            overflow = countDrop();
            dropped = dropped_;
        }
    }
    ready_.notify_one();
    if (overflow) logOverflow(capacity_, dropped);
}

std::optional<EventBytes> EventQueue::pop(const std::function<bool()>& abandoned) {
    std::unique_lock lock(mutex_);
    auto ready = [&] { return closed_ || !entries_.empty(); };
    while (!ready()) {
        if (!abandoned) {
            ready_.wait(lock, ready);
            break;
        }
        if (ready_.wait_for(lock, kAbandonCheck, ready)) break;
        lock.unlock();
        bool gone = abandoned();
        lock.lock();
        if (gone) return std::nullopt;
    }
    if (closed_) return std::nullopt;
    EventBytes e = entries_.front();
    entries_.pop_front();
    if (entries_.empty()) dropping_ = false;
    return e;
}

std::optional<EventBytes> EventQueue::tryPop() {
    std::lock_guard lock(mutex_);
    if (entries_.empty()) return std::nullopt;
    EventBytes e = entries_.front();
    entries_.pop_front();
    if (entries_.empty()) dropping_ = false;
    return e;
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
    return entries_.size();
}

uint64_t EventQueue::dropped() const {
    std::lock_guard lock(mutex_);
    return dropped_;
}

}  // namespace brs::driver
