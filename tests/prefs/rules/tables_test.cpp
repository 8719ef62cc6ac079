// The pane's table classes on their own: sorting keeps the selection on its
// row, and the copy table copies the selected rows' "info" values.
#include <gtest/gtest.h>

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QApplication>
#include <thread>

#include "hvdatasource.h"
#include "hvtables.h"
#include "offscreen_app.h"

namespace {

// Each test calls this first, since the views below need a QApplication, and the offscreen one
// needs no display.
QApplication& app() { return brs::test::offscreenApp("prefs_tables_tests"); }

void fill(HVDataSource& source, std::initializer_list<std::pair<const char*, const char*>> rows) {
    // Rows are appended straight to the backing vector, so reload follows to have the model show
    // them.
    for (const auto& [name, info] : rows)
        source.getDataPtr().push_back({QString::fromLatin1(name), QString::fromLatin1(info)});
    source.reload();
}

TEST(PaneTables, SortingIsStableAndKeepsTheSelectedRow) {
    app();
    HVDataSource source({"name", "info"}, {"Name"});
    fill(source, {{"b", "1"}, {"A", "2"}, {"b", "3"}, {"c", "4"}});
    QTableView view;
    view.setModel(&source);
    view.selectRow(2);  // the second "b"
    // Ascending by name gives A, b, b, c, and the two "b" rows keep their original order, so the
    // infos read 2, 1, 3, 4.
    source.sort(0, Qt::AscendingOrder);
    QStringList infos;
    for (int row = 0; row < source.rowCount(); ++row)
        infos << source.valueFor("info", row).toString();
    EXPECT_EQ(infos, QStringList({"2", "1", "3", "4"}));
    const QModelIndexList selected = view.selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    // The selection stays on the row holding info "3", wherever sorting moves it.
    EXPECT_EQ(source.valueFor("info", selected.first().row()).toString(), "3");
    source.sort(0, Qt::DescendingOrder);
    EXPECT_EQ(source.valueFor("info", 0).toString(), "4");
    EXPECT_EQ(source.data(source.index(0, 0), Qt::DisplayRole).toString(), "c");
    EXPECT_EQ(source.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "Name");
}

TEST(PaneTables, CopyTableCopiesTheSelectedInfoLines) {
    app();
    HVThreadDataSource source({"name", "info"}, {"Name"});
    // Filled from another thread under the source's lock.
    std::thread filler([&] {
        source.lock();
        for (int i = 0; i < 3; ++i)
            source.getDataPtr().push_back({QString::number(i), QStringLiteral("line %1").arg(i)});
        source.unlock();
    });
    // Joining before reload means every row is in place when the model reads them.
    filler.join();
    source.reload();
    HVCopyTable table;
    table.setModel(&source);
    // In MultiSelection each selectRow adds a row instead of replacing the selection.
    table.setSelectionMode(QAbstractItemView::MultiSelection);
    table.selectRow(2);
    table.selectRow(0);
    table.copy();
    // Rows 2 and 0 were selected in that order, yet they are copied in row order, one info value
    // per line.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "line 0\nline 2");
}

}  // namespace
