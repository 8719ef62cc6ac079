// Flood and port-scan detection. While detection is on, the packet loop
// hands every flood-information entry to processInfoPacket, which queues it
// for the watcher thread; the watcher compares each packet with the same
// source's packets of the last 20 seconds on the same interface and sends
// the whole entry of a packet that completes a SYN flood, a ping flood or a
// port scan to the alert application's flood service.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "floodhistory.h"
#include "floodqueues.h"
#include "records/records.h"
#include "settingskeys.h"

namespace brs::daemon {

class DriverControl;
class SettingsFile;

// Switches the driver's flood-information entries (selector 15) on and off.
class FloodInfoSwitch {
public:
    virtual ~FloodInfoSwitch() = default;
    virtual void setFloodInfo(bool on) = 0;
};

// The switch in the driver, through the set-policy call.
class DriverFloodInfoSwitch : public FloodInfoSwitch {
public:
    explicit DriverFloodInfoSwitch(DriverControl& driver) : driver_(driver) {}
    void setFloodInfo(bool on) override;

private:
    DriverControl& driver_;
};

// Where alerts go: the alert application's flood service.
class FloodAlertSink {
public:
    virtual ~FloodAlertSink() = default;
    // Keeps a connection to the flood service, making one when an alert
    // application is running; false when there is none.
    virtual bool ensureConnection() = 0;
    // One-way sends of the packet's whole entry; failures are logged.
    virtual void sendFloodAlert(const brisel_message_entry& entry) = 0;
    virtual void sendScanAlert(const brisel_message_entry& entry) = 0;
    // Invalidates and forgets the kept connection.
    virtual void dropConnection() = 0;
};

// The watcher's wake-up signal: 1 while packets may be queued or a stop is
// asked for, 0 once the watcher found the queue empty.
class FloodWakeSignal {
public:
    void set(bool pending);
    // Waits until the signal is 1 or stop() is true.
    void waitForWork(const std::function<bool()>& stop);
    // Waits until the signal is 0 (the watcher drained the queue).
    bool waitUntilClear(std::chrono::milliseconds timeout);

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool pending_ = false;
};

class FloodDetector {
public:
    // Seconds since 1970.
    using Clock = std::function<int64_t()>;
    static int64_t systemClock();

    // vector: whether the watcher runs its vector variant (decided once at
    // start). settings may be null (nothing is stored then).
    FloodDetector(FloodInfoSwitch& infoSwitch, FloodAlertSink& alerts, SettingsFile* settings,
                  bool vector, Clock clock = systemClock);
    // Stops a running watcher (the driver's entries are switched off).
    ~FloodDetector();
    FloodDetector(const FloodDetector&) = delete;
    FloodDetector& operator=(const FloodDetector&) = delete;

    // The restored settings: a watcher starts at once when detection is on.
    void restoreSettings(bool floodEnabled, uint16_t scanThreshold);

    // Queues a flood-information entry; nothing happens while detection is
    // off or for a null entry.
    void processInfoPacket(const brisel_message_entry* entry);

    // The pane's switch and sensitivity; both are stored in the settings.
    void setFloodCheckStatus(char on);
    char getFloodStatus() const { return floodEnabled_.load() ? 1 : 0; }
    void setNewFloodThreshold(uint16_t threshold);
    uint16_t getThresholdValue() const { return scanThreshold_.load(); }

    bool usesVector() const { return vector_; }
    // Waits until the watcher has taken every queued packet through its
    // check (tests and benchmarks); false on time-out.
    bool waitUntilIdle(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Waits until a stopped watcher thread has ended.
    void joinStoppedWatcher();

private:
    void startWatcher();
    void watchForFloodsScalar();
    void watchForFloodsVector();
    template <typename Check, typename Record>
    void runWatcher(Check check, Record record);

    FloodInfoSwitch& infoSwitch_;
    FloodAlertSink& alerts_;
    SettingsFile* settings_;
    const bool vector_;
    Clock clock_;

    std::atomic<bool> floodEnabled_{false};
    std::atomic<uint16_t> scanThreshold_{settings::kDefaultScanThreshold};

    std::mutex detctionArrayLock_;
    PacketQueue detctionArray_;
    FloodWakeSignal floodThreadLock_;

    std::mutex controlLock_;  // one switch-over at a time
    std::thread watcher_;
    // Where the vector watcher's searches begin; kept across watchers.
    uint32_t vectorStartGroup_ = 0;
};

}  // namespace brs::daemon
