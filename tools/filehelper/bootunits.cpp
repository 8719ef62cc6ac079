/*
 * Enables or disables the driver's and the daemon's systemd units by running systemctl as a child
 * process and waiting for its exit status. setBootUnitsEnabled builds the argument list, and
 * runAndWait spawns the program and collects its status.
 */
#include "bootunits.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

#include "hvutil.h"
#include "paths.h"
#include "syslogger.h"

extern char** environ;

namespace brs::filehelper {

int runAndWait(const char* program, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawnp searches PATH for program and passes on the current environment; it returns an
    // error number rather than setting errno.
    int error = posix_spawnp(&pid, program, nullptr, nullptr, argv.data(), environ);
    if (error != 0) {
        logMessage("brsfilehelper: Could not run %s: %s\n", program, hv_strerror(error).c_str());
        return -1;
    }
    int status = 0;
    // waitpid is retried when a signal interrupts it, so a signal does not lose the child's exit
    // status.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    // A child that is killed by a signal counts as -1, the same as a failed start.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool setBootUnitsEnabled(bool enabled) {
    std::vector<std::string> args;
    // Under root R the command becomes "systemctl --root=R --quiet enable BRSDriver.service
    // BRSDaemon.service"; at the real root, --root is left out.
    if (!paths::isRealRoot()) args.push_back("--root=" + paths::root());
    args.push_back("--quiet");
    args.push_back(enabled ? "enable" : "disable");
    for (const char* unit : kBootUnits) args.push_back(unit);
    int status = runAndWait("systemctl", args);
    if (status != 0) {
        logMessage("brsfilehelper: systemctl could not %s the units of the driver and the daemon\n",
                   enabled ? "enable" : "disable");
    }
    return status == 0;
}

}  // namespace brs::filehelper
