/*
 * Runs a background thread that makes one pass over both logs each interval or on wakeUp, and
 * hands each batch of records to this object's thread as a queued call that emits the signals. A
 * log's mutex is held for a whole readLog pass, so holdLog and stop raise breakRead to end the
 * pass between batches. Under that lock, restartLocked only marks the follower for a reset that
 * the next pass performs, and bumps the generation the batches carry. A pass stuck on a partial
 * record sets damaged_, and passes pause until resume.
 */
#include "brslogreader.h"

#include <QtCore/QMetaObject>
#include <QtCore/QPointer>

#include "records/logfollower.h"
#include "records/records.h"

namespace {
// Batch sizes in records run 17, 34, 68 and so on, doubling each time; after 34816 the next
// doubling would give 69632, so it is capped at 65536.
constexpr std::size_t kFirstBatch = 17;
constexpr std::size_t kLargestBatch = 65536;
}  // namespace

class LogFollowers {
public:
    // followers_ is indexed by the BRSLogKind value cast to int, so each follower must sit at the
    // index of the kind whose record size it is given.
    LogFollowers(const std::string& firewall, const std::string& app)
        : followers_{brs::LogFileFollower(firewall, brs::packet_log_record::kSize),
                     brs::LogFileFollower(app, brs::app_log_record::kSize)} {}
    brs::LogFileFollower& operator[](BRSLogKind which) {
        return followers_[static_cast<int>(which)];
    }

private:
    std::array<brs::LogFileFollower, 2> followers_;
};

BRSLogReader::BRSLogReader(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)) {}

BRSLogReader::~BRSLogReader() { stop(); }

void BRSLogReader::start() {
    if (thread_.joinable()) return;
    stopping_ = false;
    thread_ = std::thread([this] { run(); });
}

void BRSLogReader::stop() {
    if (!thread_.joinable()) return;
    stopping_ = true;
    for (auto& l : logs_) l.breakRead = true;
    wakeUp();
    thread_.join();
    for (auto& l : logs_) l.breakRead = false;
}

void BRSLogReader::wakeUp() {
    std::lock_guard lock(wait_);
    woken_ = true;
    wake_.notify_all();
}

std::unique_lock<std::mutex> BRSLogReader::holdLog(BRSLogKind which) {
    Log& l = log(which);
    // Raised before locking because readLog holds the mutex for its whole pass and tests breakRead
    // between batches, so the reader gives the mutex up after its current batch; it is lowered
    // once the lock is held, so the next pass reads normally.
    l.breakRead = true;
    std::unique_lock lock(l.mutex);
    l.breakRead = false;
    return lock;
}

quint64 BRSLogReader::restartLocked(BRSLogKind which) {
    Log& l = log(which);
    l.restart = true;
    return ++l.generation;
}

quint64 BRSLogReader::generation(BRSLogKind which) {
    std::lock_guard lock(log(which).mutex);
    return log(which).generation;
}

void BRSLogReader::resume() {
    damaged_ = false;
    wakeUp();
}

void BRSLogReader::post(std::function<void()> f) {
    QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection);
}

// One pass over one log; false when it ends in a partial record that did
// not grow since the last pass.
bool BRSLogReader::readLog(BRSLogKind which, LogFollowers& followers) {
    Log& l = log(which);
    brs::LogFileFollower& follower = followers[which];
    std::lock_guard lock(l.mutex);
    if (l.restart) {
        follower.reset();
        l.restart = false;
        l.opened = false;
    }
    const auto start = follower.beginPass();
    if (start == brs::LogFileFollower::Start::missing) {
        l.opened = false;
        return true;
    }
    if (start == brs::LogFileFollower::Start::restarted) {
        // Another file, or a shorter one, than the rows were read from.
        if (l.opened) {
            // Only a log that was open before starts a new generation here, and its empty chunk
            // tells the table to drop the rows it had.
            const quint64 generation = ++l.generation;
            const int index = static_cast<int>(which);
            post([this, index, generation] { emit recordsRead(index, generation, {}); });
        }
        l.opened = true;
    }
    const quint64 generation = l.generation;
    std::size_t batch = kFirstBatch;
    while (!l.breakRead && !stopping_ && !options_.frozen()) {
        QByteArray chunk;
        if (follower.readRecords(batch, chunk) == 0) break;
        const int index = static_cast<int>(which);
        post([this, index, generation, chunk] {
            emit recordsRead(index, generation, chunk);
            emit tablesUpdated(0);
        });
        batch = std::min(batch * 2, kLargestBatch);
    }
    // An interrupted pass counts as sound, so a clear, a stop or a freeze never reports damage.
    if (l.breakRead || stopping_ || options_.frozen()) return true;
    return !follower.endPassTailStuck();
}

void BRSLogReader::run() {
    LogFollowers followers(options_.firewallLog, options_.appLog);
    while (!stopping_) {
        if (!damaged_ && !options_.frozen()) {
            post([this] { emit readStatus(1); });
            bool sound = readLog(BRSLogKind::firewall, followers);
            // The application call comes first in this expression, so it is read even when the
            // firewall pass failed.
            sound = readLog(BRSLogKind::application, followers) && sound;
            post([this] {
                emit readStatus(0);
                emit tablesUpdated(1);
            });
            if (!sound) {
                damaged_ = true;
                post([this] { emit logDamaged(); });
            }
        }
        std::unique_lock lock(wait_);
        // Returns at the interval, on wakeUp or on stop; woken_ is cleared, so a wake-up during a
        // pass makes only the next pause end at once.
        wake_.wait_for(lock, options_.interval, [this] { return woken_ || stopping_.load(); });
        woken_ = false;
    }
}
