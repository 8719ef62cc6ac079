// BRSDaemon [-d] [-c] [--root R]: the supervisor, or with -c the worker it
// starts at its fixed path.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "paths.h"
#include "programinfo.h"
#include "supervisor.h"
#include "syslogger.h"
#include "worker.h"

namespace {

// The supervisor's root: --root, else BRS_ROOT, else the root its own
// program lies in (it is installed at the worker's fixed path).
void chooseSupervisorRoot(int& argc, char** argv) {
    const char* variable = std::getenv(brs::paths::kRootVariable);
    bool given = (variable && *variable);
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--root" || arg.rfind("--root=", 0) == 0) given = true;
    }
    brs::paths::takeRootArgument(argc, argv);
    if (given) return;
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return;
    std::string root = brs::paths::rootFromWorkerExecutable(std::string_view(path, std::size_t(n)));
    if (!root.empty()) brs::paths::setRoot(root);
}

}  // namespace

int main(int argc, char** argv) {
    if (brs::answeredInfoRequest(argc, argv, "BRSDaemon",
                                 "usage: BRSDaemon [-d] [-c] [--root R]\n"
                                 "Starts the firewall daemon (detached); -c runs the worker, "
                                 "-d keeps debugging output.\n")) {
        return 0;
    }
    brs::setLogIdentity("BRSDaemon");
    chooseSupervisorRoot(argc, argv);
    bool worker = false;
    bool debug = false;
    opterr = 0;  // any other option is ignored
    for (int option; (option = getopt(argc, argv, "dc")) != -1;) {
        if (option == 'c') worker = true;
        if (option == 'd') debug = true;
    }
    if (worker) brs::daemon::runWorker();
    brs::daemon::runSupervisor(debug);
}
