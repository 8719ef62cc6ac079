#include "logflush.h"

#include <algorithm>
#include <cstdio>
#include <exception>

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
// The suffix of a log moved aside to be archived.
constexpr const char* kMovedAsideSuffix = ".flush";

// Moves the log aside and starts an empty one, both under the writer's lock,
// so every record is either in the moved file or in the new log.
std::string moveAside(void (EventLog::*withLocked)(
                          const std::function<void(const std::string&, const std::function<void()>&)>&),
                      EventLog& log) {
    std::string moved;
    (log.*withLocked)([&](const std::string& realPath, const std::function<void()>& truncate) {
        moved = realPath + kMovedAsideSuffix;
        if (std::rename(realPath.c_str(), moved.c_str()) != 0) moved.clear();
        truncate();
    });
    return moved;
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
    if (hooks_.paneRunning && hooks_.paneRunning()) {
        // The pane empties the logs itself (and resets its viewer).
        if (exportOnFlush_)
            hooks_.makeExporter().exportLogs(
                {paths::real(paths::kFirewallLog), paths::real(paths::kAppLog)}, hooks_.now());
        try {
            hooks_.sendFlushLogsToPane();
        } catch (const std::exception&) {
            // The pane could not be reached: the logs stay until next time.
        }
    } else {
        exportAndTruncate();
    }
    scheduleForDate();
}

void LogFlusher::exportAndTruncate() {
    if (!exportOnFlush_) {
        log_.truncateFirewallLog();
        log_.truncateAppLog();
        return;
    }
    LogSources moved{moveAside(&EventLog::withFirewallLogLocked, log_),
                     moveAside(&EventLog::withAppLogLocked, log_)};
    hooks_.makeExporter().exportLogs(moved, hooks_.now());
    if (!moved.firewallLog.empty()) std::remove(moved.firewallLog.c_str());
    if (!moved.appLog.empty()) std::remove(moved.appLog.c_str());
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
