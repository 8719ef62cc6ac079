// The application rules outline: a tree view that takes applications
// dropped from a file manager, selects the row under the pointer before it
// shows its context menu, keeps its expanded applications across reloads,
// and draws its rows (the application's icon and name; a rule's action,
// alert and log badges and its "user to IP address" text; a red line
// through the rows of a stale application). Every outside text is drawn as
// plain text.
#pragma once

#include <QtGui/QPixmap>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QTreeView>
#include <functional>
#include <vector>

class QMenu;

// What a drop asks for. The modifier keys held at the drop say it, so a
// plain drop gives an allow rule without alert or log: Ctrl adds the
// alert, Shift the log, Alt makes it a deny rule. The keys are first turned
// into the operation mask (1 alert, 2 log, 4 allow) the outline has always
// read.
struct HVDropIntent {
    bool alert = false;
    bool log = false;
    bool allow = false;
    friend bool operator==(const HVDropIntent&, const HVDropIntent&) = default;
};
int hvDropOperationMask(Qt::KeyboardModifiers modifiers);
HVDropIntent hvDropIntentForMask(int mask);

class HVAppRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    struct Badges {
        QPixmap allow, deny, alert, log;
    };
    HVAppRowDelegate(Badges badges, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    Badges badges_;
};

class HVContextOutline : public QTreeView {
    Q_OBJECT
public:
    explicit HVContextOutline(QWidget* parent = nullptr);

    // Accepts dragged files; the white and light grey backgrounds.
    void createValues();
    void setContextMenu(QMenu* menu) { contextMenu_ = menu; }
    // Before the menu shows (after the row under the pointer is selected).
    void setMenuValidator(std::function<void(QMenu*)> validate) {
        validateMenu_ = std::move(validate);
    }

    // The file ids of the expanded applications, to expand again after the
    // next reloadData.
    void getExpandedList();
    void reloadData();

signals:
    // The selection changed by the context menu's click.
    void selectionIsChanging();
    // An application program dropped on the outline.
    void applicationDropped(const QString& programPath, bool alert, bool log, bool allow);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void setBackground(const QColor& color);

    QMenu* contextMenu_ = nullptr;
    std::function<void(QMenu*)> validateMenu_;
    QColor white_;
    QColor lightGray_;
    bool lastDragValue_ = false;
    std::vector<uint32_t> expandedArray_;
};
