// Renders the applications panel offscreen against a running daemon side:
// apps_screenshot <folder> writes pane-applications.png (an application
// whose program changed struck through after validation) and
// pane-application-sheet.png (the sheet editing a rule).
#include <QtWidgets/QPushButton>
#include <cstdio>

#include "apps_fixture.h"
#include "screenshot_folder.h"

int main(int argc, char** argv) {
    using namespace brs;
    using namespace brs::test;
    return runScreenshots(argc, argv, [](ScreenshotFolder& out) {
        AppsPane apps;
        // The ftp and ssh rules carry this process's user id, cast to a signed 32-bit value,
        // instead of applying to all users.
        const int32_t uid = static_cast<int32_t>(getuid());
        // All three programs exist under the fixture's root before any rule names them. ftp is
        // replaced further down so that validation marks it stale.
        apps.makeProgram("/Applications/Mail.app/Contents/MacOS/Mail");
        apps.makeProgram("/usr/bin/ftp");
        apps.makeProgram("/usr/bin/ssh");
        apps.addFromElsewhere(makeAppRule("/Applications/Mail.app/Contents/MacOS/Mail", APP_ALLOW),
                              false);
        // ftp gets two rules, an allow that alerts and a deny that logs, so its row has two
        // children once the outline is expanded.
        apps.addFromElsewhere(makeAppRule("/usr/bin/ftp", APP_ALLOW | APP_ALERT, uid, 0x0A000000, 8),
                              false);
        apps.addFromElsewhere(makeAppRule("/usr/bin/ftp", APP_DENY | APP_LOG), false);
        apps.addFromElsewhere(makeAppRule("/usr/bin/ssh", APP_ALLOW | APP_LOG, uid, 0xC0A80001, 32),
                              false);
        apps.open();
        BRSPrefsPref& window = apps.pane().window();
        window.mainViewDidLoad(1280);
        // ftp is replaced by another file: validation marks it stale.
        apps.makeProgram("/usr/bin/ftp.new",
                         "\x7F"
                         "ELF new");
        // Renaming over the old file keeps the path that the rules name but puts a different file
        // behind it, which is what validation reports as stale.
        std::filesystem::rename(apps.root().real("/usr/bin/ftp.new"), apps.root().real("/usr/bin/ftp"));
        apps.ui().advancedApplicationsVaidateButton->click();
        // Validation finishes while events are served. If the stale mark never appears, the run
        // fails instead of saving a picture without the strike-through.
        if (!serveUntil([&] {
                return apps.applicationRow("ftp").data(HVOutlineSource::IsStaleRole).toBool();
            })) {
            throw std::runtime_error("ftp was not marked stale");
        }
        // Expanding shows every rule row. The first rule under ssh is selected, so it is
        // highlighted in the picture and is the rule that the Edit button opens below.
        apps.ui().advancedApplicationsOutlineView->expandAll();
        apps.select(apps.outline().index(0, 0, apps.applicationRow("ssh")));
        out.save(window, "pane-applications.png");

        // Edit acts on the ssh rule selected above, and the sheet it opens is what the second
        // picture captures.
        apps.ui().advancedApplicationsEditButton->click();
        out.save(apps.sheet(), "pane-application-sheet.png");
    });
}
