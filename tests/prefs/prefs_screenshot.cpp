// Renders the pane offscreen against a running daemon side, locked and
// open: prefs_screenshot <folder> writes pane-locked.png and
// pane-unlocked.png there.
#include "pane_fixture.h"
#include "screenshot_folder.h"

int main(int argc, char** argv) {
    using namespace brs::test;
    return runScreenshots(argc, argv, [](ScreenshotFolder& out) {
        PaneSystem system;
        system.startDaemon();
        system.openPane();
        system.window().mainViewDidLoad(1280);
        out.save(system.window(), "pane-locked.png");
        system.unlockPane();
        out.save(system.window(), "pane-unlocked.png");
    });
}
