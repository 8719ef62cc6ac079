// The whole daemon side of the system in a temporary root: a private system
// bus, the driver with its simulated packet source and BRSDaemon staged at
// its fixed path, with the root's log socket read by a LogListener.
//
// The test process is made a child subreaper, so the detached supervisor and
// its worker become its children: their exit statuses can be read and every
// one of them is ended by its pid when the object goes.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "log_listener.h"
#include "records/records.h"
#include "sanitizer_reports.h"
#include "temp_root.h"

namespace brs::test {

class DaemonSystem {
public:
    // How the driver is started: its program is run by wrapper (for
    // example "ip netns exec NS") when one is given, with arguments added
    // to "--root R" (for example "--source netfilter").
    struct DriverLaunch {
        std::vector<std::string> wrapper;
        std::vector<std::string> arguments;
    };

    explicit DaemonSystem(DriverLaunch launch = {});  // bus and driver running, daemon staged
    ~DaemonSystem();

    const TempRoot& root() const { return root_; }
    LogListener& log() { return *log_; }
    const std::string& busAddress() const { return busAddress_; }
    std::string daemonProgram() const;

    // Starts the supervisor and returns once it detached; its pid then.
    pid_t startSupervisor();
    // Starts a worker directly (BRSDaemon -c), as the test's own child.
    pid_t startWorker();
    // Waits until the worker under the supervisor is serving all six
    // services; its pid.
    pid_t waitForServingWorker(pid_t supervisor, std::chrono::milliseconds timeout);
    // The exit status (as waitpid gives it) of a process of this system.
    std::optional<int> waitForExit(pid_t pid, std::chrono::milliseconds timeout);
    // Children of a process, found in /proc.
    static std::vector<pid_t> childrenOf(pid_t parent);

    void stopDriver();
    // Starts the driver again after stopDriver, as it was launched (with a
    // new key).
    void startDriver();
    // Ends the driver without letting it close its queue (the daemon's
    // connection is simply lost).
    void killDriver();
    // Queues raw message entries in the driver.
    void inject(const std::vector<brisel_message_entry>& entries);
    // The com.halvorn names owned on the bus.
    std::vector<std::string> busNames();
    uint32_t key() const;
    // ThreadSanitizer's reports of the bus, driver and daemon processes.
    std::vector<std::string> sanitizerReports() const { return reports_.reports(); }

private:
    void adopt(pid_t pid);

    TempRoot root_;
    SanitizerReportFiles reports_{root_};
    std::unique_ptr<LogListener> log_;
    std::unique_ptr<ChildProcess> bus_;
    std::string busAddress_;
    DriverLaunch launch_;
    std::unique_ptr<ChildProcess> driver_;
    std::vector<pid_t> adopted_;
};

// The QCoreApplication the bus connections of a test process need; made
// once, never freed.
void ensureQtApplication();

// Six names the daemon registers, in the order it registers them.
extern const std::vector<std::string> kDaemonServiceNames;

}  // namespace brs::test
