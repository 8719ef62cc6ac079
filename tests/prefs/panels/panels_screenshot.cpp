// Renders the default policies panel and the alerts and users panel
// offscreen, with the lock open, against a running daemon side:
// panels_screenshot <folder> writes pane-defaults.png and
// pane-alerts-users.png there.
#include <QtTest/QTest>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolButton>
#include <cstdio>

#include "pane_fixture.h"
#include "screenshot_folder.h"

int main(int argc, char** argv) {
    using namespace brs::test;
    return runScreenshots(argc, argv, [](ScreenshotFolder& out) {
        PaneSystem system;
        system.startDaemon();
        // Something to show: an alert user and auto-respond settings.
        auto link = system.daemonLink();
        link->call(QStringLiteral("processNewAlertUser_add"), QStringLiteral("tester"), uchar{1});
        link->call(QStringLiteral("setAutoRespondStatus_withTime_withAction"), uchar{1}, 20, 1);
        link->call(QStringLiteral("setStealthStatus"), uint{0x40});
        system.openPane();
        BRSPrefsPref& window = system.window();
        window.mainViewDidLoad(1280);
        system.unlockPane();
        auto* tabs = window.findChild<QTabWidget*>("advancedViewMainTabView");
        const struct {
            const char* tab;
            const char* file;
        } shots[] = {{"advancedDefaultsTab", "pane-defaults.png"},
                     {"advancedAlertsUsersTab", "pane-alerts-users.png"}};
        for (const auto& shot : shots) {
            tabs->setCurrentWidget(window.findChild<QWidget*>(shot.tab));
            out.save(window, shot.file);
        }
    });
}
