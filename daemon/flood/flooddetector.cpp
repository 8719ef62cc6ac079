#include "flooddetector.h"

#include <ctime>
#include <optional>

#include "drivercontrol.h"
#include "floodvector.h"
#include "records/codes.h"
#include "settings.h"
#include "settingskeys.h"

namespace brs::daemon {

void DriverFloodInfoSwitch::setFloodInfo(bool on) { driver_.setPolicy(SEL_FLOOD_INFO, on ? 1 : 0); }

// ---- FloodWakeSignal ----

void FloodWakeSignal::set(bool pending) {
    {
        std::lock_guard lock(mutex_);
        pending_ = pending;
    }
    changed_.notify_all();
}

void FloodWakeSignal::waitForWork(const std::function<bool()>& stop) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return pending_ || stop(); });
}

bool FloodWakeSignal::waitUntilClear(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return !pending_; });
}

// ---- FloodDetector ----

int64_t FloodDetector::systemClock() { return static_cast<int64_t>(std::time(nullptr)); }

FloodDetector::FloodDetector(FloodInfoSwitch& infoSwitch, FloodAlertSink& alerts,
                             SettingsFile* settings, bool vector, Clock clock)
    : infoSwitch_(infoSwitch),
      alerts_(alerts),
      settings_(settings),
      vector_(vector),
      clock_(std::move(clock)) {}

FloodDetector::~FloodDetector() {
    std::lock_guard control(controlLock_);
    if (floodEnabled_.exchange(false)) floodThreadLock_.set(true);
    if (watcher_.joinable()) watcher_.join();
}

void FloodDetector::restoreSettings(bool floodEnabled, uint16_t scanThreshold) {
    scanThreshold_ = scanThreshold;
    if (floodEnabled) {
        std::lock_guard control(controlLock_);
        if (!floodEnabled_) startWatcher();
    }
}

// Called with controlLock_ held while detection is off. The previous
// watcher has been told to stop; it is waited for, so two watchers never
// share the queue. Detection is on before the new watcher looks at it.
void FloodDetector::startWatcher() {
    if (watcher_.joinable()) watcher_.join();
    floodEnabled_ = true;
    watcher_ = std::thread([this] {
        if (vector_)
            watchForFloodsVector();
        else
            watchForFloodsScalar();
    });
}

void FloodDetector::joinStoppedWatcher() {
    std::lock_guard control(controlLock_);
    if (!floodEnabled_ && watcher_.joinable()) watcher_.join();
}

void FloodDetector::processInfoPacket(const brisel_message_entry* entry) {
    if (!floodEnabled_ || entry == nullptr) return;
    const brisel_flood_packet flood = floodRecordFrom(*entry);
    std::optional<flood_vector_record> vector;
    if (vector_) vector = vectorRecordFrom(flood, static_cast<uint32_t>(clock_()));
    {
        std::lock_guard lock(detctionArrayLock_);
        // Looked at again under the lock: once a stopping watcher has emptied
        // the queue, nothing may be left behind for the next one.
        if (!floodEnabled_) return;
        detctionArray_.addItemWithRealData(*entry, flood, vector ? &*vector : nullptr);
    }
    floodThreadLock_.set(true);
}

void FloodDetector::setFloodCheckStatus(char on) {
    {
        std::lock_guard control(controlLock_);
        if (on != 0) {
            if (!floodEnabled_) startWatcher();
        } else if (floodEnabled_.exchange(false)) {
            floodThreadLock_.set(true);
        }
    }
    if (settings_ != nullptr) {
        const int64_t stored = on != 0 ? 1 : 0;
        settings_->save([stored](plist_t d) {
            plistfile::setInteger(d, settings::kFloodDetection, stored);
        });
    }
}

void FloodDetector::setNewFloodThreshold(uint16_t threshold) {
    scanThreshold_ = threshold;
    if (settings_ != nullptr) {
        settings_->save([threshold](plist_t d) {
            plistfile::setInteger(d, settings::kScanThreshold, threshold);
        });
    }
}

bool FloodDetector::waitUntilIdle(std::chrono::milliseconds timeout) {
    return floodThreadLock_.waitUntilClear(timeout);
}

void FloodDetector::watchForFloodsScalar() {
    ScalarFloodHistory history;
    runWatcher([&](packet_queue_item& item, uint16_t scan,
                   uint32_t flood) { return history.check(item.flood, scan, flood, clock_()); },
               [&](packet_queue_item& item) {
                   item.flood.date = static_cast<int32_t>(clock_());
                   history.addItem(item.flood);
               });
}

void FloodDetector::watchForFloodsVector() {
    VectorFloodHistory history(vectorStartGroup_);
    runWatcher(
        [&](packet_queue_item& item, uint16_t scan, uint32_t flood) {
            return history.check(*item.vector, scan, flood, static_cast<uint32_t>(clock_()));
        },
        [](packet_queue_item&) {});  // the check itself keeps a packet without a hit
}

// The watcher's cycle, shared by both variants. The queue lock is held only
// around queue operations, never while checking or sending.
template <typename Check, typename Record>
void FloodDetector::runWatcher(Check check, Record record) {
    infoSwitch_.setFloodInfo(true);
    for (;;) {
        floodThreadLock_.waitForWork([this] { return !floodEnabled_; });
        const uint16_t scanThreshold = scanThreshold_;
        const uint32_t floodThreshold = floodThresholdFor(scanThreshold);
        if (!floodEnabled_) break;

        std::unique_ptr<packet_queue_item> item;
        {
            std::lock_guard lock(detctionArrayLock_);
            // Cleared under the queue lock, so a packet queued just after
            // the queue was found empty sets the signal again afterwards.
            item = detctionArray_.popHead();
            if (!item) {
                floodThreadLock_.set(false);
                continue;
            }
        }
        const FloodCounts counts = check(*item, scanThreshold, floodThreshold);
        if (alerts_.ensureConnection() && floodEnabled_) {
            if (counts.flood >= floodThreshold) {
                alerts_.sendFloodAlert(item->entry);
            } else if (counts.scan >= scanThreshold) {
                alerts_.sendScanAlert(item->entry);
            }
        }
        record(*item);
        std::lock_guard lock(detctionArrayLock_);
        detctionArray_.recycItem(std::move(item));
    }
    floodThreadLock_.set(false);
    infoSwitch_.setFloodInfo(false);
    {
        std::lock_guard lock(detctionArrayLock_);
        detctionArray_.emptyQueue();
    }
    alerts_.dropConnection();
}

}  // namespace brs::daemon
