// What every user program with a window does at its start: the quit
// signals are turned into a Qt signal on the main thread (the handler only
// writes the signal's number into a pipe), and without a display the
// windows use Qt's offscreen platform.
#pragma once

#include <QtCore/QObject>
#include <initializer_list>

class QSocketNotifier;

class HVSignalPipe : public QObject {
    Q_OBJECT
public:
    // Installs the handler for each of signalNumbers; false when the pipe could
    // not be made (nothing is installed then). One pipe per process.
    bool install(std::initializer_list<int> signalNumbers);

signals:
    // On the thread that installed the pipe, once per signal received.
    void received(int signo);

private:
    QSocketNotifier* notifier_ = nullptr;
};

// Chooses Qt's offscreen platform when neither QT_QPA_PLATFORM, DISPLAY
// nor WAYLAND_DISPLAY is set. Call before the application object is made.
void hvChooseOffscreenWithoutDisplay();
