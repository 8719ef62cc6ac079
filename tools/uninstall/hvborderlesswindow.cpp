/*
 * A frameless top-level widget that accepts strong focus and, when shown, centres itself on the
 * primary screen's free area and takes activation.
 */
#include "hvborderlesswindow.h"

#include <QGuiApplication>
#include <QScreen>

namespace brs {

HVBorderlessWindow::HVBorderlessWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
    setFocusPolicy(Qt::StrongFocus);
}

void HVBorderlessWindow::centerAndMakeKey() {
    adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect area = screen->availableGeometry();
        move(area.center() - rect().center());
    }
    show();
    raise();
    activateWindow();
}

}  // namespace brs
