// Follows one binary log as the daemon appends to it: whole records are
// read from where the last read stopped, so nothing is read twice. The log
// is untrusted input: it may be cut short, emptied or replaced while it is
// open (the daemon truncates it by deleting and recreating it), and its
// last record may be in the middle of being written.
#pragma once

#include <sys/types.h>

#include <QtCore/QByteArray>
#include <cstddef>
#include <string>

namespace brs {

class LogFileFollower {
public:
    LogFileFollower(std::string realPath, std::size_t recordSize);
    ~LogFileFollower();
    LogFileFollower(const LogFileFollower&) = delete;
    LogFileFollower& operator=(const LogFileFollower&) = delete;

    enum class Start {
        unchanged,  // go on reading where the last pass stopped
        restarted,  // a new or shorter file: read from its start again
        missing,    // no readable log (yet); nothing to read
    };
    // Looks at the file before a pass: opens it (read-only, no links
    // followed, then a shared lock), or notices that the path now names
    // another file or that the file got shorter than what was read; either
    // starts again at offset 0.
    Start beginPass();
    // Appends up to maxRecords whole records from the read position to out;
    // returns how many. A partial record at the end is left for later.
    std::size_t readRecords(std::size_t maxRecords, QByteArray& out);
    // After a pass: true when the file ends in a partial record that was
    // already there, unchanged, at the end of the previous pass. A tail the
    // writer is still appending is read at the next pass; only a tail that
    // stays partial is damage.
    bool endPassTailStuck();
    // Lets the file go; the next pass opens the path again from the start.
    void reset();

    off_t position() const { return position_; }

private:
    bool open();
    void close();

    std::string path_;
    std::size_t recordSize_;
    int fd_ = -1;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    off_t position_ = 0;
    off_t size_ = 0;
    off_t stuckSize_ = -1;  // the file's size when a partial tail was last seen
};

}  // namespace brs
