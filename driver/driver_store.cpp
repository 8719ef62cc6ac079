/*
 * Persists the filter engine's tables and runs the rule-expiry clock, each on its own thread that
 * sleeps on a condition variable. load runs first and either restores the engine from the file or
 * marks the store read-only. markDirty wakes the writer, which waits briefly, then writes the
 * engine's snapshot through a synced temporary file. ExpiryTimer asks the engine to drop the rules
 * due now, then sleeps until the next expiry, a poke or a minute has passed. Each stop sets its
 * flag under the mutex, notifies and joins, and the destructors call stop.
 */
#include "driver_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "fileio.h"
#include "hvutil.h"
#include "paths.h"
#include "syslogger.h"

namespace brs::driver {
namespace {


}  // namespace

DriverStore::DriverStore(FilterEngine& engine) : engine_(engine) {}

DriverStore::~DriverStore() { stop(); }

std::string DriverStore::filePath() { return paths::real(paths::kDriverDbDir) + "/tables.db"; }

void DriverStore::load() {
    std::string path = filePath();
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // A missing file leaves the engine as it is, and saving stays enabled.
        if (errno == ENOENT) return;  // first start: nothing kept yet
        // A file that is there but cannot be read is never overwritten.
        logMessage("BRSDriver: Could not read the table file %s: %s; changes will not be kept\n",
                   path.c_str(), hv_strerror(errno).c_str());
        // The flag is set under the mutex because the writer thread reads it in run.
        std::lock_guard lock(mutex_);
        readOnly_ = true;
        return;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (engine_.restore(bytes)) return;
    // The damaged file gets the current time in seconds appended, so copies set aside in different
    // seconds do not collide; readOnly_ stays false, so the next save writes a fresh file.
    std::string aside = path + ".damaged-" + std::to_string(std::time(nullptr));
    std::error_code ec;
    std::filesystem::rename(path, aside, ec);
    if (ec) {
        logMessage("BRSDriver: The table file %s is damaged and could not be set aside: %s; the "
                   "driver starts with empty tables and keeps no changes\n",
                   path.c_str(), ec.message().c_str());
        std::lock_guard lock(mutex_);
        readOnly_ = true;
        return;
    }
    logMessage("BRSDriver: The table file %s is damaged; it was set aside as %s and the driver "
               "starts with empty tables\n",
               path.c_str(), aside.c_str());
}

bool DriverStore::save() {
    std::string dir = paths::real(paths::kDriverDbDir);
    std::error_code ec;
    // A failure here is not checked; it shows up as the open below failing.
    std::filesystem::create_directories(dir, ec);
    std::string path = filePath();
    std::string temp = path + ".new";
    auto bytes = engine_.snapshot();
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // The data is synced before the rename, so the file that takes the old one's place already
    // holds all of it.
    bool ok = fd >= 0 && writeAll(fd, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())) && ::fsync(fd) == 0;
    // errno is saved before close, which could change it.
    int err = errno;
    if (fd >= 0) ::close(fd);
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        logMessage("BRSDriver: Could not save the tables to %s: %s\n", path.c_str(),
                   hv_strerror(err).c_str());
    }
    return ok;
}

void DriverStore::markDirty() {
    {
        std::lock_guard lock(mutex_);
        dirty_ = true;
    }
    wake_.notify_one();
}

void DriverStore::start() { thread_ = std::thread([this] { run(); }); }

void DriverStore::stop() {
    {
        std::lock_guard lock(mutex_);
        if (!thread_.joinable()) return;
        stopping_ = true;
        dirty_ = true;  // hit counts change without a table change: save them too
    }
    wake_.notify_one();
    thread_.join();
}

void DriverStore::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        // Sleeps until a change or a stop; with a stop requested and nothing dirty, the thread
        // ends, which is the path taken after the final save.
        wake_.wait(lock, [&] { return dirty_ || stopping_; });
        if (!dirty_ && stopping_) return;
        // Gather a burst of changes (a location's whole rule set) into one write.
        wake_.wait_for(lock, std::chrono::milliseconds(100), [&] { return stopping_; });
        // Cleared before saving, so a markDirty during the save sets it again and causes another
        // write.
        dirty_ = false;
        if (readOnly_) continue;
        // The lock is dropped so that markDirty and stop do not wait for the disk.
        lock.unlock();
        save();
        lock.lock();
    }
}

void ExpiryTimer::start() { thread_ = std::thread([this] { run(); }); }

void ExpiryTimer::stop() {
    {
        std::lock_guard lock(mutex_);
        if (!thread_.joinable()) return;
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void ExpiryTimer::poke() {
    {
        std::lock_guard lock(mutex_);
        poked_ = true;
    }
    wake_.notify_one();
}

void ExpiryTimer::run() {
    using Clock = std::chrono::system_clock;
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        // Cleared before expiring, so a poke during expireRules makes the wait below return at
        // once and the pass run again.
        poked_ = false;
        lock.unlock();
        auto now = static_cast<uint32_t>(Clock::to_time_t(Clock::now()));
        uint32_t next = engine_.expireRules(now);
        lock.lock();
        // Wake at the next expiry (whole seconds), or at least once a minute
        // so a changed system clock is noticed.
        auto until = Clock::now() + std::chrono::seconds(60);
        // A next of 0 leaves only the one-minute bound; a time already past makes the wait return
        // immediately.
        if (next != 0) until = std::min(until, Clock::from_time_t(static_cast<time_t>(next)));
        wake_.wait_until(lock, until, [&] { return stopping_ || poked_; });
    }
}

}  // namespace brs::driver
