// The log reader: a thread that reads both binary logs from their start,
// keeps them open and picks up new records every 2 seconds, handing the
// records to the main thread in batches (17 records first, so the first
// rows show at once, then batches twice as large up to 65536 records).
// It talks to the main thread only by posting, so it never waits for the
// interface.
//
// Each log has a generation: a clear on the main thread starts a new one,
// and so does the reader when it finds the log replaced or shorter than
// what it read (the daemon deletes and recreates a log to empty it).
// Batches carry the generation they were read under; the table drops a
// batch of an older generation and starts afresh on a newer one, so rows
// read before a clear never reappear after it and no row shows twice.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "brslogmodel.h"

class BRSLogReader : public QObject {
    Q_OBJECT
public:
    struct Options {
        std::string firewallLog;  // real paths
        std::string appLog;
        std::chrono::milliseconds interval{2000};
        // Whether the reader must leave the logs alone now (the login
        // session is switched away).
        std::function<bool()> frozen = [] { return false; };
    };
    explicit BRSLogReader(Options options, QObject* parent = nullptr);
    ~BRSLogReader() override;

    void start();
    void stop();
    // Reads at once instead of at the end of the pause.
    void wakeUp();

    // A clear: the reader leaves its read loop of that log and waits while
    // the caller holds the returned lock (the daemon empties the log then).
    std::unique_lock<std::mutex> holdLog(BRSLogKind log);
    // With the lock held: the log starts again from its path, in a new
    // generation, which is returned.
    quint64 restartLocked(BRSLogKind log);
    quint64 generation(BRSLogKind log);
    // After a damaged log was reported the reader rests until this.
    void resume();

signals:
    // Main thread. An empty chunk of a newer generation means: the log
    // restarted, drop the rows.
    void recordsRead(int log, quint64 generation, const QByteArray& records);
    // 1 when a pass begins, 0 when it ends.
    void readStatus(uchar status);
    // After each batch (flag 0) and at the end of each pass (flag 1).
    void tablesUpdated(uchar flag);
    // A log ends in a partial record that stayed partial.
    void logDamaged();

private:
    struct Log {
        std::mutex mutex;
        std::atomic<bool> breakRead{false};
        bool restart = false;
        bool opened = false;
        quint64 generation = 0;
    };
    void run();
    bool readLog(BRSLogKind which, class LogFollowers& followers);
    void post(std::function<void()> f);
    Log& log(BRSLogKind which) { return logs_[static_cast<int>(which)]; }

    Options options_;
    std::array<Log, 2> logs_;
    std::thread thread_;
    std::mutex wait_;
    std::condition_variable wake_;
    bool woken_ = false;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> damaged_{false};
};
