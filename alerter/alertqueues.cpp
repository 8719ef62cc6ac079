/*
 * Bounded ring queues fed by listener threads and drained by the worker thread. Producers first
 * filter out events already on screen or recently seen, then append under the queue's lock and set
 * the work flag. The worker waits on that flag, takes the oldest event of each kind, marks it on
 * screen while it is shown, and at the end of a pass recomputes the flag from all five queues.
 */
#include "alertqueues.h"

#include <algorithm>

namespace brs::alerter {

bool sameAlertEvent(const brisel_message_entry& a, const brisel_message_entry& b) {
    return a.flags == b.flags && a.uid == b.uid && a.unit == b.unit && a.src_mask == b.src_mask &&
           a.dst_mask == b.dst_mask && a.src_port == b.src_port && a.dst_port == b.dst_port &&
           a.src_addr == b.src_addr && a.dst_addr == b.dst_addr &&
           a.interface_name == b.interface_name && a.app_path == b.app_path;
}

void AlertQueues::append(Queue& queue, const brisel_message_entry& entry) {
    // A full ring has head at the oldest item; writing there and stepping head drops it. For
    // example head 3 becomes head 4, and the count stays at 1000.
    if (queue.count == kBound) {  // the oldest goes
        queue.ring[queue.head] = entry;
        queue.head = (queue.head + 1) % kBound;
        return;
    }
    // No free slot and room left to grow. Rotating first keeps the logical order once the new item
    // goes at the back. For example ring [c,d,a,b] with head 2 becomes [a,b,c,d], head 0, then e
    // is pushed at index 4.
    if (queue.ring.size() < kBound && queue.count == queue.ring.size()) {
        // Still growing: put the items in order from slot 0, then add.
        std::rotate(queue.ring.begin(), queue.ring.begin() + static_cast<std::ptrdiff_t>(queue.head),
                    queue.ring.end());
        queue.head = 0;
        queue.ring.push_back(entry);
        ++queue.count;
        return;
    }
    // A slot freed by takeOldest is reused, at the logical position just past the last item.
    queue.at(queue.count) = entry;
    ++queue.count;
}

void AlertQueues::signalWork() {
    {
        std::lock_guard lock(workMutex_);
        work_ = true;
    }
    workChanged_.notify_one();
}

bool AlertQueues::enqueuePacket(const brisel_message_entry& entry, bool isAsk, bool isAppAlert) {
    {
        std::lock_guard lock(generalSlotMutex_);
        // An event equal to the one on screen is dropped before it reaches the repeat filter.
        if (generalOnScreen_ && sameAlertEvent(*generalOnScreen_, entry)) return false;
    }
    if (filter_.isRepeat(entry, 0)) return false;
    Queue& chosen = queue(isAsk ? AlertKind::Ask : isAppAlert ? AlertKind::App : AlertKind::Notice);
    {
        std::lock_guard lock(chosen.mutex);
        append(chosen, entry);
    }
    signalWork();
    return true;
}

bool AlertQueues::enqueueReport(const brisel_message_entry& entry, AlertKind kind) {
    std::optional<brisel_message_entry> onScreen;
    {
        std::lock_guard lock(floodSlotMutex_);
        onScreen = floodOnScreen_;
    }
    auto samePair = [&](const brisel_message_entry& other) {
        return other.src_addr == entry.src_addr && other.dst_addr == entry.dst_addr;
    };
    Queue& chosen = queue(kind);
    {
        std::lock_guard lock(chosen.mutex);
        if (onScreen) {
            // Duplicates are only checked while a report is on screen; with nothing on screen
            // every report is queued.
            if (samePair(*onScreen)) return false;
            // Walks from the newest queued report back to the oldest.
            for (std::size_t i = chosen.count; i-- > 0;) {
                if (samePair(chosen.at(i))) return false;
            }
        }
        // Bounded like the others: a scan from many spoofed sources must
        // not grow memory without limit.
        append(chosen, entry);
    }
    signalWork();
    return true;
}

bool AlertQueues::waitForWork() {
    std::unique_lock lock(workMutex_);
    // The predicate guards against spurious wakeups, and a pending wake takes precedence over
    // queued work.
    workChanged_.wait(lock, [this] { return work_ || woken_; });
    if (woken_) {
        // Clearing the flag means each wake() ends exactly one wait.
        woken_ = false;
        return false;
    }
    return true;
}

void AlertQueues::wake() {
    {
        std::lock_guard lock(workMutex_);
        woken_ = true;
    }
    workChanged_.notify_all();
}

std::optional<brisel_message_entry> AlertQueues::takeOldest(AlertKind kind) {
    Queue& q = queue(kind);
    std::lock_guard lock(q.mutex);
    if (q.empty()) return std::nullopt;
    brisel_message_entry entry = q.at(0);
    // Wraps by the current ring size, which stays below kBound until the ring has grown full.
    q.head = (q.head + 1) % q.ring.size();
    --q.count;
    return entry;
}

void AlertQueues::setOnScreen(AlertKind kind, const std::optional<brisel_message_entry>& entry) {
    if (kind == AlertKind::Flood || kind == AlertKind::Scan) {
        std::lock_guard lock(floodSlotMutex_);
        floodOnScreen_ = entry;
    } else {
        std::lock_guard lock(generalSlotMutex_);
        generalOnScreen_ = entry;
    }
}

void AlertQueues::endPass() {
    // All five queue locks in the fixed order, so no producer can slip an
    // event in between the look and the flag.
    std::scoped_lock locks(queue(AlertKind::Notice).mutex, queue(AlertKind::Ask).mutex,
                           queue(AlertKind::Flood).mutex, queue(AlertKind::Scan).mutex,
                           queue(AlertKind::App).mutex);
    bool any = false;
    // Holding every queue lock means an append that comes after this look sets work_ true again in
    // signalWork.
    for (const Queue& q : queues_) any = any || !q.empty();
    std::lock_guard lock(workMutex_);
    work_ = any;
}

void AlertQueues::flushAllQueues() {
    // Each queue is cleared under its own lock in turn. clear keeps the ring's storage, so later
    // appends reuse its slots.
    for (AlertKind kind : {AlertKind::Notice, AlertKind::App, AlertKind::Ask, AlertKind::Flood,
                           AlertKind::Scan}) {
        Queue& q = queue(kind);
        std::lock_guard lock(q.mutex);
        q.clear();
    }
}

std::size_t AlertQueues::size(AlertKind kind) const {
    const Queue& q = queue(kind);
    std::lock_guard lock(q.mutex);
    return q.count;
}

}  // namespace brs::alerter
