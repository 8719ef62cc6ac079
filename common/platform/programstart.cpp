/*
 * Turns handled signals into the received Qt signal. The handler writes each signal number as one
 * byte into a process-wide pipe, and a socket notifier on the read end emits that number on the
 * installing object's thread.
 */
#include "programstart.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QtCore/QSocketNotifier>
#include <cerrno>

namespace {

int signalPipe[2] = {-1, -1};

// Only writes the signal's number; the work runs on the main thread.
void onSignal(int signo) {
    const int saved = errno;
    const char byte = static_cast<char>(signo);
    // The write end is non-blocking, so when the pipe is full the byte is lost rather than the
    // handler blocking.
    [[maybe_unused]] ssize_t written = write(signalPipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

bool HVSignalPipe::install(std::initializer_list<int> signalNumbers) {
    // Repeated calls keep the one pipe and the one notifier and only add handlers.
    if (signalPipe[0] < 0 && pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signo : signalNumbers) sigaction(signo, &action, nullptr);
    if (notifier_ == nullptr) {
        notifier_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, [this] {
            char byte = 0;
            while (read(signalPipe[0], &byte, 1) > 0) emit received(byte);
        });
    }
    return true;
}

void hvChooseOffscreenWithoutDisplay() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
}
