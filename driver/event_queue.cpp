#include "event_queue.h"

namespace brs::driver {

void EventQueue::push(const EventBytes& entry) {
    {
        std::lock_guard lock(mutex_);
        if (entries_.size() >= capacity_) {
            entries_.pop_front();
            ++dropped_;
        }
        entries_.push_back(entry);
    }
    ready_.notify_one();
}

std::optional<EventBytes> EventQueue::pop() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return closed_ || !entries_.empty(); });
    if (closed_) return std::nullopt;
    EventBytes e = entries_.front();
    entries_.pop_front();
    return e;
}

std::optional<EventBytes> EventQueue::tryPop() {
    std::lock_guard lock(mutex_);
    if (entries_.empty()) return std::nullopt;
    EventBytes e = entries_.front();
    entries_.pop_front();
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
