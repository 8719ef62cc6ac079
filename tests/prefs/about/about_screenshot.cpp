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
#include "update_server.h"

namespace {

class NoController : public BRSSetupAssistantControllerProtocol {
public:
    void processSetupWithFlags(uint32_t) override {}
};

bool saveAssistantPages(const QString& folder) {
    NoController controller;
    BRSSetupAssistant assistant(controller, nullptr);
    QDialog* window = assistant.mainwin();
    assistant.setToDefaults();
    window->show();
    auto settle = [] {
        brs::test::pumpUntil([] { return false; }, std::chrono::milliseconds(200));
    };
    settle();
    if (!window->grab().save(folder + QStringLiteral("/setup-intro.png"))) return false;
    assistant.continueAction();
    settle();
    if (!window->grab().save(folder + QStringLiteral("/setup-services-1.png"))) return false;
    assistant.nextAction();
    settle();
    return window->grab().save(folder + QStringLiteral("/setup-services-2.png"));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: about_screenshot <folder>\n");
        return 2;
    }
    using namespace brs::test;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    PaneSystem system;
    if (!saveAssistantPages(folder)) return 1;

    UpdateServer server;
    server.serve(updateDescription("<key>version</key><integer>2320</integer>"));
    system.startDaemon();
    system.services().setPolkitAnswer(getuid(), PolkitAnswer::Yes);
    BRSPrefsOptions options;
    options.updateAddress = server.url("/update_10.2.plist");
    options.downloadAddress = QStringLiteral("https://download.invalid/");
    system.openPane(options);
    BRSPrefsPref& window = system.window();
    window.mainViewDidLoad(1280);
    QTest::mouseClick(window.findChild<QToolButton*>("pantherAuthViewButton"), Qt::LeftButton);
    if (!pumpUntil([&] { return system.pane().isAuthorized(); })) {
        std::fprintf(stderr, "about_screenshot: the lock did not open\n");
        return 1;
    }
    auto* tabs = window.findChild<QTabWidget*>("advancedViewMainTabView");
    tabs->setCurrentWidget(window.findChild<QWidget*>("advancedAboutTab"));
    QTest::mouseClick(window.findChild<QPushButton*>("advancedAboutUpdateButton"), Qt::LeftButton);
    auto* status = window.findChild<QLabel*>("advancedAboutUpdateStatusField");
    if (!pumpUntil([&] { return status->text() == QLatin1String("Up to date."); })) {
        std::fprintf(stderr, "about_screenshot: the update check did not end\n");
        return 1;
    }
    pumpUntil([] { return false; }, std::chrono::milliseconds(300));
    if (!window.grab().save(folder + QStringLiteral("/pane-about.png"))) return 1;
    std::printf(
        "Wrote setup-intro.png, setup-services-1.png, setup-services-2.png, "
        "pane-about.png\n");
    return 0;
}
