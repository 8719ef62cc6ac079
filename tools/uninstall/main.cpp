// BRSUninstall [--root R]: removes the firewall from the machine after an
// administrator's authorization, then offers to restart.
#include <QApplication>

#include "brsuicontroller.h"
#include "paths.h"
#include "programinfo.h"
#include "syslogger.h"

int main(int argc, char** argv) {
    if (brs::answeredInfoRequest(argc, argv, "BRSUninstall",
                                 "usage: BRSUninstall [--root R]\n"
                                 "Removes the Brisel X firewall from this computer.\n")) {
        return 0;
    }
    brs::setLogIdentity("BRSUninstall");
    if (!brs::paths::takeRootArgument(argc, argv)) return 2;
    QApplication app(argc, argv);
    brs::uninstall::BRSUIContoller controller;
    controller.awakeFromNib();
    return app.exec();
}
