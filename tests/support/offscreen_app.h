// One QApplication for a whole test, screenshot or benchmark program, on Qt's
// offscreen platform, and serving its events until a condition holds. The
// application is never destroyed: at exit Qt's own globals may already be
// gone.
#pragma once

#include <QtCore/QCoreApplication>
#include <QtWidgets/QApplication>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace brs::test {

inline QApplication& offscreenApp(const char* programName) {
    static int argc = 1;
    static std::string name = programName;
    static char* argv[] = {name.data(), nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Serves the main thread's events (and so the windows' modal sessions)
// until cond holds or the time passes; true when it held.
inline bool serveUntil(const std::function<bool()>& cond,
                       std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!cond()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Serves events for a while, so that what was just shown is painted.
inline void serveFor(std::chrono::milliseconds time) {
    serveUntil([] { return false; }, time);
}

}  // namespace brs::test
