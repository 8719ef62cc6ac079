/*
 * Keeps each log table's rows as raw fixed-size records and turns a row into text parts only when
 * a view asks for it. The model offers a single column whose text is the plain form of those
 * parts. The delegate paints the same parts one after another, each with its own colour and
 * weight. setTextContext and appendRecords notify views so that rows are redrawn or inserted, and
 * clear resets the model. textWidth and paint use the same per-part font rule, so a measured width
 * matches the drawn one.
 */
#include "brslogmodel.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyle>
#include <algorithm>

BRSLogTableModel::BRSLogTableModel(BRSLogKind kind, QObject* parent)
    : QAbstractTableModel(parent),
      kind_(kind),
      records_(brsLogRecordSize(kind)) {}

void BRSLogTableModel::setTextContext(BRSLogTextContext context) {
    context_ = std::move(context);
    // Column 0 is the only column, so this range covers every cell, and views redraw all rows with
    // the new context.
    if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, 0));
}

int BRSLogTableModel::rowCount(const QModelIndex& parent) const {
    // Capped at INT32_MAX because Qt row numbers are int; any child index gets 0 rows, which keeps
    // the model flat.
    return parent.isValid() ? 0
                            : static_cast<int>(std::min<std::size_t>(records_.size(), INT32_MAX));
}

int BRSLogTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 1;
}

brs::LogTextParts BRSLogTableModel::partsOf(int row) const {
    return brsLogRowParts(kind_, recordOf(row), context_);
}

QString BRSLogTableModel::textOf(int row) const {
    return QString::fromStdString(brs::plainText(partsOf(row)));
}

QVariant BRSLogTableModel::data(const QModelIndex& index, int role) const {
    // Rows past the capped row count get no data.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole || role == Qt::ToolTipRole)
        return textOf(index.row());
    return {};
}

QVariant BRSLogTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return QStringLiteral("info");
    return {};
}

void BRSLogTableModel::appendRecords(const QByteArray& chunk) {
    // n counts whole records in the chunk. For example, 300 bytes of 100-byte records gives 3
    // rows, numbered first to first+2.
    const int n = static_cast<int>(static_cast<std::size_t>(chunk.size()) / records_.recordSize());
    if (n == 0) return;
    const int first = rowCount();
    // beginInsertRows must come before the store grows, so that views are told which rows are
    // about to appear.
    beginInsertRows({}, first, first + n - 1);
    records_.append(chunk);
    endInsertRows();
}

void BRSLogTableModel::clear() {
    beginResetModel();
    records_.clear();
    endResetModel();
}

namespace {

const QColor kAllowedColour(0, 191, 0);  // green 0.75
const QColor kDeniedColour(Qt::red);

// Parts differ only in boldness; the family and size come from the view's font.
QFont partFont(const QFont& base, const brs::LogTextPart& part) {
    QFont font = base;
    font.setBold(part.bold);
    return font;
}

}  // namespace

// Adds up each part's advance in its own font, so a bold part is measured as wide as it is drawn.
int BRSLogRowDelegate::textWidth(const brs::LogTextParts& parts, const QFont& font) {
    int width = 0;
    for (const auto& part : parts)
        width +=
            QFontMetrics(partFont(font, part)).horizontalAdvance(QString::fromStdString(part.text));
    return width;
}

void BRSLogRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    // The styled background, selection and focus are drawn with the text removed; the text is then
    // drawn part by part below.
    background.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

    const auto* model = qobject_cast<const BRSLogTableModel*>(index.model());
    // A row from another model gets only its background.
    if (model == nullptr) return;
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    const QColor plain =
        option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    painter->save();
    painter->setClipRect(option.rect);
    // Left inset of 3 pixels; sizeHint adds 6 to the text width, leaving 3 pixels on each side.
    int x = option.rect.left() + 3;
    for (const auto& part : model->partsOf(index.row())) {
        const QFont font = partFont(option.font, part);
        const QString text = QString::fromStdString(part.text);
        painter->setFont(font);
        // Allowed and denied parts keep their fixed green and red even on a selected row. Other
        // parts use the palette's text colour, or its highlighted-text colour when the row is
        // selected.
        painter->setPen(part.colour == brs::LogTextPart::Colour::allowed  ? kAllowedColour
                        : part.colour == brs::LogTextPart::Colour::denied ? kDeniedColour
                                                                          : plain);
        QRect area = option.rect;
        area.setLeft(x);
        painter->drawText(area, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text);
        // Each part starts where the previous part's advance ended; the clip rectangle cuts off
        // text wider than the cell.
        x += QFontMetrics(font).horizontalAdvance(text);
    }
    painter->restore();
}

QSize BRSLogRowDelegate::sizeHint(const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    const auto* model = qobject_cast<const BRSLogTableModel*>(index.model());
    // Height is one font line plus 4, the same fixed row height the panel gives its tables.
    const int height = QFontMetrics(option.font).height() + 4;
    if (model == nullptr) return {0, height};
    return {textWidth(model->partsOf(index.row()), option.font) + 6, height};
}
