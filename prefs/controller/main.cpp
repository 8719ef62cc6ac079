// BRSPrefs: the configuration pane's program, the host and the pane in one
// window. --print-state starts it, prints its lock state, firewall state and
// location, and ends (for runs without anyone at the screen).
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <cstdio>
#include <cstring>

#include "brsprefsalerts.h"
#include "brsprefscontroller.h"
#include "brsprefspref.h"
#include "brsprefsviews.h"
#include "hvalertpanel.h"
#include "paths.h"
#include "programinfo.h"
#include "syslogger.h"
#include "ui_brsmainview.h"

namespace {

constexpr const char* kUsage =
    "usage: BRSPrefs [--root R] [--print-state]\n"
    "The configuration window of Brisel X 2. --print-state prints the lock\n"
    "state, the firewall state and the location, and ends.\n";

// Removes the first argument equal to flag by shifting the later ones down one place and reducing
// argc, e.g. {prog, --print-state, -x} with argc 3 becomes {prog, -x} with argc 2; argv[0] is
// never compared.
bool takeFlag(int& argc, char** argv, const char* flag) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], flag) == 0) {
            for (int j = i; j < argc - 1; ++j) argv[j] = argv[j + 1];
            --argc;
            return true;
        }
    }
    return false;
}

// Reads the state off the controller and the main view's widgets as restorePreferences and
// awakeFromNibFromAPI left them; an inert controller (no daemon) decides both the lock and the
// firewall lines.
void printState(const BRSPrefsController& controller, const BRSPrefsPref& window) {
    const auto& main = window.mainView()->ui();
    std::printf("Lock: %s\n", controller.isInert()        ? "none (the daemon is not running)"
                              : controller.isAuthorized() ? "open"
                                                          : "locked");
    // Index 0 of the status pop-up is read as on, any other index as off.
    std::printf("Firewall: %s\n", controller.isInert()                             ? "unknown"
                                  : main.mainViewStatusButton->currentIndex() == 0 ? "on"
                                                                                   : "off");
    std::printf("Location: %s\n", qPrintable(main.advancedRuleLocationField->text()));
}

}  // namespace

int main(int argc, char** argv) {
    // An answered info request ends the program before any Qt object exists.
    if (brs::answeredInfoRequest(argc, argv, "BRSPrefs", kUsage)) return 0;
    if (!brs::paths::takeRootArgument(argc, argv)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // Taken out before QApplication is given argc and argv, so Qt never receives it.
    const bool printOnly = takeFlag(argc, argv, "--print-state");
    brs::setLogIdentity("BRSPrefs");
    QApplication app(argc, argv);
    BRSLoadLocalizableTable();
    // The runner is replaced before the window and controller are built, so alerts they raise
    // while loading are printed too.
    if (printOnly) {
        // Nobody answers the alerts: they are printed and take their default.
        hvSetAlertPanelRunner([](const HVAlertPanel& panel) {
            std::printf("Alert: %s %s\n", qPrintable(panel.title), qPrintable(panel.message));
            return 0;
        });
    }

    BRSPrefsPref window;
    BRSPrefsController controller(window);
    // Queued: the quit is delivered through the event loop rather than inside the call that emits
    // the signal.
    QObject::connect(&controller, &BRSPrefsController::hostTerminationRequested, &app,
                     &QApplication::quit, Qt::QueuedConnection);
    // With no primary screen the small-screen width is passed, so the layout still gets a width.
    window.mainViewDidLoad(QGuiApplication::primaryScreen()
                               ? QGuiApplication::primaryScreen()->availableGeometry().width()
                               : BRSPrefsPref::kSmallScreenWidth);
    controller.restorePreferences();
    controller.awakeFromNibFromAPI();
    // Returning here skips show() and savePreferences(), so a print-only run writes back no
    // preferences.
    if (printOnly) {
        printState(controller, window);
        return 0;
    }
    window.show();
    const int status = app.exec();
    // Preferences are saved only once the event loop has ended, whatever status it returns.
    controller.savePreferences();
    return status;
}
