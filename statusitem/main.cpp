// BRSStatusItem [--root R]: the tray status item of one login session.
#include <signal.h>

#include <QtWidgets/QApplication>
#include <cstdio>

#include "brsdbustypes.h"
#include "brsstatusitem.h"
#include "localizable.h"
#include "paths.h"
#include "platform/programstart.h"
#include "programinfo.h"
#include "syslogger.h"

namespace {
constexpr const char* kUsage =
    "usage: BRSStatusItem [--root R]\n"
    "The tray status item: shows whether Brisel X 2 filters, switches filtering\n"
    "on and off and opens the configuration window. It runs only for the users\n"
    "the configuration window enabled it for.\n";
}

int main(int argc, char** argv) {
    // When brs::answeredInfoRequest reports that it handled the arguments itself, the program ends
    // with 0 before any root, logging or Qt setup.
    if (brs::answeredInfoRequest(argc, argv, "BRSStatusItem", kUsage)) return 0;
    // A root argument that cannot be taken prints the usage to stderr and ends the program with
    // status 2.
    if (!brs::paths::takeRootArgument(argc, argv)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    brs::setLogIdentity("BRSStatusItem");
    hvChooseOffscreenWithoutDisplay();
    QApplication app(argc, argv);
    // The status item has no window that keeps the program alive, so the event loop ends only
    // through the quit in the signal handler below.
    app.setQuitOnLastWindowClosed(false);
    brsRegisterDBusTypes();
    const QString bundle = QString::fromStdString(brs::paths::real(brs::paths::kStatusItemBundle));
    brs::installLocalizableTable(brs::paths::kStatusItemBundle);
    // SIGTERM is how the configuration window asks the status item to go.
    HVSignalPipe quitSignals;
    if (!quitSignals.install({SIGINT, SIGQUIT, SIGHUP, SIGTERM})) {
        brs::logMessage("BRSStatusItem: Could not install the signal handlers\n");
        return -1;
    }
    BRSStatusItem item;
    // A false initWithBundle ends the program with 0 before the event loop starts, so the signal
    // connection below is never made.
    if (!item.initWithBundle(bundle)) return 0;  // not for this user: no status item
    QObject::connect(&quitSignals, &HVSignalPipe::received, &item, [&item] {
        // willUnload runs before quit, while the event loop is still running.
        item.willUnload();
        QCoreApplication::quit();
    });
    return app.exec();
}
