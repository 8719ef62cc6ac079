// One QApplication for the whole test program, on Qt's offscreen platform.
// It is never destroyed: at exit Qt's own globals may already be gone.
#pragma once

#include <QApplication>

namespace brs::test {

inline QApplication& qtApp() {
    static int argc = 1;
    static char name[] = "widgets_tests";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

}  // namespace brs::test
