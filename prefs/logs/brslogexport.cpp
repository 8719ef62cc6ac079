/*
 * Writes a log's records to a file for export, either as UTF-16 big-endian text of each row or,
 * for firewall logs in the tab-separated format, as a header followed by one line per decoded
 * record. openForExport creates and locks the file before emptying it, BlockWriter gathers output
 * into large blocks and keeps the first write error, and brsWriteLogExport ends by flushing,
 * syncing a regular file and closing it, returning 0 or an errno value.
 */
#include "brslogexport.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QtCore/QString>
#include <cerrno>
#include <ctime>

#include "fileio.h"
#include "records/codes.h"

namespace {

// Lines are gathered and written in blocks: one call per line would make a
// large export cost a system call per row.
constexpr std::size_t kBlockSize = 256 * 1024;

class BlockWriter {
public:
    // The extra reserve leaves room for the line that crosses kBlockSize before the flush, so
    // appends seldom reallocate.
    explicit BlockWriter(int fd) : fd_(fd) { buffer_.reserve(kBlockSize + 4096); }
    void add(std::string_view bytes) {
        buffer_.append(bytes);
        if (buffer_.size() >= kBlockSize) flush();
    }
    // The text as UTF-16 big-endian, without a byte-order mark of its own.
    void addUtf16(const std::string& utf8) {
        const QString text = QString::fromStdString(utf8);
        // Iterates UTF-16 code units, so a character outside the basic plane is written as its two
        // surrogates; each unit goes high byte first, e.g. A (0x0041) gives 00 41.
        for (QChar c : text) {
            const char16_t unit = c.unicode();
            buffer_.push_back(static_cast<char>(unit >> 8));
            buffer_.push_back(static_cast<char>(unit & 0xFF));
        }
        if (buffer_.size() >= kBlockSize) flush();
    }
    void flush() {
        // After the first failure nothing more is written, but the buffer is still emptied so
        // later adds do not grow it; error_ keeps the first errno.
        if (error_ == 0 && !buffer_.empty() && !brs::writeAll(fd_, buffer_)) error_ = errno;
        buffer_.clear();
    }
    int error() const { return error_; }

private:
    int fd_;
    std::string buffer_;
    int error_ = 0;
};

// Returns the descriptor, or a negated errno so a failure cannot be mistaken for one. There is no
// O_TRUNC: emptying waits until the lock is held.
int openForExport(const std::string& path) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return -errno;
    // Locked before it is emptied, so a file another program is writing is
    // not cut under it.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        close(fd);
        return -error;
    }
    struct stat st {};
    // Only a regular file is emptied; a failed fstat or another file type leaves the contents as
    // they are.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ftruncate(fd, 0) != 0) {
        const int error = errno;
        close(fd);
        return -error;
    }
    return fd;
}

}  // namespace

std::string brsTabSeparatedLine(const brs::packet_log_record& r) {
    // A record that is neither allowed nor denied yields an empty string, which adds nothing to
    // the export.
    const char* result = (r.flags & brs::EVT_ALLOWED)  ? "\tOK\t"
                         : (r.flags & brs::EVT_DENIED) ? "\tERR!\t"
                                                       : nullptr;
    if (result == nullptr) return {};
    std::time_t t = r.date;
    std::tm local{};
    localtime_r(&t, &local);
    char date[64] = {};
    // Local date and time separated by a tab, with a two-digit year.
    std::strftime(date, sizeof date, "%m/%d/%y\t%H:%M:%S", &local);
    std::string line = date;
    line += result;
    line += brs::addressText(r.src_addr);
    line += "\t" + std::to_string(r.dst_port) + "\t";
    line += (r.flags & brs::EVT_TCP) ? "TCP\n" : (r.flags & brs::EVT_UDP) ? "UDP\n" : "ICMP\n";
    return line;
}

int brsWriteLogExport(const BRSLogExportJob& job) {
    const int fd = openForExport(job.path);
    // A failed open comes back as the positive errno.
    if (fd < 0) return -fd;
    BlockWriter out(fd);
    // Application logs are always exported as text, whatever format was asked for.
    const bool text = job.kind == BRSLogKind::application || job.format == BRSLogExportFormat::text;
    if (text) {
        // The UTF-16 big-endian byte-order mark is written once, before all rows.
        out.add(std::string_view("\xFE\xFF", 2));
        job.records.forEach([&](std::span<const uint8_t> record) {
            // forEach cannot be stopped, so after a write error each remaining record is skipped.
            if (out.error() != 0) return;
            out.addUtf16(brs::plainText(brsLogRowParts(job.kind, record, job.context)) + "\n");
        });
    } else {
        out.add(kBRSTabSeparatedHeader);
        job.records.forEach([&](std::span<const uint8_t> record) {
            if (out.error() != 0) return;
            // Records that do not decode as packet records are left out.
            if (auto r = brs::decodeRecord<brs::packet_log_record>(record))
                out.add(brsTabSeparatedLine(*r));
        });
    }
    out.flush();
    int error = out.error();
    struct stat st {};
    // fsync runs only on a regular file and only if writing succeeded; an error from close is
    // reported only when no earlier one was.
    if (error == 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && fsync(fd) != 0) error = errno;
    if (close(fd) != 0 && error == 0) error = errno;
    return error;
}
