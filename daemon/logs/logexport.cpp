#include "logexport.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <QString>
#include <array>
#include <chrono>
#include <cstdio>
#include <vector>

#include "fileio.h"
#include "hvutil.h"
#include "paths.h"
#include "records/codes.h"
#include "syslogger.h"
#include "users/accounts.h"

namespace brs::daemon {
namespace {

constexpr const char* kFirewallArchiveName = "Firewall Log %s.txt.gz";
constexpr const char* kAppArchiveName = "Application Log %s.txt.gz";
constexpr const char* kArchiveDateFormat = "%m-%d-%y";
constexpr std::array<uint8_t, 2> kByteOrderMark{0xFE, 0xFF};
// Records are read this many at a time; a trailing partial record is left.
constexpr std::size_t kRecordsPerRead = 1024;

// The archive folders and files belong to root and group "admin".
void giveToRootAndAdmin(int fd, const std::string& realPath) {
    giveToRoot(fd, users::groupIdNamed(users::kAdminGroup), realPath);
}

void ensureDirectory(std::string_view systemPath) {
    std::string realPath = paths::real(systemPath);
    if (mkdir(realPath.c_str(), 0755) != 0 && errno != EEXIST) return;
    int fd = open(realPath.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    giveToRootAndAdmin(fd, realPath);
    fchmod(fd, 0755);
    close(fd);
}

// Deletes any file of that name, then creates it empty (root, admin, 0644).
void createEmptyArchive(const std::string& systemPath) {
    std::string realPath = paths::real(systemPath);
    unlink(realPath.c_str());
    int fd = open(realPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        logMessage("BRSDaemon: Could not create log file at path %s\n", systemPath.c_str());
        return;
    }
    giveToRootAndAdmin(fd, realPath);
    fchmod(fd, 0644);
    close(fd);
}

// How long a reader waits for another process's exclusive lock on a log.
constexpr std::chrono::seconds kLockWait(2);

// Opens a log for reading with a shared lock. The logs are readable by
// every user, so any user can hold an exclusive lock on one: after a short
// wait the log is read without the lock (the daemon's writer takes none).
int openLogShared(const std::string& realPath) {
    int fd = open(realPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0 && !lockSharedWithin(fd, kLockWait)) {
        logMessage("BRSDaemon: %s is locked by another process, read without the lock\n",
                   realPath.c_str());
    }
    return fd;
}

// One gzip archive of UTF-16 big-endian lines.
class Archive {
public:
    explicit Archive(const std::string& systemPath)
        : file_(gzopen(paths::real(systemPath).c_str(), "wb9")) {}
    ~Archive() { close(); }
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    bool isOpen() const { return file_ != nullptr; }
    void write(const uint8_t* bytes, std::size_t size) {
        if (size != 0 && gzwrite(file_, bytes, static_cast<unsigned>(size)) == 0) failed_ = true;
    }
    void writeLine(const std::string& utf8) {
        QString line = QString::fromStdString(utf8);
        buffer_.resize(static_cast<std::size_t>(line.size()) * 2);
        for (qsizetype i = 0; i < line.size(); ++i) {
            char16_t c = line.at(i).unicode();
            buffer_[2 * i] = static_cast<uint8_t>(c >> 8);
            buffer_[2 * i + 1] = static_cast<uint8_t>(c & 0xFF);
        }
        write(buffer_.data(), buffer_.size());
    }
    // False when a write or the final flush failed.
    bool close() {
        if (file_ != nullptr && gzclose(file_) != Z_OK) failed_ = true;
        file_ = nullptr;
        return !failed_;
    }

private:
    gzFile file_;
    bool failed_ = false;
    std::vector<uint8_t> buffer_;
};

void reportWriteFailure(const std::string& systemPath) {
    logMessage("BRSDaemon: Could not write log archive %s\n", systemPath.c_str());
}

// Reads whole records from fd and hands each to convert; returns how many.
template <typename Record, typename Convert>
std::size_t convertRecords(int fd, Convert convert) {
    std::vector<uint8_t> chunk(Record::kSize * kRecordsPerRead);
    std::size_t held = 0, count = 0;
    for (;;) {
        ssize_t n = read(fd, chunk.data() + held, chunk.size() - held);
        if (n <= 0) break;
        held += static_cast<std::size_t>(n);
        std::size_t whole = held / Record::kSize * Record::kSize;
        for (std::size_t at = 0; at < whole; at += Record::kSize) {
            auto record = decodeRecord<Record>(std::span(chunk.data() + at, Record::kSize));
            convert(*record);
            ++count;
        }
        std::copy(chunk.begin() + static_cast<std::ptrdiff_t>(whole),
                  chunk.begin() + static_cast<std::ptrdiff_t>(held), chunk.begin());
        held -= whole;
    }
    return count;
}

}  // namespace

LogArchivePaths LogArchivePaths::forDate(std::time_t now) {
    std::tm local{};
    localtime_r(&now, &local);
    char day[16];
    std::strftime(day, sizeof day, kArchiveDateFormat, &local);
    auto path = [&](const char* pattern) {
        char name[64];
        std::snprintf(name, sizeof name, pattern, day);
        return std::string(paths::kLogArchiveDir) + "/" + name;
    };
    return {path(kFirewallArchiveName), path(kAppArchiveName)};
}

LogExporter::LogExporter(LogLineComposer composer) : composer_(std::move(composer)) {}

bool LogExporter::exportLogs(const LogSources& sources, std::time_t now) {
    LogArchivePaths archives = LogArchivePaths::forDate(now);
    users::fullRefreshSystemUsers(nullptr, &accounts_);
    ensureDirectory(paths::kLogDir);
    ensureDirectory(paths::kLogArchiveDir);
    createEmptyArchive(archives.firewall);
    createEmptyArchive(archives.application);

    int firewallFd = openLogShared(sources.firewallLog);
    int appFd = openLogShared(sources.appLog);
    auto closeLogs = [&] {
        if (firewallFd >= 0) ::close(firewallFd);
        if (appFd >= 0) ::close(appFd);
    };
    auto failed = [&] {
        logMessage("BRSDaemon: error exporting logs\n");
        closeLogs();
        return false;
    };
    // The archives are opened only once both logs are, so a missing log
    // leaves them empty.
    if (firewallFd < 0 || appFd < 0) return failed();
    Archive firewall(archives.firewall), application(archives.application);
    if (!firewall.isOpen() || !application.isOpen()) return failed();
    firewall.write(kByteOrderMark.data(), kByteOrderMark.size());
    application.write(kByteOrderMark.data(), kByteOrderMark.size());

    std::size_t firewallRecords = convertRecords<packet_log_record>(
        firewallFd, [&](const packet_log_record& r) { firewall.writeLine(composer_.firewallLine(r)); });
    bool written = firewall.close();
    if (!written) reportWriteFailure(archives.firewall);
    if (firewallRecords == 0) unlink(paths::real(archives.firewall).c_str());
    std::size_t appRecords = convertRecords<app_log_record>(appFd, [&](const app_log_record& r) {
        application.writeLine(composer_.appLine(r, accounts_));
    });
    if (!application.close()) {
        reportWriteFailure(archives.application);
        written = false;
    }
    if (appRecords == 0) unlink(paths::real(archives.application).c_str());
    closeLogs();
    return written;
}

}  // namespace brs::daemon
