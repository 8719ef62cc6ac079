#include "records/logexportfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QtCore/QString>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>

#include "fileio.h"
#include "records/codes.h"

namespace {

// Lines are gathered and written in blocks: one call per line would make a
// large export cost a system call per row.
constexpr std::size_t kBlockSize = 256 * 1024;

class BlockWriter {
public:
    explicit BlockWriter(int fd) : fd_(fd) { buffer_.reserve(kBlockSize + 4096); }
    void add(std::string_view bytes) {
        buffer_.append(bytes);
        if (buffer_.size() >= kBlockSize) flush();
    }
    // The text as UTF-16 big-endian, without a byte-order mark of its own.
    void addUtf16(const std::string& utf8) {
        const QString text = QString::fromStdString(utf8);
        for (QChar c : text) {
            const char16_t unit = c.unicode();
            buffer_.push_back(static_cast<char>(unit >> 8));
            buffer_.push_back(static_cast<char>(unit & 0xFF));
        }
        if (buffer_.size() >= kBlockSize) flush();
    }
    void flush() {
        if (error_ == 0 && !buffer_.empty() && !brs::writeAll(fd_, buffer_)) error_ = errno;
        buffer_.clear();
    }
    int error() const { return error_; }

private:
    int fd_;
    std::string buffer_;
    int error_ = 0;
};

// Writes the job's lines to fd; 0 or the errno of the failed write.
int writeLines(int fd, const BRSLogExportJob& job) {
    BlockWriter out(fd);
    const bool text = job.kind == BRSLogKind::application || job.format == BRSLogExportFormat::text;
    if (text) {
        out.add(std::string_view("\xFE\xFF", 2));
        job.records.forEach([&](std::span<const uint8_t> record) {
            if (out.error() != 0) return;
            out.addUtf16(brs::plainText(brsLogRowParts(job.kind, record, job.context)) + "\n");
        });
    } else {
        out.add(kBRSTabSeparatedHeader);
        job.records.forEach([&](std::span<const uint8_t> record) {
            if (out.error() != 0) return;
            if (auto r = brs::decodeRecord<brs::packet_log_record>(record))
                out.add(brsTabSeparatedLine(*r));
        });
    }
    out.flush();
    return out.error();
}

// A file descriptor closed when it goes out of scope.
class OwnedFd {
public:
    explicit OwnedFd(int fd = -1) : fd_(fd) {}
    ~OwnedFd() {
        if (fd_ >= 0) close(fd_);
    }
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    int get() const { return fd_; }
    // Closes now: 0, or the errno of a close that failed.
    int closeNow() {
        const int fd = fd_;
        fd_ = -1;
        return fd >= 0 && close(fd) != 0 ? errno : 0;
    }

private:
    int fd_;
};

// A device or pipe: written where it is.
int writeInPlace(const BRSLogExportJob& job) {
    OwnedFd fd(open(job.path.c_str(), O_WRONLY | O_CLOEXEC));
    if (fd.get() < 0) return errno;
    const int error = writeLines(fd.get(), job);
    const int closed = fd.closeNow();
    return error != 0 ? error : closed;
}

// The temporary file beside target, created new (the umask applies to a
// new export as to any file the user makes); its path in temporary.
int createTemporaryBeside(const std::string& target, std::string& temporary) {
    static std::atomic<unsigned> counter{0};
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = folder + "." + name + ".export-" + std::to_string(getpid()) + "-" +
                    std::to_string(counter.fetch_add(1));
        const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

int replaceWhole(const BRSLogExportJob& job, bool exists) {
    // A link is followed: the file it names is replaced, the link stays.
    std::string target = job.path;
    if (char* resolved = exists ? realpath(job.path.c_str(), nullptr) : nullptr) {
        target = resolved;
        std::free(resolved);
    }
    OwnedFd lock(exists ? open(target.c_str(), O_RDONLY | O_CLOEXEC) : -1);
    struct stat old {};
    if (exists) {
        if (lock.get() < 0) return errno;
        if (flock(lock.get(), LOCK_EX | LOCK_NB) != 0 || fstat(lock.get(), &old) != 0) return errno;
    }
    std::string temporary;
    OwnedFd fd(createTemporaryBeside(target, temporary));
    if (fd.get() < 0) return errno;
    int error = 0;
    if (exists) {
        if (getuid() == 0) (void)fchown(fd.get(), old.st_uid, old.st_gid);
        if (fchmod(fd.get(), old.st_mode & 07777) != 0) error = errno;
    }
    if (error == 0) error = writeLines(fd.get(), job);
    if (error == 0 && fsync(fd.get()) != 0) error = errno;
    if (const int closed = fd.closeNow(); error == 0) error = closed;
    if (error == 0 && rename(temporary.c_str(), target.c_str()) != 0) error = errno;
    if (error != 0) unlink(temporary.c_str());
    return error;
}

}  // namespace

std::string brsTabSeparatedLine(const brs::packet_log_record& r) {
    const char* result = (r.flags & brs::EVT_ALLOWED)  ? "\tOK\t"
                         : (r.flags & brs::EVT_DENIED) ? "\tERR!\t"
                                                       : nullptr;
    if (result == nullptr) return {};
    std::time_t t = r.date;
    std::tm local{};
    localtime_r(&t, &local);
    char date[64] = {};
    std::strftime(date, sizeof date, "%m/%d/%y\t%H:%M:%S", &local);
    std::string line = date;
    line += result;
    line += brs::addressText(r.src_addr);
    line += "\t" + std::to_string(r.dst_port) + "\t";
    line += (r.flags & brs::EVT_TCP) ? "TCP\n" : (r.flags & brs::EVT_UDP) ? "UDP\n" : "ICMP\n";
    return line;
}

int brsWriteLogExport(const BRSLogExportJob& job) {
    struct stat st {};
    if (stat(job.path.c_str(), &st) != 0) {
        if (errno != ENOENT) return errno;
        return replaceWhole(job, false);
    }
    return S_ISREG(st.st_mode) ? replaceWhole(job, true) : writeInPlace(job);
}
