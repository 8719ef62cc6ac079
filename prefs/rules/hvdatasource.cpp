/*
 * A table model whose rows are vectors of QVariant indexed by key position. The first keys are the
 * columns, and later keys hold values that are not shown, such as accessible text. Callers edit
 * rows_ through getDataPtr and then call reload, or change one value with setValueFor. data maps
 * each value to a role, treating pixmaps and icons as decorations. sort reorders rows_ stably and
 * moves persistent indexes along with their rows, and HVThreadDataSource runs the view-facing
 * calls under a recursive lock.
 */
#include "hvdatasource.h"

#include <QtGui/QIcon>
#include <QtGui/QPixmap>
#include <algorithm>
#include <numeric>

HVDataSource::HVDataSource(QStringList keys, QStringList columnTitles, QObject* parent)
    : QAbstractTableModel(parent), keys_(std::move(keys)), titles_(std::move(columnTitles)) {
    // For each column, this stores the position of the key "<column key>Text", or -1 from indexOf
    // when rows hold no such key; a column key "action" looks for "actionText".
    for (int column = 0; column < titles_.size(); ++column) {
        accessibleKeys_.push_back(keyIndex(keys_.value(column) + QStringLiteral("Text")));
    }
}

QString HVDataSource::columnIdentifier(int column) const { return keys_.value(column); }

// An empty reset makes every view drop what it knows and ask again, which is how direct edits to
// rows_ become visible.
void HVDataSource::reload() {
    beginResetModel();
    endResetModel();
}

QVariant HVDataSource::valueFor(const QString& key, int row) const {
    const int k = keyIndex(key);
    // An unknown key, a row out of range or a row too short for the key each give an invalid
    // QVariant.
    if (k < 0 || row < 0 || row >= static_cast<int>(rows_.size())) return {};
    const Row& values = rows_[static_cast<std::size_t>(row)];
    return k < static_cast<int>(values.size()) ? values[static_cast<std::size_t>(k)] : QVariant();
}

void HVDataSource::setValueFor(const QString& key, int row, const QVariant& value) {
    const int k = keyIndex(key);
    if (k < 0 || row < 0 || row >= static_cast<int>(rows_.size())) return;
    Row& values = rows_[static_cast<std::size_t>(row)];
    // A short row is grown to hold the key, and the added slots are invalid QVariants.
    if (static_cast<int>(values.size()) <= k) values.resize(static_cast<std::size_t>(k) + 1);
    values[static_cast<std::size_t>(k)] = value;
    // Keys past the columns are not shown, so only a shown column signals dataChanged.
    if (k < titles_.size()) emit dataChanged(index(row, k), index(row, k));
}

int HVDataSource::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int HVDataSource::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(titles_.size());
}

QVariant HVDataSource::data(const QModelIndex& index, int role) const {
    return dataUnlocked(index, role);
}

QVariant HVDataSource::dataUnlocked(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
    const Row& values = rows_[static_cast<std::size_t>(index.row())];
    const auto column = static_cast<std::size_t>(index.column());
    const QVariant value = column < values.size() ? values[column] : QVariant();
    const bool image = value.typeId() == QMetaType::QPixmap || value.typeId() == QMetaType::QIcon;
    switch (role) {
        case Qt::DisplayRole:
            return image ? QVariant() : QVariant(value.toString());
        case Qt::DecorationRole:
            return image ? value : QVariant();
        case Qt::AccessibleTextRole: {
            // The "<column>Text" value is used whenever this row holds one, even for a text
            // column.
            const int k = accessibleKeys_[column];
            if (k >= 0 && static_cast<std::size_t>(k) < values.size())
                return values[static_cast<std::size_t>(k)];
            return image ? QVariant() : QVariant(value.toString());
        }
        case Qt::TextAlignmentRole:
            return image ? QVariant(Qt::AlignLeft | Qt::AlignVCenter) : QVariant(Qt::AlignCenter);
        default:
            return {};
    }
}

QVariant HVDataSource::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= titles_.size()) return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return titles_[section];
    return {};
}

void HVDataSource::sort(int column, Qt::SortOrder order) {
    if (column < 0 || column >= titles_.size()) return;
    const int accessible = accessibleKeys_[static_cast<std::size_t>(column)];
    // Whenever the column has a "<column>Text" key, that key is sorted on, for text columns too;
    // otherwise the column's own values are used.
    const auto k = static_cast<std::size_t>(accessible >= 0 ? accessible : column);
    // The texts once, then a stable sort of positions.
    std::vector<QString> texts(rows_.size());
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        texts[i] = k < rows_[i].size() ? rows_[i][k].toString() : QString();
    }
    std::vector<std::size_t> order_(rows_.size());
    std::iota(order_.begin(), order_.end(), 0);
    std::stable_sort(order_.begin(), order_.end(), [&](std::size_t a, std::size_t b) {
        const int c = QString::compare(texts[a], texts[b], Qt::CaseInsensitive);
        // Descending order uses c > 0 instead of reversing, so rows that compare equal still keep
        // their order.
        return order == Qt::AscendingOrder ? c < 0 : c > 0;
    });
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    // newRow maps an old position to its new one. With order_ = {2, 0, 1}, old row 2 becomes row
    // 0, old row 0 becomes row 1 and old row 1 becomes row 2, so a persistent index on old row 0
    // moves to row 1.
    std::vector<int> newRow(rows_.size());
    std::vector<Row> sorted;
    sorted.reserve(rows_.size());
    for (std::size_t i = 0; i < order_.size(); ++i) {
        newRow[order_[i]] = static_cast<int>(i);
        sorted.push_back(std::move(rows_[order_[i]]));
    }
    rows_ = std::move(sorted);
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& old : before) {
        after.push_back(index(newRow[static_cast<std::size_t>(old.row())], old.column()));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

int HVThreadDataSource::rowCount(const QModelIndex& parent) const {
    // The recursive mutex lets the thread that holds lock() call these itself without blocking.
    QMutexLocker locker(&dataLock_);
    return HVDataSource::rowCount(parent);
}

QVariant HVThreadDataSource::data(const QModelIndex& index, int role) const {
    QMutexLocker locker(&dataLock_);
    return dataUnlocked(index, role);
}

void HVThreadDataSource::sort(int column, Qt::SortOrder order) {
    QMutexLocker locker(&dataLock_);
    HVDataSource::sort(column, order);
}
