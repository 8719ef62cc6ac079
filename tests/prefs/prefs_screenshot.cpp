// Renders the pane offscreen against a running daemon side, locked and
// open: prefs_screenshot <folder> writes pane-locked.png and
// pane-unlocked.png there.
#include <QtTest/QTest>
#include <QtWidgets/QToolButton>
#include <cstdio>

#include "pane_fixture.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: prefs_screenshot <folder>\n");
        return 2;
    }
    using namespace brs::test;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    PaneSystem system;
    system.startDaemon();
    system.services().setPolkitAnswer(getuid(), PolkitAnswer::Yes);
    system.openPane();
    BRSPrefsPref& window = system.window();
    window.mainViewDidLoad(1280);
    pumpUntil([] { return false; }, std::chrono::milliseconds(300));
    if (!window.grab().save(folder + QStringLiteral("/pane-locked.png"))) return 1;

    QTest::mouseClick(window.findChild<QToolButton*>("pantherAuthViewButton"), Qt::LeftButton);
    if (!pumpUntil([&] { return system.pane().isAuthorized(); })) {
        std::fprintf(stderr, "prefs_screenshot: the lock did not open\n");
        return 1;
    }
    pumpUntil([] { return false; }, std::chrono::milliseconds(300));
    if (!window.grab().save(folder + QStringLiteral("/pane-unlocked.png"))) return 1;
    std::printf("Wrote pane-locked.png and pane-unlocked.png\n");
    return 0;
}
