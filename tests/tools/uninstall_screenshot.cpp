// Renders the uninstaller's three views offscreen and saves them as
// uninstall-main.png, uninstall-progress.png and uninstall-finish.png in the
// folder given, for the documentation.
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <cstdio>

#include "brsuicontroller.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    brs::uninstall::BRSUIContoller controller;
    controller.awakeFromNib();
    const auto& views = controller.views();
    bool ok = true;
    for (auto [view, name] : {std::pair{views.mainwin, "uninstall-main.png"},
                              std::pair{views.progesswin, "uninstall-progress.png"},
                              std::pair{views.finishwin, "uninstall-finish.png"}}) {
        views.views->setCurrentWidget(view);
        ok = controller.newWin().grab().save(out.filePath(QString::fromLatin1(name))) && ok;
    }
    if (!ok) std::fprintf(stderr, "uninstall_screenshot: could not save the images\n");
    return ok ? 0 : 1;
}
