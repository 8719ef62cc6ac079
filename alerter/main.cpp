// BRSAlerter [--root R]: the alert application of one login session.
#include <signal.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "brsdbustypes.h"
#include "controller.h"
#include "localizable.h"
#include "paths.h"
#include "platform/programstart.h"
#include "programinfo.h"
#include "syslogger.h"

namespace {
// Printed for info requests, and on standard error when the root argument is rejected.
constexpr const char* kUsage =
    "usage: BRSAlerter [--root R]\n"
    "The alert application of one login session: shows the firewall's alerts\n"
    "and sends the rules they are answered with to the daemon. It runs only\n"
    "for the alert users the configuration window names.\n";
}

int main(int argc, char** argv) {
    if (brs::answeredInfoRequest(argc, argv, "BRSAlerter", kUsage)) return 0;
    if (!brs::paths::takeRootArgument(argc, argv)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    brs::setLogIdentity("BRSAlerter");
    hvChooseOffscreenWithoutDisplay();
    QApplication app(argc, argv);
    // Alert windows come and go, so closing the last one must not end the process; it ends through
    // the controller.
    app.setQuitOnLastWindowClosed(false);
    brsRegisterDBusTypes();
    brs::installLocalizableTable(brs::paths::kAlerterBundle);
    // SIGTERM is how the maintenance tool asks the alert application to quit.
    HVSignalPipe quitSignals;
    // These signals reach the event loop through quitSignals; without the handlers the program
    // exits with -1 before the controller exists.
    if (!quitSignals.install({SIGINT, SIGQUIT, SIGHUP, SIGABRT, SIGTERM})) {
        brs::logMessage("Could not install the signal handlers\n");
        return -1;
    }
    brs::alerter::Controller controller;
    QObject::connect(&quitSignals, &HVSignalPipe::received, &controller,
                     [&controller] { controller.terminate(); });
    controller.launch();
    const int status = app.exec();
    // Runs after the event loop returns, whichever way the quit was asked for.
    controller.shutdown();
    return status;
}
