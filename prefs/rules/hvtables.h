// The pane's table views. HVContextTable selects the row under the pointer
// before it shows its context menu, so the menu's items act on the row
// that was clicked. HVCopyTable copies the "info" values of its selected
// rows as lines of text.
#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QMenu>
#include <QtWidgets/QTableView>

class QMenu;

class HVContextTable : public QTableView {
    Q_OBJECT
public:
    using QTableView::QTableView;
    void setContextMenu(QMenu* menu) { menu_ = menu; }
    QMenu* contextMenu() const { return menu_; }

signals:
    // Emitted before the menu shows, so its items can be validated.
    void contextMenuAboutToShow();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QPointer<QMenu> menu_;
};

class HVCopyTable : public QTableView {
    Q_OBJECT
public:
    explicit HVCopyTable(QWidget* parent = nullptr);
    // The "info" values of the selected rows, in row order, joined by line
    // feeds; empty when nothing is selected.
    QString selectedInfoText() const;

public slots:
    // Puts selectedInfoText() on the clipboard; nothing for an empty table.
    void copy();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// The pane's look of a rule or log table: the image column (0) left
// aligned and unscaled, text columns centred in the small system font,
// whole rows selected, and the double-click action.
void changeCellTypeForTable(QTableView* table);
void changeTextCellTypeForTable(QTableView* table);
