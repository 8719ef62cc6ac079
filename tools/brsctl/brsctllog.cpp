/*
 * Reads the firewall or application log file as fixed-size records through a LogFileFollower, then
 * either prints them or hands them to the shared export writer. LogPrinter decodes one record into
 * the viewer's text line, or into a compact JSON object, using English words. brsctlShowLog makes
 * one pass over the file that keeps only the newest records asked for; when following, it repeats
 * a pass every half second to print what was appended. brsctlExportLog collects every record into
 * an export job, adds the pane's localized words and the current accounts, and leaves the writing
 * to brsWriteLogExport.
 */
#include "brsctllog.h"

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QThread>
#include <cstdio>
#include <cstring>
#include <span>

#include "brsctlerror.h"
#include "localizable.h"
#include "paths.h"
#include "records/logfollower.h"
#include "records/logrows.h"
#include "records/logtext.h"
#include "records/records.h"
#include "users/user_utils.h"

namespace {

// This many records are asked of the follower per read; a read that returns fewer marks the end of
// the file for that pass.
constexpr std::size_t kBatch = 4096;
constexpr unsigned long kFollowIntervalMs = 500;

class LogPrinter {
public:
    // The composer's word lookup returns the English text unchanged, so printed lines are not
    // translated, unlike the export.
    LogPrinter(bool appLog, bool json)
        : appLog_(appLog), json_(json),
          composer_(brsLogViewerDateFormats(), [](const char* english) { return std::string(english); }) {
        // The account table is filled only for the application log, whose lines are composed with
        // accounts_.
        if (appLog_) brs::users::getFullListOfSystemUsers(nullptr, &accounts_);
    }

    std::size_t recordSize() const {
        return brsLogRecordSize(appLog_ ? BRSLogKind::application : BRSLogKind::firewall);
    }

    // One record's line (JSON object with the record's fields when asked).
    std::string line(std::span<const uint8_t> bytes) const {
        if (appLog_) {
            auto r = brs::decodeRecord<brs::app_log_record>(bytes);
            if (!json_) return composer_.appLine(*r, accounts_);
            // The JSON form keeps the raw fields next to the composed line, which goes in "text"
            // without its surrounding whitespace.
            return jsonLine({{QStringLiteral("date"), r->date},
                             {QStringLiteral("uid"), qint64(r->uid)},
                             {QStringLiteral("flags"), qint64(r->flags)},
                             {QStringLiteral("remoteAddress"), QString::fromStdString(brs::addressText(r->remote_addr))},
                             {QStringLiteral("path"), QString::fromStdString(r->app_path.str())},
                             {QStringLiteral("text"), text(composer_.appLine(*r, accounts_))}});
        }
        auto r = brs::decodeRecord<brs::packet_log_record>(bytes);
        if (!json_) return composer_.firewallLine(*r);
        return jsonLine({{QStringLiteral("date"), r->date},
                         {QStringLiteral("flags"), qint64(r->flags)},
                         {QStringLiteral("source"), QString::fromStdString(brs::addressText(r->src_addr))},
                         {QStringLiteral("sourcePort"), r->src_port},
                         {QStringLiteral("destination"), QString::fromStdString(brs::addressText(r->dst_addr))},
                         {QStringLiteral("destinationPort"), r->dst_port},
                         {QStringLiteral("device"), QString::fromStdString(r->interface_name.str())},
                         {QStringLiteral("text"), text(composer_.firewallLine(*r))}});
    }

private:
    static QString text(const std::string& line) { return QString::fromStdString(line).trimmed(); }
    static std::string jsonLine(const QJsonObject& object) {
        return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString() + "\n";
    }

    bool appLog_;
    bool json_;
    brs::LogLineComposer composer_;
    brs::users::AccountTable accounts_;
};

std::string logPath(BRSLogKind kind) {
    return brs::paths::real(kind == BRSLogKind::application ? brs::paths::kAppLog : brs::paths::kFirewallLog);
}

BRSCtlError unreadable(const std::string& path) {
    return BRSCtlError{QStringLiteral("brsctl: cannot read %1").arg(QString::fromStdString(path))};
}

}  // namespace

int brsctlShowLog(bool appLog, std::optional<std::size_t> last, bool follow, bool json) {
    LogPrinter printer(appLog, json);
    const std::string path = logPath(appLog ? BRSLogKind::application : BRSLogKind::firewall);
    brs::LogFileFollower follower(path, printer.recordSize());
    const std::size_t size = printer.recordSize();
    // A pass reads from where the follower stands to the end of the file; keep, when given, limits
    // output to the newest keep records of that pass.
    auto pass = [&](std::optional<std::size_t> keep) {
        // A missing file makes an empty pass without error, so following a log that does not exist
        // yet just keeps waiting.
        if (follower.beginPass() == brs::LogFileFollower::Start::missing) return;
        QByteArray records;
        // Trimming inside the loop bounds memory: with keep 10 and 64-byte records, only 640 bytes
        // survive each full batch, and the loop ends on the first short read.
        while (follower.readRecords(kBatch, records) == kBatch) {
            // Only the last `keep` records are wanted: the rest is dropped as it is read.
            if (keep && static_cast<std::size_t>(records.size()) > *keep * size)
                records.remove(0, records.size() - static_cast<qsizetype>(*keep * size));
        }
        // The final short read is appended without trimming, so the surplus is skipped here: with
        // count 14 and keep 10, first is 4 and records 4 to 13 are printed.
        std::size_t count = static_cast<std::size_t>(records.size()) / size;
        std::size_t first = keep && count > *keep ? count - *keep : 0;
        for (std::size_t i = first; i < count; ++i) {
            const std::string text = printer.line(std::span(
                reinterpret_cast<const uint8_t*>(records.constData()) + i * size, size));
            std::fwrite(text.data(), 1, text.size(), stdout);
        }
        // Output is flushed after every pass so that followed lines reach a pipe promptly.
        std::fflush(stdout);
        follower.endPassTailStuck();
    };
    // This first probe only decides whether to fail: a missing log is an error without --follow,
    // while with --follow it is waited for.
    if (follower.beginPass() == brs::LogFileFollower::Start::missing && !follow) throw unreadable(path);
    follower.reset();
    // Only the first pass honours last; each following pass prints everything that was appended.
    pass(last);
    // The follow loop has no exit of its own, so return 0 is reached only when not following.
    while (follow) {
        QThread::msleep(kFollowIntervalMs);
        pass(std::nullopt);
    }
    return 0;
}

int brsctlExportLog(BRSLogKind kind, const QString& file, BRSLogExportFormat format) {
    BRSLogExportJob job;
    job.kind = kind;
    job.format = format;
    job.path = QFile::encodeName(file).toStdString();
    job.records = BRSLogRecords(brsLogRecordSize(kind));
    const std::string path = logPath(kind);
    brs::LogFileFollower follower(path, job.records.recordSize());
    // Unlike showing, exporting always needs the file to exist.
    if (follower.beginPass() == brs::LogFileFollower::Start::missing) throw unreadable(path);
    QByteArray chunk;
    // Reading goes on until a read yields nothing; clearing chunk after each append makes sure
    // each batch is added exactly once.
    while (follower.readRecords(kBatch, chunk) > 0) {
        job.records.append(chunk);
        chunk.clear();
    }
    // The words of the pane's string table, in the user's language.
    const brs::LocalizableTable words(brs::paths::kPrefPane);
    job.context = {brsLogViewerComposer([&words](const char* english) { return words.lookup(english); }),
                   brsCurrentAccounts()};
    // A nonzero result is an errno value, which is reported with its strerror text.
    if (const int error = brsWriteLogExport(job); error != 0)
        throw BRSCtlError{QStringLiteral("brsctl: could not write %1: %2")
                              .arg(file, QString::fromLocal8Bit(std::strerror(error)))};
    return 0;
}
