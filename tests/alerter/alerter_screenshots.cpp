// Renders the alert windows offscreen with sample events and saves them in
// the folder given: alerter-ask.png (with its expiry sheet open),
// alerter-notice.png, alerter-app.png and alerter-flood.png.
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <cstdio>

#include "appwindow.h"
#include "askwindow.h"
#include "controller.h"
#include "expiresheet.h"
#include "floodwindow.h"
#include "hvcalendarview.h"
#include "hvpulseview.h"
#include "localizable.h"
#include "localized.h"
#include "noticewindow.h"
#include "records/codes.h"
#include "sample_events.h"

namespace {

using namespace brs;
using namespace brs::alerter;

using test::sampleEvent;

// Grabs a window as it looks when shown, but with a fixed host name, so the image does not depend
// on a look-up.
QPixmap shot(QWidget& window) {
    // The look-up's answer, as it arrives in a running alert.
    for (QLabel* label : window.findChildren<QLabel*>()) {
        if (label->text().startsWith(localized("Looking")))
            label->setText(QStringLiteral("gateway.example"));
    }
    // Sized to its content before showing, so the grab has no clipped or empty margins.
    window.adjustSize();
    window.show();
    // Lets the window lay itself out and paint before grab() copies it.
    QCoreApplication::processEvents();
    return window.grab();
}

}  // namespace

int main(int argc, char** argv) {
    // The offscreen platform must be set before QApplication is built, because the platform is
    // chosen during construction.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // In the caller's language (LANG=de_DE.UTF-8 for the German ones), with
    // the table of this build.
    installLocalizableTable(
        std::make_unique<LocalizableTable>(LocalizableTable::Folder{BRS_ALERTER_RESOURCES_DIR}));
    // The output folder is the first argument, or the current folder when none is given.
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    Controller controller;
    // The windows must exist before the controller hands out references to them below.
    controller.createWindows();

    BRSAskWindow& ask = controller.askWindow();
    ask.fill(sampleEvent(EVT_ASK | EVT_ALERT | EVT_TCP));
    HVCalendarView& calendar = ask.expireSheet().calendar();
    // The calendar is set up for today, so the sheet shows the current month with today selected.
    calendar.awakeFromNib();
    calendar.setupForCurrentDate(QDate::currentDate(), QDate::currentDate().day());
    const QPixmap askShot = shot(ask);
    const QPixmap sheetShot = shot(ask.expireSheet());
    // The ask window and its sheet go side by side with a 16-pixel gap, as tall as the taller of
    // the two.
    QPixmap both(askShot.width() + sheetShot.width() + 16, std::max(askShot.height(), sheetShot.height()));
    both.fill(Qt::darkGray);
    QPainter painter(&both);
    painter.drawPixmap(0, 0, askShot);
    painter.drawPixmap(askShot.width() + 16, 0, sheetShot);
    painter.end();

    BRSNoticeWindow& notice = controller.noticeWindow();
    notice.fill(sampleEvent(EVT_ALERT | EVT_DENIED | EVT_TCP));
    BRSAppWindow& appWindow = controller.appWindow();
    auto appEvent = sampleEvent(EVT_APP | EVT_ALLOWED | EVT_OUTBOUND | EVT_TCP);
    appEvent.dst_addr = 0x5DB8D822;
    appEvent.app_path.set("/usr/bin/curl");
    appWindow.fill(appEvent);
    BRSFloodWindow& flood = controller.floodWindow();
    flood.prepareIcon(controller.floodOffImage(), controller.floodOnImage());
    flood.fill(sampleEvent(EVT_TCP), false);
    // The pulse is started and then stepped 8 frames by hand, so the icon is captured partway
    // through its pulse instead of on its first frame.
    flood.icon().animateWithInterval(50, true);
    for (int i = 0; i < 8; ++i) flood.icon().animate();

    // && stops at the first save that fails, and the images after it are not written.
    bool ok = both.save(out.filePath("alerter-ask.png")) &&
              shot(notice).save(out.filePath("alerter-notice.png")) &&
              shot(appWindow).save(out.filePath("alerter-app.png")) &&
              shot(flood).save(out.filePath("alerter-flood.png"));
    if (!ok) std::fprintf(stderr, "alerter_screenshots: could not save the images\n");
    return ok ? 0 : 1;
}
