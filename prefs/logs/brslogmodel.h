// The log tables: rows (records/logrows.h) shown with their text and
// colours, built when the row is shown, so a large log opens at once.
#pragma once

#include <QtCore/QAbstractTableModel>
#include <QtCore/QByteArray>
#include <QtWidgets/QStyledItemDelegate>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "records/logrows.h"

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
