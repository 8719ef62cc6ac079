// Renders the default policies panel and the alerts and users panel
// offscreen, with the lock open, against a running daemon side:
// panels_screenshot <folder> writes pane-defaults.png and
// pane-alerts-users.png there.
#include <QtTest/QTest>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolButton>
#include <cstdio>

#include "pane_fixture.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: panels_screenshot <folder>\n");
        return 2;
    }
    using namespace brs::test;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    PaneSystem system;
    system.startDaemon();
    // Something to show: an alert user and auto-respond settings.
    auto link = system.daemonLink();
    link->call(QStringLiteral("processNewAlertUser_add"), QStringLiteral("tester"), uchar{1});
    link->call(QStringLiteral("setAutoRespondStatus_withTime_withAction"), uchar{1}, 20, 1);
    link->call(QStringLiteral("setStealthStatus"), uint{0x40});
    system.services().setPolkitAnswer(getuid(), PolkitAnswer::Yes);
    system.openPane();
    BRSPrefsPref& window = system.window();
    window.mainViewDidLoad(1280);
    QTest::mouseClick(window.findChild<QToolButton*>("pantherAuthViewButton"), Qt::LeftButton);
    if (!pumpUntil([&] { return system.pane().isAuthorized(); })) {
        std::fprintf(stderr, "panels_screenshot: the lock did not open\n");
        return 1;
    }
    auto* tabs = window.findChild<QTabWidget*>("advancedViewMainTabView");
    const struct {
        const char* tab;
        const char* file;
    } shots[] = {{"advancedDefaultsTab", "/pane-defaults.png"},
                 {"advancedAlertsUsersTab", "/pane-alerts-users.png"}};
    for (const auto& shot : shots) {
        tabs->setCurrentWidget(window.findChild<QWidget*>(shot.tab));
        pumpUntil([] { return false; }, std::chrono::milliseconds(300));
        if (!window.grab().save(folder + QLatin1String(shot.file))) return 1;
    }
    std::printf("Wrote pane-defaults.png and pane-alerts-users.png\n");
    return 0;
}
