// One QApplication for the whole test program, on Qt's offscreen platform.
// It is never destroyed: at exit Qt's own globals may already be gone.
#pragma once

#include <QApplication>

#include "offscreen_app.h"
#include <QString>
#include <ostream>

// Test failures show texts as texts.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace brs::test {

inline QApplication& notationApp() { return offscreenApp("notation_tests"); }

}  // namespace brs::test
