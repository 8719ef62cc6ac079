#include "supervisor.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "hvutil.h"
#include "paths.h"
#include "platform/userlocale.h"
#include "syslogger.h"
#include "threadsanitizer.h"
#include "users/olderlayout.h"


namespace brs::daemon {
namespace {

// The worker's environment: the locale's variables, and in a
// ThreadSanitizer build the sanitizer's options (suppressions, where reports
// go); nothing else.
std::string workerSanitizerOptions() {
#ifdef BRS_THREAD_SANITIZER
    if (const char* options = std::getenv("TSAN_OPTIONS")) return std::string("TSAN_OPTIONS=") + options;
#endif
    return {};
}

volatile sig_atomic_t workerPid = 0;

void supervisorSignal(int) {
    if (workerPid > 0) kill(workerPid, SIGINT);
    _exit(0);
}

// Starts the worker; its pid, or -1 when no child could be made.
pid_t startWorker(const std::string& workerPath, bool debug) {
    const char* option = debug ? "-dc" : "-c";
    char* const argv[] = {const_cast<char*>(workerPath.c_str()), const_cast<char*>(option), nullptr};
    // The system's language (systemd gives it from locale.conf) goes on to
    // the worker: its archives are written in it.
    std::vector<std::string> variables = localeEnvironment();
    if (std::string sanitizer = workerSanitizerOptions(); !sanitizer.empty()) {
        variables.push_back(std::move(sanitizer));
    }
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execve(workerPath.c_str(), argv, envp.data());
        logMessage("BRSDaemon: Failed to exec\n");
        _exit(1);
    }
    return pid;
}

}  // namespace

void runSupervisor(bool debug) {
    if (::daemon(1, 0) != 0) {
        char text[40];
        hv_strerror_r(errno, text, sizeof text);
        std::printf("Could not fork %s\n", text);
        std::exit(-1);
    }
    std::signal(SIGINT, supervisorSignal);
    std::signal(SIGQUIT, supervisorSignal);
    // What an older installation left at the places of its layout is
    // carried to the current places before any worker reads or writes them.
    users::moveOlderLayout("BRSDaemon");
    users::makeSystemFolders();
    const std::string workerPath = paths::real(paths::kDaemonWorker);
    uint8_t restarts = 0;
    // The signals wait while a worker starts, so none falls between its
    // start and the moment its pid is known.
    sigset_t stopping;
    sigemptyset(&stopping);
    sigaddset(&stopping, SIGINT);
    sigaddset(&stopping, SIGQUIT);
    for (;;) {
        sigprocmask(SIG_BLOCK, &stopping, nullptr);
        pid_t pid = startWorker(workerPath, debug);
        if (pid < 0) {
            logMessage("BRSDaemon: Failed to start child\n");
            std::exit(1);
        }
        workerPid = pid;
        sigprocmask(SIG_UNBLOCK, &stopping, nullptr);
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        workerPid = 0;
        if (restarts > 10) {
            logMessage("BRSDaemon: Child died too many times, giving up\n");
            std::exit(1);
        }
        logMessage("BRSDaemon: Child died, restarting\n");
        ++restarts;
    }
}

}  // namespace brs::daemon
