// A program a test starts; ended by its pid (SIGTERM, then SIGKILL after a
// grace period) when the object goes, so no test leaves a process behind.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "threadsanitizer.h"

namespace brs::test {

class ChildProcess {
public:
    // Starts program with args; env entries are added to (or replace) the
    // test's own environment. stdout/stderr go to files in /tmp unless
    // captured is false.
    ChildProcess(std::string program, std::vector<std::string> args,
                 std::map<std::string, std::string> env = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    bool running();
    // Sends a signal to the process.
    void signal(int sig);
    // Waits for the exit; the status as waitpid gives it, nullopt on time-out.
    std::optional<int> wait(std::chrono::milliseconds timeout);
    // Ends the process by its pid and reaps it.
    void stop();
    std::string output() const;  // what it wrote to stdout and stderr

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
    std::string outputPath_;
};

// How much longer waits last in this build: ThreadSanitizer makes the
// programs under test several times slower, so a wait for something that
// comes is longer there (a wait that is met returns at once).
#ifdef BRS_THREAD_SANITIZER
inline constexpr int kWaitScale = 4;
#else
inline constexpr int kWaitScale = 1;
#endif

// Polls cond every 10 ms until it holds or the time-out (times kWaitScale)
// passes.
template <typename Cond>
bool waitFor(Cond cond, std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Runs a command to its end; exit code and combined output.
struct RunResult {
    int status = -1;
    std::string output;
};
RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& input = {},
                     const std::map<std::string, std::string>& env = {});

}  // namespace brs::test

#include <thread>

template <typename Cond>
bool brs::test::waitFor(Cond cond, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout * kWaitScale;
    while (std::chrono::steady_clock::now() < deadline) {
        if (cond()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return cond();
}
