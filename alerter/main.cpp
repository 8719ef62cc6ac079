// BRSAlerter [--root R]: the alert application of one login session.
#include <QApplication>
#include <QLocale>
#include <QSocketNotifier>
#include <QTranslator>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "brsdbustypes.h"
#include "controller.h"
#include "paths.h"
#include "syslogger.h"

namespace {

int signalPipe[2] = {-1, -1};

// Only writes the signal's number; the orderly end runs on the main thread.
void onSignal(int signo) {
    const int saved = errno;
    const char byte = static_cast<char>(signo);
    [[maybe_unused]] ssize_t written = write(signalPipe[1], &byte, 1);
    errno = saved;
}

bool installSignalPipe() {
    if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // SIGTERM is how the maintenance tool asks the alert application to quit.
    for (int signo : {SIGINT, SIGQUIT, SIGHUP, SIGABRT, SIGTERM}) sigaction(signo, &action, nullptr);
    return true;
}

// Without a display the windows use Qt's offscreen platform.
void chooseOffscreenWithoutDisplay() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (!brs::paths::takeRootArgument(argc, argv)) {
        std::fprintf(stderr, "usage: BRSAlerter [--root R]\n");
        return 2;
    }
    brs::setLogIdentity("BRSAlerter");
    chooseOffscreenWithoutDisplay();
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    brsRegisterDBusTypes();
    QTranslator translator;
    const QString resources = QString::fromStdString(brs::paths::real(brs::paths::kAlerterBundle)) +
                              QStringLiteral("/Contents/Resources");
    if (translator.load(QLocale(), QStringLiteral("Localizable"), QStringLiteral("_"), resources,
                        QStringLiteral(".qm"))) {
        app.installTranslator(&translator);
    }
    if (!installSignalPipe()) {
        brs::logMessage("Could not install the signal handlers\n");
        return -1;
    }
    brs::alerter::Controller controller;
    QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &controller, [&controller] {
        char byte = 0;
        while (read(signalPipe[0], &byte, 1) > 0) {
        }
        controller.terminate();
    });
    controller.launch();
    const int status = app.exec();
    controller.shutdown();
    return status;
}
