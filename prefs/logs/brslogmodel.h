// The log tables' rows. A row is the record's bytes as the log holds them;
// its text and colours are built when the row is shown or exported, so a
// large log costs its bytes and nothing more per row, and opens at once.
#pragma once

#include <QtCore/QAbstractTableModel>
#include <QtCore/QByteArray>
#include <QtWidgets/QStyledItemDelegate>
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

// What a row's text needs besides the record: the composer (localized
// words, date formats) and the user names.
struct BRSLogTextContext {
    std::shared_ptr<const brs::LogLineComposer> composer;
    std::shared_ptr<const brs::users::AccountTable> accounts;
};

brs::LogTextParts brsLogRowParts(BRSLogKind kind, std::span<const uint8_t> record,
                                 const BRSLogTextContext& context);

// One column, "info": the row's plain text (display and accessibility).
class BRSLogTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    BRSLogTableModel(BRSLogKind kind, QObject* parent = nullptr);

    BRSLogKind kind() const { return kind_; }
    void setTextContext(BRSLogTextContext context);
    const BRSLogTextContext& textContext() const { return context_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    brs::LogTextParts partsOf(int row) const;
    QString textOf(int row) const;
    std::span<const uint8_t> recordOf(int row) const {
        return records_.record(static_cast<std::size_t>(row));
    }
    const BRSLogRecords& records() const { return records_; }

    // Rows of one reading of the log: appended in file order.
    void appendRecords(const QByteArray& chunk);
    void clear();

private:
    BRSLogKind kind_;
    BRSLogRecords records_;
    BRSLogTextContext context_;
};

// Draws a row's parts: the verdict in green or red, the bold parts bold.
class BRSLogRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The width the row's text takes in font.
    static int textWidth(const brs::LogTextParts& parts, const QFont& font);
};
