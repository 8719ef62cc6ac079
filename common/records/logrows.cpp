/*
 * Keeps a log table as a list of shared byte chunks plus the first row number of each chunk, so a
 * row is located by binary search over the chunks without copying any bytes. Also decodes a row's
 * bytes and hands them to the composer for their text parts, and builds the composer and account
 * table the log viewer uses.
 */
#include "records/logrows.h"

#include <algorithm>

#include "platform/userlocale.h"

void BRSLogRecords::append(const QByteArray& chunk) {
    // n counts whole records: a 100-byte chunk with 40-byte records gives 2, the last 20 bytes are
    // never counted. A chunk with no whole record is not stored, so starts_ is strictly
    // increasing.
    const std::size_t n = static_cast<std::size_t>(chunk.size()) / recordSize_;
    if (n == 0) return;
    chunks_.push_back(chunk);
    starts_.push_back(count_);
    count_ += n;
}

void BRSLogRecords::clear() {
    chunks_.clear();
    starts_.clear();
    count_ = 0;
}

std::span<const uint8_t> BRSLogRecords::record(std::size_t row) const {
    if (row >= count_) return {};
    // upper_bound finds the first chunk starting after row, and the chunk before it holds row:
    // starts_ {0, 3, 5} and row 4 give chunk 1 and record 4 - 3 = 1 in it. As row < count_ and
    // starts_ begins at 0, it is never starts_.begin().
    auto it = std::upper_bound(starts_.begin(), starts_.end(), row);
    const std::size_t chunk = static_cast<std::size_t>(it - starts_.begin()) - 1;
    const auto* bytes = reinterpret_cast<const uint8_t*>(chunks_[chunk].constData());
    return std::span(bytes + (row - starts_[chunk]) * recordSize_, recordSize_);
}

std::size_t brsLogRecordSize(BRSLogKind kind) {
    return kind == BRSLogKind::firewall ? brs::packet_log_record::kSize : brs::app_log_record::kSize;
}

brs::LogTextParts brsLogRowParts(BRSLogKind kind, std::span<const uint8_t> record,
                                 const BRSLogTextContext& context) {
    // Without a composer a row has no text.
    if (!context.composer) return {};
    // Used when the context holds no accounts, so every user id is shown in decimal.
    static const brs::users::AccountTable noAccounts;
    if (kind == BRSLogKind::firewall) {
        auto r = brs::decodeRecord<brs::packet_log_record>(record);
        // A record that does not decode (not exactly the record's size) yields empty parts.
        return r ? context.composer->firewallParts(*r) : brs::LogTextParts{};
    }
    auto r = brs::decodeRecord<brs::app_log_record>(record);
    return r ? context.composer->appParts(*r, context.accounts ? *context.accounts : noAccounts)
             : brs::LogTextParts{};
}

brs::LogDateFormats brsLogViewerDateFormats() {
    const brs::UserLocaleDefaults locale = brs::userLocaleDefaults();
    return brs::LogDateFormats::from(locale.shortDateFormat, brs::withDayPeriod(locale.timeFormat));
}

std::shared_ptr<const brs::LogLineComposer> brsLogViewerComposer(const brs::LogLocalizer& localize) {
    return std::make_shared<const brs::LogLineComposer>(brsLogViewerDateFormats(), localize);
}

std::shared_ptr<const brs::users::AccountTable> brsCurrentAccounts() {
    auto accounts = std::make_shared<brs::users::AccountTable>();
    brs::users::fullRefreshSystemUsers(nullptr, accounts.get());
    return accounts;
}
