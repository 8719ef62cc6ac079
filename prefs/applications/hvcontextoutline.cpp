/*
 * Turns the modifier keys of a drop into rule flags, paints each outline row by hand, and handles
 * the tree view's drags, drops, context menu and remembered expansion. The delegate learns
 * everything from the model's roles (IsRootRole, FlagsRole, IsStaleRole, DisplayRole,
 * DecorationRole), so one index type gives either an application row or a rule row. Drops are
 * checked twice: dragEnterEvent stores in lastDragValue_ whether every dragged file is an
 * application, dragMoveEvent reuses that answer, and dropEvent checks the files again before
 * emitting one applicationDropped per file. getExpandedList has to run before the model's rows
 * change and reloadData after, because rows are matched again by file id, not by position.
 */
#include "hvcontextoutline.h"

#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

#include "apps/apppaths.h"
#include "hvoutlinesource.h"
#include "records/codes.h"

namespace {

// The bits of the operation mask; hvDropOperationMask sets them and hvDropIntentForMask reads them
// back.
constexpr int kOperationAlert = 1;
constexpr int kOperationLog = 2;
constexpr int kOperationAllow = 4;

// The row pictures' layout: icon and name of an application, badges and
// text of a rule.
constexpr int kIconX = 5;
// Each offset leaves 5 pixels after a 16-pixel picture: the icon at 5 ends at 21, so the name
// starts at 26, and the log badge at 32 ends at 48, so the rule text starts at 53.
constexpr int kNameX = 26;
constexpr int kAlertX = 16;
constexpr int kLogX = 32;
constexpr int kRuleTextX = 53;
constexpr int kPictureHeight = 16;
// The strike-through line of a stale application.
constexpr int kStaleY = 6;
constexpr int kStaleHeight = 4;

// The local files of a drag, or nothing when it carries anything else.
QStringList draggedFiles(const QMimeData* mime) {
    // Any URL that is not a local file empties the whole result, so a mixed drag is refused rather
    // than half taken.
    if (mime == nullptr || !mime->hasUrls()) return {};
    QStringList files;
    for (const QUrl& url : mime->urls()) {
        if (!url.isLocalFile()) return {};
        files << url.toLocalFile();
    }
    return files;
}

bool allAreApplications(const QStringList& files) {
    // An empty list is refused here, since all_of alone would answer true for it.
    if (files.isEmpty()) return false;
    return std::all_of(files.begin(), files.end(),
                       [](const QString& file) { return brs::isApp(file.toStdString()); });
}

// sizeHint and paint both take their font from here, so the measured width matches the drawn text;
// application rows are bold.
QFont rowFont(const QFont& base, bool bold) {
    QFont font = base;
    font.setPointSize(12);
    font.setBold(bold);
    return font;
}

}  // namespace

// Worked cases: no keys gives 4 (allow), Ctrl+Shift gives 7, Alt alone gives 0, Alt+Ctrl gives 1
// (an alerting deny).
int hvDropOperationMask(Qt::KeyboardModifiers modifiers) {
    int mask = kOperationAllow;
    if (modifiers & Qt::ControlModifier) mask |= kOperationAlert;
    if (modifiers & Qt::ShiftModifier) mask |= kOperationLog;
    if (modifiers & Qt::AltModifier) mask &= ~kOperationAllow;
    return mask;
}

HVDropIntent hvDropIntentForMask(int mask) {
    // A mask outside 1 to 7, such as the 0 of Alt alone, gives the all-false intent, which is a
    // deny rule without alert or log.
    if (mask < 1 || mask > 7) return {};
    return {(mask & kOperationAlert) != 0, (mask & kOperationLog) != 0,
            (mask & kOperationAllow) != 0};
}

// ---- Rows ----

HVAppRowDelegate::HVAppRowDelegate(Badges badges, QObject* parent)
    : QStyledItemDelegate(parent), badges_(std::move(badges)) {}

QSize HVAppRowDelegate::sizeHint(const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    const bool root = index.data(HVOutlineSource::IsRootRole).toBool();
    const QFontMetrics metrics(rowFont(option.font, root));
    const int width = (root ? kNameX : kRuleTextX) +
                      metrics.horizontalAdvance(index.data(Qt::DisplayRole).toString());
    // The row is at least 20 pixels high (the 16-pixel picture plus 4), taller when the font needs
    // more.
    return {width, std::max(kPictureHeight + 4, metrics.height() + 2)};
}

void HVAppRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    // The style paints only the background and selection; text and icon are cleared so they are
    // not drawn under the custom pictures.
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    background.text.clear();
    background.icon = QIcon();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

    // Saved and restored so the font and pen set here do not carry over to the next row painted.
    painter->save();
    const bool root = index.data(HVOutlineSource::IsRootRole).toBool();
    const bool selected = option.state & QStyle::State_Selected;
    const QColor textColor =
        option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    const QRect rect = option.rect;
    // Centres the 16-pixel pictures: a 20-pixel row puts them 2 pixels below its top.
    const int top = rect.top() + (rect.height() - kPictureHeight) / 2;
    const QFont font = rowFont(option.font, root);
    painter->setFont(font);
    painter->setPen(textColor);
    const QString text = index.data(Qt::DisplayRole).toString();
    const int textWidth = QFontMetrics(font).horizontalAdvance(text);
    int strikeX = rect.left();
    int strikeWidth = 0;
    if (root) {
        const QImage icon = index.data(Qt::DecorationRole).value<QImage>();
        painter->drawImage(QRect(rect.left() + kIconX, top, kPictureHeight, kPictureHeight), icon);
        painter->drawText(
            QRect(rect.left() + kNameX, rect.top(), rect.width() - kNameX, rect.height()),
            Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text);
        // The line of an application row runs from the icon's left edge to the end of its name.
        strikeX = rect.left() + kIconX;
        strikeWidth = kNameX + textWidth - kIconX;
    } else {
        const int flags = index.data(HVOutlineSource::FlagsRole).toInt();
        // The action badge always sits at x 0: the deny picture whenever the allow flag is clear.
        const QPixmap& action = (flags & brs::APP_ALLOW) ? badges_.allow : badges_.deny;
        auto badge = [&](const QPixmap& image, int x) {
            painter->drawPixmap(QRect(rect.left() + x, top, kPictureHeight, kPictureHeight), image);
        };
        badge(action, 0);
        if (flags & brs::APP_ALERT) badge(badges_.alert, kAlertX);
        if (flags & brs::APP_LOG) badge(badges_.log, kLogX);
        painter->drawText(
            QRect(rect.left() + kRuleTextX, rect.top(), rect.width() - kRuleTextX, rect.height()),
            Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text);
        // strikeX stays at the row's left edge, so a rule's line covers its badges and text.
        strikeWidth = kRuleTextX + textWidth;
    }
    // IsStaleRole gives the application's flag for its rule rows as well, so the whole stale group
    // is crossed through in translucent red.
    if (index.data(HVOutlineSource::IsStaleRole).toBool()) {
        painter->fillRect(QRect(strikeX, top + kStaleY, strikeWidth, kStaleHeight),
                          QColor::fromRgbF(1.0f, 0.0f, 0.0f, 0.65f));
    }
    painter->restore();
}

// ---- The view ----

HVContextOutline::HVContextOutline(QWidget* parent) : QTreeView(parent) { createValues(); }

void HVContextOutline::createValues() {
    white_ = QColor(Qt::white);
    lightGray_ = QColor::fromRgbF(0.937f, 0.937f, 0.937f);
    setAcceptDrops(true);
    // Drag events in an item view arrive through its viewport, so the viewport has to accept drops
    // too.
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
    // Drops are taken by the whole outline, not onto a row, so no drop indicator is drawn.
    setDropIndicatorShown(false);
    setHeaderHidden(true);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setBackground(white_);
}

void HVContextOutline::setBackground(const QColor& color) {
    QPalette palette = viewport()->palette();
    palette.setColor(QPalette::Base, color);
    viewport()->setPalette(palette);
    // Without automatic fill the viewport would not paint the Base colour set above.
    viewport()->setAutoFillBackground(true);
}

void HVContextOutline::contextMenuEvent(QContextMenuEvent* event) {
    // Sent through the viewport: the position is the viewport's.
    const QModelIndex under = indexAt(event->pos());
    if (under.isValid()) {
        setCurrentIndex(under);
    } else {
        // A click on empty space leaves no current row, so the menu validator sees that nothing is
        // selected.
        clearSelection();
        setCurrentIndex({});
    }
    // Emitted before the menu check, so listeners hear of the change even when no menu is set.
    emit selectionIsChanging();
    if (contextMenu_ == nullptr) return;
    // Runs after the row is selected, so the validator can enable entries by the current row.
    if (validateMenu_) validateMenu_(contextMenu_);
    contextMenu_->popup(event->globalPos());
}

void HVContextOutline::dragEnterEvent(QDragEnterEvent* event) {
    // Kept so dragMoveEvent does not look at the files again on every move.
    lastDragValue_ = allAreApplications(draggedFiles(event->mimeData()));
    if (!lastDragValue_) {
        event->ignore();
        return;
    }
    // The light grey marks an accepted drag; dragLeaveEvent and dropEvent put the white back.
    setBackground(lightGray_);
    event->acceptProposedAction();
}

void HVContextOutline::dragMoveEvent(QDragMoveEvent* event) {
    if (lastDragValue_) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void HVContextOutline::dragLeaveEvent(QDragLeaveEvent* event) {
    setBackground(white_);
    event->accept();
}

void HVContextOutline::dropEvent(QDropEvent* event) {
    setBackground(white_);
    const QStringList files = draggedFiles(event->mimeData());
    if (!allAreApplications(files)) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // Every file of one drop gets the same alert, log and allow choice, taken from the keys held
    // at the drop.
    const HVDropIntent intent = hvDropIntentForMask(hvDropOperationMask(event->modifiers()));
    for (const QString& file : files) {
        // Each dropped path is reduced to its binary by resolvePathToBinary before it is reported.
        const QString program =
            QString::fromStdString(brs::resolvePathToBinary(file.toStdString()));
        emit applicationDropped(program, intent.alert, intent.log, intent.allow);
    }
}

// Only top-level rows are looked at; an application is remembered by the file id of its first
// rule, which outlasts sorting and model resets.
void HVContextOutline::getExpandedList() {
    expandedArray_.clear();
    QAbstractItemModel* source = model();
    if (source == nullptr) return;
    for (int row = 0; row < source->rowCount(); ++row) {
        const QModelIndex app = source->index(row, 0);
        if (isExpanded(app))
            expandedArray_.push_back(app.data(HVOutlineSource::FileIdRole).toUInt());
    }
}

void HVContextOutline::reloadData() {
    QAbstractItemModel* source = model();
    // Nothing is expanded when no list was taken; the list is then cleared, so each saved list is
    // used once only.
    if (source != nullptr && !expandedArray_.empty()) {
        for (int row = 0; row < source->rowCount(); ++row) {
            const QModelIndex app = source->index(row, 0);
            const uint32_t id = app.data(HVOutlineSource::FileIdRole).toUInt();
            if (std::find(expandedArray_.begin(), expandedArray_.end(), id) !=
                expandedArray_.end()) {
                expand(app);
            }
        }
    }
    expandedArray_.clear();
}
