#include "logflush.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <vector>

#include "fileio.h"
#include "hvutil.h"
#include "log.h"
#include "paths.h"
#include "plistfile.h"
#include "settings.h"
#include "settingskeys.h"
#include "syslogger.h"

namespace brs::daemon {
namespace {

// A flush due this close to start runs at once.
constexpr int64_t kFlushAtOnceSeconds = 10;
// The longest single wait: QTimer counts milliseconds in an int (24.8
// days), shorter than a month, so longer waits are taken a day at a time.
constexpr int64_t kLongestWaitSeconds = 24 * 60 * 60;
// A flushed log waiting to be archived: the log's path with this suffix.
// It is kept until an export has written it whole, so no record is lost to
// a failed export (a log missing, an archive that cannot be written, a full
// disk); the next flush archives it with whatever came since.
std::string pendingPath(const std::string& realLog) {
    return realLog + std::string(paths::kPendingLogSuffix);
}

bool exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// Appends the whole records of from to the pending file to (created 0644
// when missing). A partial record at the end of either is left out, so the
// records of the pending file stay aligned. False (logged) when not every
// record got there; the pending file then has its old length again.
bool appendWholeRecords(const std::string& from, const std::string& to, std::size_t recordSize) {
    int in = open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    int out = open(to.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    struct stat inStat {}, outStat {};
    bool ok = in >= 0 && out >= 0 && fstat(in, &inStat) == 0 && fstat(out, &outStat) == 0;
    const off_t kept = ok ? outStat.st_size / off_t(recordSize) * off_t(recordSize) : 0;
    off_t left = ok ? inStat.st_size / off_t(recordSize) * off_t(recordSize) : 0;
    ok = ok && ftruncate(out, kept) == 0 && lseek(out, kept, SEEK_SET) == kept;
    std::vector<char> buffer(64 * 1024);
    while (ok && left > 0) {
        ssize_t n = read(in, buffer.data(), std::min<std::size_t>(buffer.size(), std::size_t(left)));
        ok = n > 0 && writeAll(out, std::string_view(buffer.data(), std::size_t(n)));
        left -= n;
    }
    if (!ok) {
        logMessage("BRSDaemon: Could not keep %s for archiving: %s\n", from.c_str(),
                   hv_strerror(errno).c_str());
        if (out >= 0) (void)!ftruncate(out, kept);
    }
    if (in >= 0) close(in);
    if (out >= 0) close(out);
    return ok;
}

// Takes the log's records into its pending file under the writer's lock, so
// every record is either there or still in the log; empties the log when
// truncate is set (and every record got there; the truncation also
// recreates a log deleted behind the daemon's back). A log with no pending
// file is simply renamed.
bool takeForArchive(void (EventLog::*withLocked)(
                        const std::function<void(const std::string&, const std::function<void()>&)>&),
                    EventLog& log, std::size_t recordSize, bool truncate) {
    bool taken = false;
    (log.*withLocked)([&](const std::string& realPath, const std::function<void()>& truncateLog) {
        const std::string pending = pendingPath(realPath);
        if (!exists(realPath)) {
            taken = true;  // deleted behind the daemon's back: nothing to keep
        } else if (truncate && !exists(pending) &&
                   std::rename(realPath.c_str(), pending.c_str()) == 0) {
            taken = true;
        } else {
            taken = appendWholeRecords(realPath, pending, recordSize);
        }
        if (taken && truncate) truncateLog();
    });
    return taken;
}

}  // namespace

LogFlusher::LogFlusher(EventLog& log, SettingsFile& settings, LogFlushHooks hooks, QObject* parent)
    : QObject(parent), log_(log), settings_(settings), hooks_(std::move(hooks)), timer_(this) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::VeryCoarseTimer);
    connect(&timer_, &QTimer::timeout, this, &LogFlusher::flushIfDue);
}

void LogFlusher::restore(uint8_t mode, std::optional<int64_t> date, bool exportOnFlush) {
    mode_ = mode;
    date_ = mode == 0 ? std::nullopt : date;
    exportOnFlush_ = exportOnFlush;
}

void LogFlusher::start() {
    if (mode_ == 0 || !date_) return;
    if (*date_ - hooks_.now() <= kFlushAtOnceSeconds)
        flushLogs();
    else
        scheduleForDate();
}

void LogFlusher::setLogFlushMode(uint8_t mode) {
    mode_ = mode;
    date_.reset();
    if (mode != 0) date_ = nextLogFlushDate(mode, hooks_.now());
    storeSettings();
    timer_.stop();
    if (mode != 0) scheduleForDate();
}

void LogFlusher::setExportOnLogFlush(char exportOnFlush) {
    exportOnFlush_ = exportOnFlush != 0;
    storeSettings();
}

void LogFlusher::flushLogs() {
    date_ = nextLogFlushDate(mode_, hooks_.now());
    storeSettings();
    // With the pane running the pane empties the logs itself (and resets
    // its viewer); the records to archive are copied first.
    const bool paneEmpties = hooks_.paneRunning && hooks_.paneRunning();
    bool taken = true;
    if (exportOnFlush_) {
        taken = takeForArchive(&EventLog::withFirewallLogLocked, log_, packet_log_record::kSize,
                               !paneEmpties);
        taken = takeForArchive(&EventLog::withAppLogLocked, log_, app_log_record::kSize,
                               !paneEmpties) && taken;
    } else if (!paneEmpties) {
        log_.truncateFirewallLog();
        log_.truncateAppLog();
    }
    archivePending();
    if (paneEmpties && taken) {
        try {
            hooks_.sendFlushLogsToPane();
        } catch (const std::exception&) {
            // The pane could not be reached: the logs stay until next time.
        }
    }
    scheduleForDate();
}

void LogFlusher::archivePending() {
    LogSources pending{pendingPath(paths::real(paths::kFirewallLog)),
                       pendingPath(paths::real(paths::kAppLog))};
    if (!exists(pending.firewallLog) && !exists(pending.appLog)) return;
    // The exporter reads both; a log with nothing pending gives nothing.
    for (const std::string* path : {&pending.firewallLog, &pending.appLog}) {
        int fd = open(path->c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0) close(fd);
    }
    if (!hooks_.makeExporter().exportLogs(pending, hooks_.now())) {
        logMessage("BRSDaemon: The flushed logs are kept to be archived at the next flush\n");
        return;
    }
    std::remove(pending.firewallLog.c_str());
    std::remove(pending.appLog.c_str());
}

void LogFlusher::flushIfDue() {
    if (mode_ == 0 || !date_) return;
    if (*date_ > hooks_.now())
        scheduleForDate();
    else
        flushLogs();
}

void LogFlusher::scheduleForDate() {
    timer_.stop();
    if (mode_ == 0 || !date_) return;
    int64_t seconds = std::clamp<int64_t>(*date_ - hooks_.now(), 0, kLongestWaitSeconds);
    timer_.start(std::chrono::seconds(seconds));
}

void LogFlusher::storeSettings() {
    settings_.save([this](plist_t d) {
        plistfile::setInteger(d, settings::kLogFlushMode, mode_);
        plistfile::setBoolean(d, settings::kLogExportOnFlush, exportOnFlush_);
        if (date_)
            plistfile::setDate(d, settings::kLogFlushDate, *date_);
        else
            plistfile::removeKey(d, settings::kLogFlushDate);
    });
}

}  // namespace brs::daemon
