// One QApplication for the whole test program, on Qt's offscreen platform.
// It is never destroyed: at exit Qt's own globals may already be gone.
#pragma once

#include <QApplication>
#include <QString>
#include <ostream>

// Test failures show texts as texts.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace brs::test {

inline QApplication& notationApp() {
    static int argc = 1;
    static char name[] = "notation_tests";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

}  // namespace brs::test
