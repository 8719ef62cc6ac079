// BRSUninstall [--root R]: removes the firewall from the machine after an
// administrator's authorization, then offers to restart.
#include <QApplication>
#include <string>

#include "brsuicontroller.h"
#include "localizable.h"
#include "paths.h"
#include "programinfo.h"
#include "syslogger.h"
#include "users/autostart.h"

int main(int argc, char** argv) {
    if (brs::answeredInfoRequest(argc, argv, "BRSUninstall",
                                 "usage: BRSUninstall [--root R]\n"
                                 "Removes the Brisel X firewall from this computer.\n")) {
        return 0;
    }
    brs::setLogIdentity("BRSUninstall");
    if (!brs::paths::takeRootArgument(argc, argv)) return 2;
    // It chooses the maintenance tool that pkexec runs as root: installed,
    // it takes the root it lies in, never the caller's BRS_ROOT or --root.
    const std::string bundle(brs::paths::kUninstallBundle);
    brs::paths::fixRootFromOwnLocation(bundle + "/" + std::string(brs::paths::kBundleProgramDir) +
                                       "/" + brs::users::bundleName(bundle));
    QApplication app(argc, argv);
    brs::installLocalizableTable(bundle);
    brs::uninstall::BRSUIContoller controller;
    controller.awakeFromNib();
    return app.exec();
}
