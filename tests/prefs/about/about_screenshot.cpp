// Renders the setup assistant's three pages and the about panel offscreen:
// about_screenshot <folder> writes setup-intro.png, setup-services-1.png,
// setup-services-2.png and pane-about.png there. The about panel is shown
// open, after an update check against a small server on a loopback port.
#include <QtTest/QTest>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolButton>
#include <cstdio>

#include "brssetupassistant.h"
#include "pane_fixture.h"
#include "screenshot_folder.h"
#include "update_server.h"

namespace {

// A controller whose processSetupWithFlags does nothing, so paging through the assistant applies
// no setup.
class NoController : public BRSSetupAssistantControllerProtocol {
public:
    void processSetupWithFlags(uint32_t) override {}
};

// Each page is saved after its step: setToDefaults runs before the window is shown, continueAction
// leaves the intro, and nextAction reaches the second services page.
void saveAssistantPages(brs::test::ScreenshotFolder& out) {
    NoController controller;
    BRSSetupAssistant assistant(controller, nullptr);
    QDialog* window = assistant.mainwin();
    assistant.setToDefaults();
    window->show();
    out.save(*window, "setup-intro.png");
    assistant.continueAction();
    out.save(*window, "setup-services-1.png");
    assistant.nextAction();
    out.save(*window, "setup-services-2.png");
}

}  // namespace

int main(int argc, char** argv) {
    using namespace brs::test;
    return runScreenshots(argc, argv, [](ScreenshotFolder& out) {
        PaneSystem system;
        saveAssistantPages(out);

        UpdateServer server;
        server.serve(updateDescription("<key>version</key><integer>2320</integer>"));
        system.startDaemon();
        BRSPrefsOptions options;
        options.updateAddress = server.url("/update_10.2.plist");
        // The .invalid domain is reserved and never resolves, so no download can reach the
        // network.
        options.downloadAddress = QStringLiteral("https://download.invalid/");
        system.openPane(options);
        BRSPrefsPref& window = system.window();
        window.mainViewDidLoad(1280);
        system.unlockPane();
        // The about panel lives in the advanced tab view, so its tab is selected before the update
        // button is clicked.
        auto* tabs = window.findChild<QTabWidget*>("advancedViewMainTabView");
        tabs->setCurrentWidget(window.findChild<QWidget*>("advancedAboutTab"));
        QTest::mouseClick(window.findChild<QPushButton*>("advancedAboutUpdateButton"),
                          Qt::LeftButton);
        auto* status = window.findChild<QLabel*>("advancedAboutUpdateStatusField");
        // Saving only once the status reads "Up to date." keeps the picture from catching the
        // check midway; a check that never gets there aborts the run.
        if (!serveUntil([&] { return status->text() == QLatin1String("Up to date."); })) {
            throw std::runtime_error("the update check did not end");
        }
        out.save(window, "pane-about.png");
    });
}
