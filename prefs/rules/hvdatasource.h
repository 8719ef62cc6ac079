// The data sources of the pane's tables: each row is a set of values keyed
// by name, and a table column shows the value whose key is the column's
// identifier. Callers fill the rows directly (getDataPtr) and then reload,
// as a table is reloaded after its array changed.
#pragma once

#include <QtCore/QAbstractTableModel>
#include <QtCore/QMutex>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <vector>

class HVDataSource : public QAbstractTableModel {
    Q_OBJECT
public:
    // One value per key, in the order of keys().
    using Row = std::vector<QVariant>;

    // keys: every key a row holds; the first columns.size() keys are the
    // table's columns, in order, with the given header titles.
    HVDataSource(QStringList keys, QStringList columnTitles, QObject* parent = nullptr);

    const QStringList& keys() const { return keys_; }
    int keyIndex(const QString& key) const { return static_cast<int>(keys_.indexOf(key)); }
    // A column's identifier (its key).
    QString columnIdentifier(int column) const;

    // The rows, for the caller to fill and empty; reload() tells the views.
    std::vector<Row>& getDataPtr() { return rows_; }
    const std::vector<Row>& rows() const { return rows_; }
    virtual void reload();

    QVariant valueFor(const QString& key, int row) const;
    void setValueFor(const QString& key, int row, const QVariant& value);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    // Display: the value as text; a pixmap or an icon is the decoration. The
    // accessible text of a column is the value of the key "<column>Text"
    // when rows hold one (an image column's words), else its text.
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Sorts the rows by the column's text (stable, so equal rows keep their
    // order); columns with only images are sorted by their accessible text.
    void sort(int column, Qt::SortOrder order) override;

protected:
    QVariant dataUnlocked(const QModelIndex& index, int role) const;

private:
    QStringList keys_;
    QStringList titles_;
    std::vector<int> accessibleKeys_;  // per column: the index of "<column>Text", or -1
    std::vector<Row> rows_;
};

// The same data source for tables filled by a worker thread: every access
// of the views is made under the source's lock, and the filling thread
// holds lock() while it changes the rows. getDataPtr() does not lock.
class HVThreadDataSource : public HVDataSource {
    Q_OBJECT
public:
    using HVDataSource::HVDataSource;

    void lock() { dataLock_.lock(); }
    void unlock() { dataLock_.unlock(); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    void sort(int column, Qt::SortOrder order) override;

private:
    mutable QRecursiveMutex dataLock_;
};
