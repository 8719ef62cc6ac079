/*
 * Two table views and two styling helpers for the pane's tables. HVContextTable selects the row
 * under the pointer, emits contextMenuAboutToShow and pops up its menu. HVCopyTable catches the
 * Copy shortcut and puts the selected rows' "info" values on the clipboard. The helpers set
 * selection, sizing and fonts on any QTableView.
 */
#include "hvtables.h"

#include <QtGui/QClipboard>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeySequence>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QMenu>
#include <algorithm>

#include "hvdatasource.h"

void HVContextTable::contextMenuEvent(QContextMenuEvent* event) {
    const QModelIndex under = indexAt(event->pos());
    if (under.isValid()) selectRow(under.row());  // replaces the selection
    // A click on empty space keeps the current selection. With no menu set, or once the menu is
    // destroyed (the QPointer is then null), nothing pops up.
    if (menu_.isNull()) return;
    emit contextMenuAboutToShow();
    menu_->popup(event->globalPos());
}

HVCopyTable::HVCopyTable(QWidget* parent) : QTableView(parent) {}

QString HVCopyTable::selectedInfoText() const {
    auto* source = qobject_cast<HVDataSource*>(model());
    if (source == nullptr || selectionModel() == nullptr) return {};
    QModelIndexList rows = selectionModel()->selectedRows();
    // selectedRows comes in selection order; sorting makes a selection of row 5 and then row 2
    // give the line of row 2 first.
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList lines;
    for (const QModelIndex& row : rows) {
        lines << source->valueFor(QStringLiteral("info"), row.row()).toString();
    }
    return lines.join(QLatin1Char('\n'));
}

void HVCopyTable::copy() {
    // With rows present but none selected, the clipboard is set to empty text.
    if (model() == nullptr || model()->rowCount() == 0) return;
    QGuiApplication::clipboard()->setText(selectedInfoText());
}

void HVCopyTable::keyPressEvent(QKeyEvent* event) {
    if (event == QKeySequence::Copy) {
        copy();
        return;
    }
    QTableView::keyPressEvent(event);
}

void changeCellTypeForTable(QTableView* table) {
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setShowGrid(false);
    table->verticalHeader()->hide();
    table->setIconSize(QSize(64, 16));
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    table->setColumnWidth(0, 72);
}

void changeTextCellTypeForTable(QTableView* table) {
    QFont small = QApplication::font(table);
    small.setPointSize(11);
    table->setFont(small);
    // The loop counts header sections, so the model must be set first. Column 0 keeps the fixed
    // width given by changeCellTypeForTable.
    for (int column = 1; column < table->horizontalHeader()->count(); ++column) {
        table->horizontalHeader()->setSectionResizeMode(column, QHeaderView::Stretch);
    }
    table->verticalHeader()->setDefaultSectionSize(QFontMetrics(small).height() + 6);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
}
