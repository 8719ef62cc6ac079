// The frame of a screenshot program, "<program> <folder>": the windows are
// rendered on Qt's offscreen platform and saved as PNG files in the folder,
// named on standard output at the end. A step that fails throws; the frame
// reports it and returns 1 after the program's fixtures (and the processes
// they started) are gone.
#pragma once

#include <QtGui/QImage>
#include <QtWidgets/QWidget>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include "offscreen_app.h"

namespace brs::test {

class ScreenshotFolder {
public:
    explicit ScreenshotFolder(QString folder) : folder_(std::move(folder)) {}

    // Lets what was just shown be painted, then saves the widget.
    void save(QWidget& widget, const char* file) {
        serveFor(std::chrono::milliseconds(300));
        save(widget.grab().toImage(), file);
    }
    void save(const QImage& image, const char* file) {
        if (!image.save(folder_ + QLatin1Char('/') + QLatin1String(file))) {
            throw std::runtime_error(std::string("could not write ") + file);
        }
        written_ += written_.isEmpty() ? QString() : QStringLiteral(", ");
        written_ += QLatin1String(file);
    }
    const QString& folder() const { return folder_; }
    const QString& written() const { return written_; }

private:
    QString folder_;
    QString written_;
};

inline int runScreenshots(int argc, char** argv,
                          const std::function<void(ScreenshotFolder&)>& shoot) {
    const std::string program = std::filesystem::path(argv[0]).filename().string();
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", program.c_str());
        return 2;
    }
    offscreenApp(program.c_str());
    ScreenshotFolder out(QString::fromLocal8Bit(argv[1]));
    try {
        shoot(out);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), e.what());
        return 1;
    }
    std::printf("Wrote %s\n", qPrintable(out.written()));
    return 0;
}

}  // namespace brs::test
