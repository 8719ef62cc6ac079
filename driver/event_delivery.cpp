/*
 * Hands events from the shared queue to readers in numbered batches and holds each batch per
 * reader until it is acknowledged, so an unacknowledged batch is sent again on the next fetch. One
 * counter numbers the events of all readers. An acknowledgement counts only when the reader quotes
 * this object's random instance. A non-lasting reader that ends, or whose connection ends, puts
 * its held events back at the front of the queue in their order.
 */
#include "event_delivery.h"

#include <algorithm>
#include <random>

namespace brs::driver {
namespace {

uint64_t randomInstance() {
    std::random_device device;
    uint64_t v = 0;
    while (v == 0) v = (uint64_t{device()} << 32) | device();
    return v;
}

}  // namespace

EventDelivery::EventDelivery(EventQueue& queue) : queue_(queue), instance_(randomInstance()) {}

std::optional<std::vector<EventDelivery::Item>> EventDelivery::fetch(
    const Fetch& f, const void* connection, const std::function<bool()>& abandoned) {
    const std::size_t max = f.max;
    {
        std::unique_lock lock(mutex_);
        Held& held = readers_[f.reader];
        held.connection = connection;
        held.lasting = f.lasting;
        // With a matching instance, held 5, 6 and 7 with ackThrough 6 leave only 7; an
        // acknowledgement quoting another instance is ignored.
        if (f.instance == instance_) {
            while (!held.items.empty() && held.items.front().seq <= f.ackThrough) held.items.pop_front();
        }
        if (max == 0) {  // an acknowledgement only
            if (f.ending && !f.lasting) {
                std::vector<Item> back(held.items.begin(), held.items.end());
                readers_.erase(f.reader);
                lock.unlock();
                giveBack(back);
            }
            return std::vector<Item>{};
        }
        // Held events are sent again, up to max and without waiting, before any new one is taken.
        if (!held.items.empty()) {
            const std::size_t n = std::min(max, held.items.size());
            return std::vector<Item>(held.items.begin(), held.items.begin() + static_cast<std::ptrdiff_t>(n));
        }
    }
    // The first event is waited for; the others come only if they are there.
    auto first = queue_.pop(abandoned);
    if (!first) return std::nullopt;
    std::vector<EventBytes> taken{*first};
    while (taken.size() < max) {
        auto next = queue_.tryPop();
        if (!next) break;
        taken.push_back(*next);
    }
    std::lock_guard lock(mutex_);
    Held& held = readers_[f.reader];
    std::vector<Item> batch;
    batch.reserve(taken.size());
    for (const EventBytes& e : taken) {
        batch.push_back({nextSeq_++, e});
        held.items.push_back(batch.back());
    }
    return batch;
}

void EventDelivery::connectionEnded(const void* connection) {
    std::vector<Item> back;
    {
        std::lock_guard lock(mutex_);
        for (auto it = readers_.begin(); it != readers_.end();) {
            Held& held = it->second;
            if (held.connection != connection) {
                ++it;
                continue;
            }
            held.connection = nullptr;
            // A lasting reader with held events stays, without a connection, for a later fetch to
            // resume.
            if (held.lasting && !held.items.empty()) {
                ++it;
                continue;
            }
            back.insert(back.end(), held.items.begin(), held.items.end());
            it = readers_.erase(it);
        }
    }
    giveBack(back);
}

void EventDelivery::giveBack(const std::vector<Item>& items) {
    // Pushing in reverse leaves the first item at the front: A, B and C are pushed as C, B, A.
    for (auto it = items.rbegin(); it != items.rend(); ++it) queue_.pushFront(it->bytes);
}

std::size_t EventDelivery::held() const {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (const auto& [reader, held] : readers_) n += held.items.size();
    return n;
}

}  // namespace brs::driver
