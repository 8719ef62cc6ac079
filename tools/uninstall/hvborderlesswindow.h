// A window without a title bar that still becomes the key and main window:
// it takes focus and keyboard input like a framed one.
#pragma once

#include <QWidget>

namespace brs {

class HVBorderlessWindow : public QWidget {
    Q_OBJECT
public:
    explicit HVBorderlessWindow(QWidget* parent = nullptr);

    bool canBecomeKeyWindow() const { return true; }
    bool canBecomeMainWindow() const { return true; }

    // Centres the window on its screen and brings it to the front as the
    // window that takes the keyboard.
    void centerAndMakeKey();
};

}  // namespace brs
