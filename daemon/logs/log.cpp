/*
 * Implements the event log's files: each File keeps its descriptor, the open file's device, inode
 * and byte length, and a flag for dropped records. openLogs must run before any write, since
 * writes go to the stored descriptor. Every write, truncation and close takes that file's lock.
 * Each truncation deletes the file and reopens a new one through open, which refreshes the
 * identity and length that the delivery ledger is checked against.
 */
#include "log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "driver/driver_client.h"
#include "hvutil.h"
#include "paths.h"
#include "records/codes.h"
#include "syslogger.h"

namespace brs::daemon {
namespace {
constexpr mode_t kLogMode = 0644;
}

EventLog::EventLog(FatalHandler onFatal, uint64_t maxBytes)
    : onFatal_(std::move(onFatal)), maxBytes_(maxBytes) {
    firewall_.systemPath = paths::kFirewallLog.data();
    firewall_.writeError = "BRSDaemon: Could not write packet log: %s\n";
    firewall_.fullMessage =
        "BRSDaemon: The packet log has reached its limit of %llu bytes; new records are dropped "
        "until it is flushed\n";
    app_.systemPath = paths::kAppLog.data();
    app_.writeError = "BRSDaemon: Could not write app log: %s\n";
    app_.fullMessage =
        "BRSDaemon: The app log has reached its limit of %llu bytes; new records are dropped "
        "until it is flushed\n";
}

EventLog::~EventLog() {
    if (firewall_.fd >= 0) close(firewall_.fd);
    if (app_.fd >= 0) close(app_.fd);
}

void EventLog::open(File& f) {
    std::string path = paths::real(f.systemPath);
    // A link planted in the log's place is never followed.
    f.fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, kLogMode);
    if (f.fd < 0) {
        logMessage("BRSDaemon: Cannot open logfile %s\n", f.systemPath);
        onFatal_();
        return;
    }
    // Reset on every open, so after a truncation records are accepted again and the limit message
    // can be logged once more.
    f.full = false;
    // The mode is set whatever the file had and whatever the creation mask.
    fchmod(f.fd, kLogMode);
    struct stat st {};
    if (fstat(f.fd, &st) == 0) {
        f.device = st.st_dev;
        f.inode = st.st_ino;
        f.size = static_cast<uint64_t>(st.st_size);
    }
}

bool EventLog::holdsRecordAt(const driver::LogPlace& place) const {
    for (const File* f : {&firewall_, &app_}) {
        // Example: a place noted at offset 100 when size was 100 holds once a 52-byte record
        // raises size to 152. A place whose device and inode match neither log counts as held, the
        // log it named having been replaced.
        if (f->device == place.device && f->inode == place.inode) return f->size > place.offset;
    }
    return true;
}

void EventLog::openLogs() {
    for (File* f : {&firewall_, &app_}) {
        std::lock_guard lock(f->lock);
        open(*f);
    }
}

void EventLog::write(File& f, const uint8_t* data, std::size_t size) {
    std::lock_guard lock(f.lock);
    // The reader's ledger learns where the record goes before it is there,
    // so a restarted reader can look for it.
    brisel_note_event_write({f.device, f.inode, f.size});
    // A record that would end past the limit is dropped whole, so the file never holds part of
    // one.
    if (f.size + size > maxBytes_) {
        if (!f.full) logMessage(f.fullMessage, static_cast<unsigned long long>(maxBytes_));
        f.full = true;
        return;
    }
    const ssize_t written = ::write(f.fd, data, size);
    // Only the bytes actually written are counted, so size keeps matching the file's length after
    // a short write.
    if (written > 0) f.size += static_cast<uint64_t>(written);
    if (written < 0) {
        char text[40];
        hv_strerror_r(errno, text, sizeof text);
        logMessage(f.writeError, text);
    }
}

void EventLog::writeEvent(const brisel_message_entry& entry) {
    if (entry.flags & EVT_APP) {
        encodeRecord(appLogRecordFrom(entry), std::span<uint8_t, app_log_record::kSize>(appBuffer_));
        write(app_, appBuffer_.data(), appBuffer_.size());
    } else {
        encodeRecord(packetLogRecordFrom(entry),
                     std::span<uint8_t, packet_log_record::kSize>(packetBuffer_));
        write(firewall_, packetBuffer_.data(), packetBuffer_.size());
    }
}

// Called with the file's lock held.
void EventLog::truncate(File& f) {
    // The file is replaced rather than shortened; open then records the new file's identity and
    // length, and a failed reopen goes to onFatal_ with fd left at -1.
    if (f.fd >= 0) close(f.fd);
    f.fd = -1;
    unlink(paths::real(f.systemPath).c_str());
    open(f);
}

void EventLog::truncateFirewallLog() {
    std::lock_guard lock(firewall_.lock);
    truncate(firewall_);
}

void EventLog::truncateAppLog() {
    std::lock_guard lock(app_.lock);
    truncate(app_);
}

void EventLog::withFirewallLogLocked(
    const std::function<void(const std::string&, const std::function<void()>&)>& fn) {
    std::lock_guard lock(firewall_.lock);
    // Calls truncate, not truncateFirewallLog: the lock is already held, and a std::mutex locked
    // twice by one thread is undefined.
    fn(paths::real(firewall_.systemPath), [this] { truncate(firewall_); });
}

void EventLog::withAppLogLocked(
    const std::function<void(const std::string&, const std::function<void()>&)>& fn) {
    std::lock_guard lock(app_.lock);
    fn(paths::real(app_.systemPath), [this] { truncate(app_); });
}

void EventLog::closeForExit() {
    for (File* f : {&app_, &firewall_}) {
        // A record being written (or a log being opened) is finished first.
        std::lock_guard lock(f->lock);
        // Leaving -1 behind keeps the destructor from closing the same descriptor again.
        if (int fd = f->fd.exchange(-1); fd >= 0) close(fd);
    }
}

}  // namespace brs::daemon
