// One QApplication for the whole test program, on Qt's offscreen platform.
// It is never destroyed: at exit Qt's own globals may already be gone.
#pragma once

#include <QApplication>

#include "offscreen_app.h"

namespace brs::test {

inline QApplication& qtApp() { return offscreenApp("widgets_tests"); }

}  // namespace brs::test
