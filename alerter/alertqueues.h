// The alert queues: what the listener threads hand over and the worker
// shows one at a time. Five queues (ask, scan, flood, notice, application),
// each bounded at 1000 events with the oldest dropped first, the events now
// on screen, and the work condition the worker waits on. The listeners only
// enqueue and never wait for the worker.
#pragma once

#include <array>
#include <condition_variable>
#include <vector>
#include <mutex>
#include <optional>

#include "recentevents.h"
#include "records/records.h"

namespace brs::alerter {

// The queues in the order the worker drains them in each pass.
enum class AlertKind { Ask, Scan, Flood, Notice, App };
inline constexpr std::array<AlertKind, 5> kDrainOrder = {AlertKind::Ask, AlertKind::Scan,
                                                          AlertKind::Flood, AlertKind::Notice,
                                                          AlertKind::App};

// Equal as far as the alerts go: flags, uid, unit, masks, port pairs,
// addresses, interface name and program path (not the TCP flags nor the
// time).
bool sameAlertEvent(const brisel_message_entry& a, const brisel_message_entry& b);

class AlertQueues {
public:
    static constexpr std::size_t kBound = 1000;

    explicit AlertQueues(RecentEventFilter& filter) : filter_(filter) {}

    // The front of processPacket: drops the event when it is the one on
    // screen or a recent repeat, else queues it as an ask, application or
    // notice event and wakes the worker. True when queued.
    bool enqueuePacket(const brisel_message_entry& entry, bool isAsk, bool isAppAlert);
    // A flood or scan report: dropped while a report is on screen when its
    // source and destination match that one or one queued; else queued.
    bool enqueueReport(const brisel_message_entry& entry, AlertKind kind);

    // The worker's side.
    // Waits until something is queued or wake() was called; false on wake().
    bool waitForWork();
    void wake();
    std::optional<brisel_message_entry> takeOldest(AlertKind kind);
    // Sets the on-screen event of the kind's slot (general or flood).
    void setOnScreen(AlertKind kind, const std::optional<brisel_message_entry>& entry);
    // Sets the work condition from the queues' contents.
    void endPass();

    // Empties all five queues at once.
    void flushAllQueues();
    std::size_t size(AlertKind kind) const;

private:
    // A ring that grows up to the bound and then overwrites its oldest
    // item in place, so a full queue never allocates.
    struct Queue {
        mutable std::mutex mutex;
        std::vector<brisel_message_entry> ring;
        std::size_t head = 0;
        std::size_t count = 0;
        brisel_message_entry& at(std::size_t i) { return ring[(head + i) % ring.size()]; }
        bool empty() const { return count == 0; }
        void clear() { head = count = 0; }
    };
    Queue& queue(AlertKind kind) { return queues_[static_cast<int>(kind)]; }
    const Queue& queue(AlertKind kind) const { return queues_[static_cast<int>(kind)]; }
    static void append(Queue& queue, const brisel_message_entry& entry);
    void signalWork();

    RecentEventFilter& filter_;
    std::array<Queue, 5> queues_;
    std::mutex generalSlotMutex_;
    std::optional<brisel_message_entry> generalOnScreen_;
    std::mutex floodSlotMutex_;
    std::optional<brisel_message_entry> floodOnScreen_;
    std::mutex workMutex_;
    std::condition_variable workChanged_;
    bool work_ = false;
    bool woken_ = false;
};

}  // namespace brs::alerter
