// Renders the status item's menu offscreen against a running daemon side,
// once while filtering and once while not: statusitem_screenshot <folder>
// writes statusitem-menu-on.png and statusitem-menu-off.png there.
#include <QtGui/QAction>
#include <QtGui/QPainter>
#include <QtWidgets/QMenu>
#include <QtWidgets/QSystemTrayIcon>
#include <algorithm>
#include <cstdio>

#include "screenshot_folder.h"
#include "statusitem_fixture.h"

namespace {

// The tray icon above its open menu, as the person sees them.
QImage render(BRSStatusItem& item) {
    item.menu()->popup(QPoint(0, 0));
    brs::test::serveFor(std::chrono::milliseconds(300));
    const QPixmap menu = item.menu()->grab();
    item.menu()->hide();
    const QPixmap icon = item.trayIcon()->icon().pixmap(22, 22);
    QImage image(std::max(menu.width(), 22) + 8, menu.height() + 34, QImage::Format_ARGB32);
    image.fill(QColor(232, 232, 232));
    QPainter p(&image);
    p.drawPixmap(4, 4, icon);
    p.drawPixmap(4, 30, menu);
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace brs::test;
    return runScreenshots(argc, argv, [](ScreenshotFolder& out) {
        StatusItemSystem s;
        s.startDaemon();
        s.makeStatusUser(true);
        BRSStatusItem item;
        if (!item.initWithBundle(s.bundlePath())) {
            throw std::runtime_error("the status item did not start");
        }
        out.save(render(item), "statusitem-menu-on.png");
        item.statusMenuItem()->trigger();
        out.save(render(item), "statusitem-menu-off.png");
        item.statusMenuItem()->trigger();
    });
}
