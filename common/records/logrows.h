// The rows of the log tables: a row is the record's bytes as the log holds
// them; its text is built when the row is shown or exported, so a large log
// costs its bytes and nothing more per row. The log viewer and brsctl's
// log export build their rows here, with the same composer.
#pragma once

#include <QtCore/QByteArray>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "records/logtext.h"
#include "users/user_utils.h"

enum class BRSLogKind { firewall = 0, application = 1 };

// The records of one table: the chunks the reader handed over, never
// copied. Copies share the chunks, so an export works on a snapshot
// while the table goes on growing or is emptied.
class BRSLogRecords {
public:
    explicit BRSLogRecords(std::size_t recordSize) : recordSize_(recordSize) {}

    std::size_t recordSize() const { return recordSize_; }
    std::size_t size() const { return count_; }
    // chunk holds whole records; a trailing partial one is left out.
    void append(const QByteArray& chunk);
    void clear();
    std::span<const uint8_t> record(std::size_t row) const;
    template <typename F>
    void forEach(F f) const {
        for (const QByteArray& chunk : chunks_) {
            const auto* bytes = reinterpret_cast<const uint8_t*>(chunk.constData());
            const std::size_t n = static_cast<std::size_t>(chunk.size()) / recordSize_;
            for (std::size_t i = 0; i < n; ++i) f(std::span(bytes + i * recordSize_, recordSize_));
        }
    }

private:
    std::size_t recordSize_;
    std::vector<QByteArray> chunks_;
    std::vector<std::size_t> starts_;  // the first row of each chunk
    std::size_t count_ = 0;
};

// The size of one record of the log.
std::size_t brsLogRecordSize(BRSLogKind kind);

// What a row's text needs besides the record: the composer (localized
// words, date formats) and the user names.
struct BRSLogTextContext {
    std::shared_ptr<const brs::LogLineComposer> composer;
    std::shared_ptr<const brs::users::AccountTable> accounts;
};

brs::LogTextParts brsLogRowParts(BRSLogKind kind, std::span<const uint8_t> record,
                                 const BRSLogTextContext& context);

// The log viewer's date formats: the user's short date format and full time
// format (a 12-hour one with its day period).
brs::LogDateFormats brsLogViewerDateFormats();

// The log viewer's composer: its dates, the words through localize.
std::shared_ptr<const brs::LogLineComposer> brsLogViewerComposer(const brs::LogLocalizer& localize);

// The machine's accounts as they are now, for the user names of rows.
std::shared_ptr<const brs::users::AccountTable> brsCurrentAccounts();
