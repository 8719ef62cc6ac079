// Renders the log panel with both tables filled and a firewall event's
// detail window, offscreen against a running daemon side:
// logs_screenshot <folder> writes logs-panel.png and logs-detail.png there.
#include <QtTest/QTest>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTableView>
#include <QtWidgets/QToolButton>
#include <cstdio>

#include "brslogdetails.h"
#include "brslogpanel.h"
#include "brsprefsalerts.h"
#include "pane_fixture.h"
#include "records/codes.h"
#include "screenshot_folder.h"
#include "ui_brslogpanel.h"

namespace {

// Builds one entry for the daemon side to inject. EVT_LOG is always ORed into the caller's flags.
// Each port is stored as a pair with 0 as its second field. The timestamp is fixed, so the time
// column renders the same on every run.
brs::brisel_message_entry event(int32_t flags, uint32_t src, uint16_t sport, uint32_t dst,
                                uint16_t dport, const char* path = nullptr) {
    brs::brisel_message_entry e;
    e.flags = brs::EVT_LOG | flags;
    e.src_addr = src;
    e.src_port = {sport, 0};
    e.dst_addr = dst;
    e.dst_port = {dport, 0};
    e.interface_name.set("eth");
    e.timestamp.tv_sec = 1079388721;
    if (path != nullptr) {
        e.app_path.set(path);
        // An entry gets the test process's own uid only when it has an application path.
        e.uid = getuid();
    }
    return e;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace brs;
    using namespace brs::test;
    return runScreenshots(argc, argv, [](ScreenshotFolder& out) {
        PaneSystem system;
        // The daemon is started before the pane opens, so the pane finds it at start.
        system.startDaemon();
        // In the caller's language (LANG=de_DE.UTF-8 for the German ones).
        BRSLoadLocalizableTable();
        system.openPane();
        BRSPrefsPref& window = system.window();
        window.mainViewDidLoad(1280);
        system.unlockPane();
        // Switches to the logs tab, so the window saved below shows the log panel.
        window.findChild<QTabWidget*>("advancedViewMainTabView")
            ->setCurrentWidget(window.findChild<QWidget*>("advancedLogsTab"));
        // Five entries lack EVT_APP and two carry it with a path. The wait below expects exactly 5
        // firewall rows and 2 application rows.
        system.system().inject({
            event(EVT_ALLOWED | EVT_TCP, 0x0A000002, 51000, 0x0A000001, 22),
            event(EVT_DENIED | EVT_UDP, 0xC0A80105, 5353, 0xE00000FB, 5353),
            event(EVT_DENIED | EVT_STEALTH | EVT_ICMP, 0x0A000007, 8, 0x0A000001, 8),
            event(EVT_DENIED | EVT_TCP, 0x5DB8D822, 44123, 0x0A000001, 445),
            event(EVT_ALLOWED | EVT_TCP | 0x40, 0x0A000001, 50514, 0x7F000001, 631),
            event(EVT_APP | EVT_ALLOWED | EVT_OUTBOUND, 0, 0, 0x5DB8D822, 0, "/usr/bin/ssh"),
            event(EVT_APP | EVT_DENIED, 0, 0, 0x0A000007, 0, "/usr/bin/nc"),
        });
        auto* panel = window.findChild<BRSLogPanel*>();
        // Waits until both models hold every row and export is enabled. Without this wait, the
        // screenshot could catch the tables half filled.
        if (!serveUntil([&] {
                return panel->model(BRSLogKind::firewall).rowCount() == 5 &&
                       panel->model(BRSLogKind::application).rowCount() == 2 &&
                       panel->ui().advancedEventsFirewallExportButton->isEnabled();
            })) {
            throw std::runtime_error("the rows did not arrive");
        }
        out.save(window, "logs-panel.png");

        // The detail window runs its own modal session: it is grabbed there
        // and saved once the session has ended.
        QImage detailImage;
        // The double-click below returns only once the modal session ends. The timer fires inside
        // that session's event loop, checking every 50 ms.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* detail =
                qobject_cast<BRSFirewallDetailWindow*>(QApplication::activeModalWidget());
            // Does nothing until the detail window is the active modal widget. Once the image is
            // taken, later ticks do nothing as well.
            if (detail == nullptr || !detailImage.isNull()) return;
            serveFor(std::chrono::milliseconds(1500));  // the host look-up
            detailImage = detail->grab().toImage();
            // Ending the session lets mouseDClick return, so the code below can run.
            detail->done(0);
        });
        poll.start(50);
        QTableView* table = panel->ui().advancedEventsFirewallTable;
        const QRect cell = table->visualRect(table->model()->index(0, 0));
        // The single click selects row 0, and the double-click then opens the detail window for
        // that row.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
        // The image is still null when the timer never saw the detail window open.
        if (detailImage.isNull()) throw std::runtime_error("no detail window");
        out.save(detailImage, "logs-detail.png");
    });
}
