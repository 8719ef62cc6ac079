// The worker: waits for queued events and has them shown one at a time. In
// each pass it takes at most one event of each queue, in the order ask,
// scan, flood, notice, application, skips one like an alert answered in the
// last 8 seconds (a repeat that waited in a queue while that alert was up),
// marks it as on screen and hands it to the presenter, which returns once
// the alert has been answered. While the user's session is switched away
// the worker waits at the start of its next pass.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "alertqueues.h"

namespace brs::alerter {

// Holds the worker while the user's session is away.
class FreezeGate {
public:
    void freeze();
    void unfreeze();
    bool frozen() const;
    // Returns when not frozen, or when release() was called.
    void waitWhileFrozen();
    void release();

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool frozen_ = false;
    bool released_ = false;
};

class AlertWorker {
public:
    using Presenter = std::function<void(AlertKind, const brisel_message_entry&)>;

    AlertWorker(AlertQueues& queues, FreezeGate& gate, Presenter present,
                std::function<int64_t()> clock = monotonicSeconds);
    ~AlertWorker();

    void start();
    // Ends the thread after the alert in hand (if any) was answered.
    void stop();
    bool stopping() const { return stop_; }

private:
    void run();
    void pass();

    AlertQueues& queues_;
    RecentEventFilter answered_;  // the alerts answered, by the time of the answer
    FreezeGate& gate_;
    Presenter present_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace brs::alerter
