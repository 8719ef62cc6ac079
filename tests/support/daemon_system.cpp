/*
 * Sets up the daemon side of a test inside a TempRoot. It creates the root's directories, a
 * LogListener on its log socket and a private dbus-daemon whose address is exported as
 * DBUS_SYSTEM_BUS_ADDRESS, then starts the driver and stages a copy of BRSDaemon. Detached
 * processes are found through the child-subreaper setting and /proc: childrenOf reads each
 * process's parent from /proc/PID/stat. adopt records the pids it finds so the destructor can kill
 * and reap them. Readiness is always polled with waitFor, checking for the bus socket file, new
 * "BRSDriver: Serving" log lines, or bus names listed by dbus-send.
 */
#include "daemon_system.h"

#include <QtCore/QCoreApplication>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "driver/driver_client.h"
#include "paths.h"
#include "private_buses.h"

namespace brs::test {
namespace fs = std::filesystem;

const std::vector<std::string> kDaemonServiceNames = {
    "com.halvorn.BRSDaemonServerForAlerter",    "com.halvorn.BRSDaemonServerForStatusItem",
    "com.halvorn.BRSDaemonServerForPrefs",      "com.halvorn.BRSDaemonPNSServerForAlerter",
    "com.halvorn.BRSDaemonPNSServerForPrefs",   "com.halvorn.BRSDaemonPNSServerForStatusItem",
};

void ensureQtApplication() {
    // A widget test has made its QApplication already.
    if (QCoreApplication::instance()) return;
    // Qt requires argc and argv to outlive the application object, so all three are static and
    // last until the process ends.
    static int argc = 1;
    static char name[] = "brs-test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* application = new QCoreApplication(argc, argv);
    (void)application;
}

namespace {

// The command name in parentheses may hold spaces or ')', so parsing starts after the last ')'.
// For "123 (a b) S 45 …", the text from close + 2 is "S 45 …", giving state 'S' and parent 45. A
// process that has already gone yields an empty line and -1.
pid_t parentOf(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    auto close = line.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    pid_t parent = -1;
    rest >> state >> parent;
    return parent;
}

}  // namespace

DaemonSystem::DaemonSystem(DriverLaunch launch) {
    // Orphans of our children (the detached supervisor, its workers) become
    // our children, to be waited for and ended by pid.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    // These directories must exist before the log listener binds its socket and before the bus and
    // driver use the root.
    for (std::string_view dir : {std::string_view("/dev"), std::string_view("/etc"), paths::kLogDir,
                                 std::string_view("/var/run/dbus"), paths::kSupportDir}) {
        fs::create_directories(root_.real(dir));
    }
    // The listener starts before the driver, so startDriver can count the driver's "Serving"
    // lines.
    log_ = std::make_unique<LogListener>(root_.real(paths::kLogSocket));

    // The permissive private bus the demo runs too.
    const std::string config = dbusConfigDir() + "/private-system-bus.conf";
    const std::string socket = root_.real(paths::kSystemBusSocket);
    busAddress_ = "unix:path=" + socket;
    bus_ = std::make_unique<ChildProcess>(
        "/usr/bin/dbus-daemon",
        std::vector<std::string>{"--config-file=" + config, "--nofork", "--address=" + busAddress_});
    // The bus counts as ready once its socket file appears; on time-out the bus's own output goes
    // into the error.
    if (!waitFor([&] { return fs::exists(socket); })) {
        throw std::runtime_error("the private bus did not start: " + bus_->output());
    }
    // Exported for this process and the children it starts later; busNames passes the address
    // explicitly instead.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", busAddress_.c_str(), 1);

    // Kept so that startDriver can relaunch the driver the same way after stopDriver.
    launch_ = std::move(launch);
    startDriver();
    const std::string staged = daemonProgram();
    // The daemon runs from its fixed path inside the root, so it is copied there and made
    // executable.
    fs::copy_file(buildDir() + "/daemon/BRSDaemon", staged, fs::copy_options::overwrite_existing);
    chmod(staged.c_str(), 0755);
}

DaemonSystem::~DaemonSystem() {
    // A failed test shows what the programs said: the reason is often there.
    if (::testing::Test::HasFailure()) {
        std::fprintf(stderr, "The system log of this test:\n");
        for (const LogLine& line : log_->lines()) {
            std::fprintf(stderr, "  %s: %s\n", line.ident.c_str(), line.text.c_str());
        }
    }
    // Adopted processes get SIGKILL without a grace period; as children through the subreaper
    // setting, they can be reaped here.
    for (pid_t pid : adopted_) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    driver_.reset();
    bus_.reset();
    unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

std::string DaemonSystem::daemonProgram() const {
    return root_.real(paths::kDaemonWorker);
}

// Duplicates are skipped, so each pid is killed and reaped once.
void DaemonSystem::adopt(pid_t pid) {
    for (pid_t known : adopted_) {
        if (known == pid) return;
    }
    adopted_.push_back(pid);
}

std::vector<pid_t> DaemonSystem::childrenOf(pid_t parent) {
    std::vector<pid_t> children;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        // Only all-digit entries in /proc are processes; one that exits during the scan reads as
        // parent -1 and is left out.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = std::stoi(name);
        if (parentOf(pid) == parent) children.push_back(pid);
    }
    return children;
}

pid_t DaemonSystem::startSupervisor() {
    // Children that already exist, such as workers from startWorker, are excluded so they are not
    // taken for the new supervisor.
    const std::vector<pid_t> before = childrenOf(getpid());
    ChildProcess launcher(daemonProgram(), {});
    // The launcher must exit within 10 s; its detached child is then reparented to this process.
    // The launcher is reaped by ChildProcess, so it is missing from later scans.
    if (!launcher.wait(std::chrono::seconds(10))) throw std::runtime_error("BRSDaemon did not detach");
    pid_t supervisor = -1;
    waitFor([&] {
        for (pid_t pid : childrenOf(getpid())) {
            std::error_code error;
            const auto exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
            bool known = false;
            for (pid_t old : before) known = known || old == pid;
            // A new child whose executable is the staged daemon counts as the supervisor; if
            // several match, the last one scanned wins.
            if (!known && !error && exe == daemonProgram()) supervisor = pid;
        }
        return supervisor > 0;
    });
    if (supervisor <= 0) throw std::runtime_error("no supervisor found");
    adopt(supervisor);
    return supervisor;
}

// Forked directly rather than through ChildProcess, so the worker writes to the test's own output;
// adopt still ensures it is killed.
pid_t DaemonSystem::startWorker() {
    pid_t pid = fork();
    if (pid == 0) {
        const std::string program = daemonProgram();
        execl(program.c_str(), program.c_str(), "-c", static_cast<char*>(nullptr));
        _exit(127);
    }
    adopt(pid);
    return pid;
}

pid_t DaemonSystem::waitForServingWorker(pid_t supervisor, std::chrono::milliseconds timeout) {
    pid_t worker = -1;
    waitFor(
        [&] {
            auto children = childrenOf(supervisor);
            if (children.size() != 1) return false;
            worker = children.front();
            auto names = busNames();
            for (const auto& name : kDaemonServiceNames) {
                if (std::find(names.begin(), names.end(), name) == names.end()) return false;
            }
            return true;
        },
        timeout);
    if (worker > 0) adopt(worker);
    return worker;
}

std::optional<int> DaemonSystem::waitForExit(pid_t pid, std::chrono::milliseconds timeout) {
    int status = 0;
    pid_t reaped = 0;
    // waitpid returns 0 while the process runs and the pid once it is reaped. A return of -1 also
    // ends the poll, but it gives nullopt.
    waitFor([&] { return (reaped = waitpid(pid, &status, WNOHANG)) != 0; }, timeout);
    if (reaped != pid) return std::nullopt;
    // A reaped pid is dropped, so the destructor never kills a pid the system has reused.
    std::erase(adopted_, pid);
    return status;
}

void DaemonSystem::startDriver() {
    std::vector<std::string> command = launch_.wrapper;
    // The command is the wrapper (if any), then the driver path, "--root" and the root, then the
    // launch arguments. Its first element is passed to execv, which does no PATH search, so it
    // must be a path.
    command.insert(command.end(), {buildDir() + "/driver/BRSDriver", "--root", root_.path()});
    command.insert(command.end(), launch_.arguments.begin(), launch_.arguments.end());
    auto serving = [&] {
        std::size_t count = 0;
        for (const std::string& text : log_->texts()) count += text.find("BRSDriver: Serving") != std::string::npos;
        return count;
    };
    // Counting against the earlier total makes a restart wait for a new line. For example, with
    // one "Serving" line already logged, startDriver waits for a second.
    const std::size_t before = serving();
    driver_ = std::make_unique<ChildProcess>(command.front(),
                                             std::vector<std::string>(command.begin() + 1, command.end()));
    if (!waitFor([&] { return serving() > before; }, std::chrono::seconds(10))) {
        throw std::runtime_error("the driver did not start: " + driver_->output());
    }
}

void DaemonSystem::stopDriver() {
    // SIGTERM, then SIGKILL after the grace period.
    driver_->stop();
}

void DaemonSystem::killDriver() {
    driver_->signal(SIGKILL);
    // The result is not checked; the child is only reaped if it exits within 10 s.
    driver_->wait(std::chrono::seconds(10));
}

void DaemonSystem::inject(const std::vector<brisel_message_entry>& entries) {
    std::string input;
    for (const auto& entry : entries) {
        // Each entry is encoded by encodeRecord and the bytes are concatenated; brsdriverctl reads
        // them from stdin.
        auto bytes = encodeRecord(entry);
        input.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    RunResult result = runProgram(buildDir() + "/driver/brsdriverctl",
                                  {"--root", root_.path(), "inject"}, input);
    if (result.status != 0) throw std::runtime_error("inject failed: " + result.output);
}

std::vector<std::string> DaemonSystem::busNames() {
    RunResult result = runProgram("/usr/bin/dbus-send",
                                  {"--bus=" + busAddress_, "--print-reply", "--dest=org.freedesktop.DBus",
                                   "/org/freedesktop/DBus", "org.freedesktop.DBus.ListNames"});
    std::vector<std::string> names;
    std::istringstream lines(result.output);
    // dbus-send prints each name as a quoted string on its own line. The text kept runs from after
    // the quote before the searched prefix to the line's last quote.
    for (std::string line; std::getline(lines, line);) {
        auto at = line.find("\"com.halvorn.");
        if (at != std::string::npos) names.push_back(line.substr(at + 1, line.rfind('"') - at - 1));
    }
    return names;
}

uint32_t DaemonSystem::key() const {
    uint32_t key = 0;
    // The value comes from device_setup_key through the pointer.
    device_setup_key(&key);
    return key;
}

}  // namespace brs::test
