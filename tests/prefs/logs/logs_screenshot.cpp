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
#include "pane_fixture.h"
#include "records/codes.h"
#include "ui_brslogpanel.h"

namespace {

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
        e.uid = getuid();
    }
    return e;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: logs_screenshot <folder>\n");
        return 2;
    }
    using namespace brs;
    using namespace brs::test;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    PaneSystem system;
    system.startDaemon();
    system.services().setPolkitAnswer(getuid(), PolkitAnswer::Yes);
    system.openPane();
    BRSPrefsPref& window = system.window();
    window.mainViewDidLoad(1280);
    QTest::mouseClick(window.findChild<QToolButton*>("pantherAuthViewButton"), Qt::LeftButton);
    if (!pumpUntil([&] { return system.pane().isAuthorized(); })) return 1;
    window.findChild<QTabWidget*>("advancedViewMainTabView")
        ->setCurrentWidget(window.findChild<QWidget*>("advancedLogsTab"));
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
    if (!pumpUntil([&] {
            return panel->model(BRSLogKind::firewall).rowCount() == 5 &&
                   panel->model(BRSLogKind::application).rowCount() == 2 &&
                   panel->ui().advancedEventsFirewallExportButton->isEnabled();
        })) {
        std::fprintf(stderr, "logs_screenshot: the rows did not arrive\n");
        return 1;
    }
    pumpUntil([] { return false; }, std::chrono::milliseconds(300));
    if (!window.grab().save(folder + QStringLiteral("/logs-panel.png"))) return 1;

    bool saved = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* detail = qobject_cast<BRSFirewallDetailWindow*>(QApplication::activeModalWidget());
        if (detail == nullptr || saved) return;
        pumpUntil([] { return false; }, std::chrono::milliseconds(1500));  // the host look-up
        saved = detail->grab().save(folder + QStringLiteral("/logs-detail.png"));
        detail->done(0);
    });
    poll.start(50);
    QTableView* table = panel->ui().advancedEventsFirewallTable;
    const QRect cell = table->visualRect(table->model()->index(0, 0));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    if (!saved) {
        std::fprintf(stderr, "logs_screenshot: no detail window\n");
        return 1;
    }
    std::printf("Wrote logs-panel.png and logs-detail.png\n");
    return 0;
}
