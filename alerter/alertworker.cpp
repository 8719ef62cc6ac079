/*
 * Runs the single alert thread and the gate that pauses it. The thread loops: it waits for queued
 * work, waits while the gate is frozen, then drains one pass of the queues. stop() interrupts both
 * waits so the thread can be joined.
 */
#include "alertworker.h"

namespace brs::alerter {

void FreezeGate::freeze() {
    std::lock_guard lock(mutex_);
    frozen_ = true;
}

void FreezeGate::unfreeze() {
    {
        std::lock_guard lock(mutex_);
        frozen_ = false;
    }
    changed_.notify_all();
}

bool FreezeGate::frozen() const {
    std::lock_guard lock(mutex_);
    return frozen_;
}

void FreezeGate::waitWhileFrozen() {
    std::unique_lock lock(mutex_);
    // released_ is never cleared, so after release() this wait never blocks again.
    changed_.wait(lock, [this] { return !frozen_ || released_; });
}

void FreezeGate::release() {
    {
        std::lock_guard lock(mutex_);
        released_ = true;
    }
    changed_.notify_all();
}

AlertWorker::AlertWorker(AlertQueues& queues, FreezeGate& gate, Presenter present,
                         std::function<int64_t()> clock)
    : queues_(queues), answered_(std::move(clock)), gate_(gate), present_(std::move(present)) {}

AlertWorker::~AlertWorker() {
    stop();
}

void AlertWorker::start() {
    // Calling start() again while the thread runs does nothing.
    if (thread_.joinable()) return;
    stop_ = false;
    thread_ = std::thread([this] { run(); });
}

void AlertWorker::stop() {
    stop_ = true;
    // Both waits the thread may be in are interrupted; join still waits for any presenter call in
    // progress to return.
    queues_.wake();
    gate_.release();
    if (thread_.joinable()) thread_.join();
}

void AlertWorker::run() {
    while (!stop_) {
        // On a wake the loop goes back to test stop_ rather than running a pass.
        if (!queues_.waitForWork()) continue;  // woken to stop
        gate_.waitWhileFrozen();
        if (stop_) break;
        pass();
    }
}

void AlertWorker::pass() {
    for (AlertKind kind : kDrainOrder) {
        if (stop_) return;
        std::optional<brisel_message_entry> entry = queues_.takeOldest(kind);
        // A queued event that matches one answered recently is dropped without being shown.
        if (!entry || answered_.contains(*entry)) continue;
        queues_.setOnScreen(kind, entry);
        present_(kind, *entry);
        queues_.setOnScreen(kind, std::nullopt);
        // Called for its side effect of recording the event, so later copies are skipped by
        // contains; its result is ignored.
        answered_.isRepeat(*entry, 0);  // recorded at the time of the answer
    }
    queues_.endPass();
}

}  // namespace brs::alerter
