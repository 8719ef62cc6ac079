// The log flush schedule: never, daily, weekly or monthly the daemon
// archives (optionally) and empties both event logs. Lives on the thread
// that serves the pane's connection; its one pending flush is a timer of
// that thread's event loop.
#pragma once

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>

#include "logexport.h"

namespace brs::daemon {

class EventLog;
class SettingsFile;

// What the flusher needs from the rest of the daemon.
struct LogFlushHooks {
    std::function<std::time_t()> now;
    // True when the pane has announced that it runs.
    std::function<bool()> paneRunning;
    // Sends flushLogs to the pane; throws (HVChannelException) on failure.
    std::function<void()> sendFlushLogsToPane;
    // Builds the exporter with the current locale dictionary and table.
    std::function<LogExporter()> makeExporter;
};

class LogFlusher : public QObject {
    Q_OBJECT
public:
    LogFlusher(EventLog& log, SettingsFile& settings, LogFlushHooks hooks,
               QObject* parent = nullptr);

    // The restored settings; nothing is scheduled yet.
    void restore(uint8_t mode, std::optional<int64_t> date, bool exportOnFlush);
    // At start, once the pane's service is registered: flushes at once when
    // the date is at most 10 seconds away or past, else schedules it.
    void start();

    void setLogFlushMode(uint8_t mode);
    uint8_t getLogFlushMode() const { return mode_; }
    std::optional<int64_t> getLogFlushDate() const { return date_; }
    void setExportOnLogFlush(char exportOnFlush);
    char getExportOnLogFlush() const { return exportOnFlush_ ? 1 : 0; }
    bool flushPending() const { return timer_.isActive(); }
    std::chrono::milliseconds remainingWait() const { return timer_.remainingTimeAsDuration(); }

    // Performs a flush and schedules the next one. With export on, the
    // logs' records are kept aside until they are archived: a failed export
    // loses none of them, the next flush archives them.
    void flushLogs();
    // The timer's action: flushes when the date has come, else waits on.
    void flushIfDue();

private:
    void storeSettings();
    void scheduleForDate();
    // Archives the flushed logs waiting for it; they are deleted only once
    // the export wrote them whole.
    void archivePending();

    EventLog& log_;
    SettingsFile& settings_;
    LogFlushHooks hooks_;
    uint8_t mode_ = 0;
    std::optional<int64_t> date_;
    bool exportOnFlush_ = false;
    QTimer timer_;
};

}  // namespace brs::daemon
