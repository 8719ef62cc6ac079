// Keeps the driver's tables and policies across restarts in
// <root>/var/lib/briselx/driver/tables.db. Changes are written by a background
// thread shortly after they happen (and at shutdown), each time to a
// temporary file that then replaces the old one, so a crash never leaves a
// half-written file. A damaged file is reported and set aside, and the
// driver starts empty.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "filter_engine.h"

namespace brs::driver {

class DriverStore {
public:
    explicit DriverStore(FilterEngine& engine);
    ~DriverStore();

    void load();
    void markDirty();
    void start();
    // Writes pending changes and ends the writer thread.
    void stop();

    static std::string filePath();

private:
    void run();
    bool save();

    FilterEngine& engine_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool dirty_ = false;
    bool stopping_ = false;
    bool readOnly_ = false;
    std::thread thread_;
};

// Removes expired rules when their time comes.
class ExpiryTimer {
public:
    explicit ExpiryTimer(FilterEngine& engine) : engine_(engine) {}
    ~ExpiryTimer() { stop(); }
    void start();
    void stop();
    // A table changed: the next expiry may be earlier now.
    void poke();

private:
    void run();
    FilterEngine& engine_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool poked_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace brs::driver
