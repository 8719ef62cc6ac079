// The daemon's two binary event logs: every logged event becomes one
// fixed-size big-endian record appended with a single write call. Only the
// packet loop writes; truncations come from other threads, so each file has
// its lock around its descriptor. Each log is bounded: once a record would
// take it past its limit, records are dropped (with one log line) until the
// log is emptied, so a flush that never comes cannot fill the disk.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "driver/delivery_ledger.h"
#include "records/records.h"

namespace brs::daemon {

class EventLog {
public:
    // What happens when a log cannot be opened (at start or after a
    // truncation): the message is logged, then this is called. The worker
    // exits with status -1; tests may throw instead.
    using FatalHandler = std::function<void()>;

    // The limit of each log file: about 1.6 million packet records or
    // 64 thousand application records.
    static constexpr uint64_t kMaxLogBytes = uint64_t(64) << 20;

    explicit EventLog(FatalHandler onFatal, uint64_t maxBytes = kMaxLogBytes);
    ~EventLog();
    EventLog(const EventLog&) = delete;
    EventLog& operator=(const EventLog&) = delete;

    // Opens or creates both files in append mode with mode 0644; a symbolic
    // link in a log's place is refused (fatal), never followed.
    void openLogs();
    // Appends the event's record to the application log (EVT_APP) or the
    // firewall log, unless that would take it past its limit. Never
    // allocates.
    void writeEvent(const brisel_message_entry& entry);
    // Empties a file by deleting and recreating it under its lock.
    void truncateFirewallLog();
    void truncateAppLog();

    // Runs fn while holding the firewall (or application) log's lock, so a
    // caller can read the file to its current end and truncate it in one
    // hold: fn gets the real path and a truncate function safe to call
    // under the lock.
    void withFirewallLogLocked(const std::function<void(const std::string&, const std::function<void()>&)>& fn);
    void withAppLogLocked(const std::function<void(const std::string&, const std::function<void()>&)>& fn);

    // Whether a record appended at place (a spot brisel_note_event_write was
    // told of) is in the log: the file is one of the logs and has grown
    // past the place, or it is no longer a log (emptied after the write).
    bool holdsRecordAt(const driver::LogPlace& place) const;

    // Closes both descriptors once no record is half written and no log is
    // being opened (the worker's shutdown thread).
    void closeForExit();

private:
    struct File {
        const char* systemPath;
        const char* writeError;
        const char* fullMessage;
        bool full = false;  // records are being dropped until the next truncation
        std::atomic<int> fd{-1};
        std::mutex lock;
        // The open file and its length, for the delivery ledger.
        uint64_t device = 0;
        uint64_t inode = 0;
        uint64_t size = 0;
    };
    void open(File& f);
    void truncate(File& f);
    void write(File& f, const uint8_t* data, std::size_t size);

    FatalHandler onFatal_;
    const uint64_t maxBytes_;
    File firewall_;
    File app_;
    std::array<uint8_t, packet_log_record::kSize> packetBuffer_{};
    std::array<uint8_t, app_log_record::kSize> appBuffer_{};
};

}  // namespace brs::daemon
