// brsfilehelper [--root R] option...: the maintenance tool the package's
// scripts and the uninstaller run as root to install and remove the system.
// --root counts only for a tool run from outside an installed system.
#include <string>
#include <vector>

#include "dispatch.h"
#include "paths.h"
#include "programinfo.h"
#include "syslogger.h"

namespace {

constexpr const char* kUsage =
    "usage: brsfilehelper [--root R] option...\n"
    "Carries out the options in the order given:\n"
    "  -removeold     remove what an older version left\n"
    "  -basicremove   move the system's programs and start-up pieces aside\n"
    "  -fullremove    remove the system, its logs and the users' settings\n"
    "  -addrc         enable the start of the driver and the daemon at boot\n"
    "  -modsyspref    list the configuration window in the applications menu\n"
    "  -modlogin      add the alert application to the alert users' login items\n"
    "  -cleanlogin    remove the system's login items of every user\n"
    "  -updatecaches  refresh the driver caches (none on this system)\n"
    "  -quitalerter   ask every running alert application to quit\n";

}  // namespace

int main(int argc, char** argv) {
    if (brs::answeredInfoRequest(argc, argv, "brsfilehelper", kUsage)) return 0;
    brs::setLogIdentity("brsfilehelper");
    if (!brs::paths::takeRootArgument(argc, argv)) {
        brs::logMessage("brsfilehelper: Not enough args\n");
        return 1;
    }
    // Installed, it runs as root for whoever started it: its root is where
    // it lies, whatever the caller's --root or environment says.
    brs::paths::fixRootFromOwnLocation(brs::paths::kFileHelperProgram);
    return brs::filehelper::runOptions(std::vector<std::string>(argv + 1, argv + argc));
}
