/*
 * Tracks one binary log by device, inode and read offset, and hands out whole fixed-size records.
 * A pass starts with beginPass, which opens the file when none is held and reopens it at offset 0
 * when the path names another file or the file is shorter than the offset; readRecords may then be
 * called any number of times; endPassTailStuck closes the pass. size_ is set only by open and
 * beginPass, so readRecords never reads past the size seen when the pass began. close and reset
 * drop the descriptor and zero the offset, so the next pass reads from the start.
 */
#include "records/logfollower.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "fileio.h"
#include "syslogger.h"

namespace brs {
namespace {

// How long a reader waits for another process's exclusive lock on a log;
// the daemon's writer takes none, so reading without it loses nothing.
constexpr std::chrono::milliseconds kLockWait(500);

}  // namespace

LogFileFollower::LogFileFollower(std::string realPath, std::size_t recordSize)
    : path_(std::move(realPath)), recordSize_(recordSize) {}

LogFileFollower::~LogFileFollower() { close(); }

void LogFileFollower::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    position_ = 0;
    size_ = 0;
    stuckSize_ = -1;
}

void LogFileFollower::reset() { close(); }

bool LogFileFollower::open() {
    // O_NOFOLLOW refuses a symbolic link as the last path component, and O_NONBLOCK keeps the open
    // from waiting on something like a FIFO; the S_ISREG check below then turns anything but a
    // regular file away.
    int fd = ::open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    // Failing to get the shared lock within kLockWait is only logged; the file is still used.
    if (!lockSharedWithin(fd, kLockWait)) {
        logMessage("BRSPrefs: %s is locked by another process, read without the lock",
                   path_.c_str());
    }
    fd_ = fd;
    // Device and inode are what beginPass compares the path's current file against.
    device_ = st.st_dev;
    inode_ = st.st_ino;
    position_ = 0;
    size_ = st.st_size;
    stuckSize_ = -1;
    return true;
}

LogFileFollower::Start LogFileFollower::beginPass() {
    if (fd_ < 0) return open() ? Start::restarted : Start::missing;
    struct stat named {};
    // A path that no longer stats (the daemon deleted it) or names another inode counts as
    // replaced; the recreated log is then read from offset 0.
    const bool replaced =
        stat(path_.c_str(), &named) != 0 || named.st_dev != device_ || named.st_ino != inode_;
    struct stat held {};
    const bool shrunk = fstat(fd_, &held) != 0 || held.st_size < position_;
    if (replaced || shrunk) {
        close();
        return open() ? Start::restarted : Start::missing;
    }
    // The file only grew or stayed the same: the pass may read up to this size.
    size_ = held.st_size;
    return Start::unchanged;
}

std::size_t LogFileFollower::readRecords(std::size_t maxRecords, QByteArray& out) {
    if (fd_ < 0 || maxRecords == 0) return 0;
    // Whole records between the offset and the size: size 130, offset 40, recordSize 40 gives 90 /
    // 40 = 2, and the last 10 bytes wait; a negative count is clamped to 0.
    const off_t available = (size_ - position_) / static_cast<off_t>(recordSize_);
    const std::size_t wanted =
        std::min<std::size_t>(maxRecords, static_cast<std::size_t>(std::max<off_t>(available, 0)));
    if (wanted == 0) return 0;
    const qsizetype start = out.size();
    out.resize(start + static_cast<qsizetype>(wanted * recordSize_));
    std::size_t got = 0;
    // pread reads at an explicit offset without moving the descriptor's own offset, and may return
    // fewer bytes than asked, hence the loop.
    while (got < wanted * recordSize_) {
        ssize_t n = pread(fd_, out.data() + start + got, wanted * recordSize_ - got,
                          position_ + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // the file got shorter meanwhile: the next pass sees it
        got += static_cast<std::size_t>(n);
    }
    // Only whole records are kept: if 50 of 80 wanted bytes arrive, one 40-byte record is kept,
    // out is trimmed to it and the offset advances by 40.
    const std::size_t whole = got / recordSize_;
    out.resize(start + static_cast<qsizetype>(whole * recordSize_));
    position_ += static_cast<off_t>(whole * recordSize_);
    return whole;
}

bool LogFileFollower::endPassTailStuck() {
    if (fd_ < 0) return false;
    struct stat held {};
    if (fstat(fd_, &held) != 0) return false;
    const off_t tail = held.st_size - position_;
    // No tail, or at least a whole record still unread: nothing partial, so the remembered size is
    // forgotten.
    if (tail <= 0 || tail >= static_cast<off_t>(recordSize_)) {
        stuckSize_ = -1;
        return false;
    }
    // Stuck only when two consecutive passes end at the same size: size 130, offset 120 gives a
    // 10-byte tail; the first pass records 130 and returns false, and a next pass still at 130
    // returns true.
    const bool stuck = stuckSize_ == held.st_size;
    stuckSize_ = held.st_size;
    return stuck;
}

}  // namespace brs
