/*
 * Runs test programs with fork and execv in two ways. ChildProcess keeps a long-running program in
 * its own process group, sends its stdout and stderr to a mkstemp file, and learns of its exit by
 * polling waitpid. running caches the exit status once the child is reaped, and wait, stop and the
 * destructor all build on that cache. runProgram instead runs a command to its end, feeding it
 * input through one pipe and collecting its combined output from another.
 */
#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace brs::test {
namespace {

// The pointers point into program and args, so both must outlive the execv call; runProgram copies
// its const args for this reason.
std::vector<char*> argvOf(const std::string& program, std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return argv;
}

void applyEnv(const std::map<std::string, std::string>& env) {
    for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
}

// mkstemp creates the file, so the child can open it by path without O_CREAT; the descriptor here
// is closed because only the child writes to it.
std::string tempOutputPath() {
    std::string tmpl = "/tmp/brs-child.XXXXXX";
    int fd = mkstemp(tmpl.data());
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    close(fd);
    return tmpl;
}

}  // namespace

ChildProcess::ChildProcess(std::string program, std::vector<std::string> args,
                           std::map<std::string, std::string> env)
    : outputPath_(tempOutputPath()) {
    auto argv = argvOf(program, args);
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // The child gets its own process group; stop and signal still reach it only by its pid.
        setpgid(0, 0);
        applyEnv(env);
        // If open fails, the child keeps the test's own stdout and stderr.
        int fd = open(outputPath_.c_str(), O_WRONLY | O_TRUNC);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
            close(fd);
        }
        execv(program.c_str(), argv.data());
        // A failed execv ends the child with exit status 127.
        _exit(127);
    }
}

ChildProcess::~ChildProcess() {
    stop();
    unlink(outputPath_.c_str());
}

bool ChildProcess::running() {
    // Once reaped, the pid is never passed to waitpid again, and status_ keeps the result for
    // wait.
    if (status_) return false;
    int st = 0;
    pid_t r = waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
        status_ = st;
        return false;
    }
    // r == -1 also counts as not running; status_ then stays empty, so wait returns nullopt as it
    // does on time-out.
    return r == 0;
}

void ChildProcess::signal(int sig) {
    if (running()) kill(pid_, sig);
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout) {
    if (waitFor([this] { return !running(); }, timeout)) return status_;
    return std::nullopt;
}

void ChildProcess::stop() {
    if (pid_ <= 0 || !running()) return;
    kill(pid_, SIGTERM);
    // The grace period is 5 s times kWaitScale, which waitFor applies, before SIGKILL.
    if (!wait(std::chrono::seconds(5))) {
        kill(pid_, SIGKILL);
        wait(std::chrono::seconds(5));
    }
}

std::string ChildProcess::output() const {
    std::ifstream in(outputPath_);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& input, const std::map<std::string, std::string>& env) {
    int inPipe[2];
    int outPipe[2];
    if (pipe(inPipe) != 0 || pipe(outPipe) != 0) throw std::runtime_error("pipe failed");
    auto argsCopy = args;
    auto argv = argvOf(program, argsCopy);
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        applyEnv(env);
        dup2(inPipe[0], 0);
        dup2(outPipe[1], 1);
        dup2(outPipe[1], 2);
        close(inPipe[1]);
        close(outPipe[0]);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    // The parent closes its copy of the write end, so read below returns 0 once the child and its
    // descendants close theirs.
    close(inPipe[0]);
    close(outPipe[1]);
    // Input is written on another thread while this one reads; otherwise a child that writes much
    // output before it reads all its input could fill both pipes and block both sides.
    std::thread writer([&] {
        std::size_t off = 0;
        while (off < input.size()) {
            ssize_t n = ::write(inPipe[1], input.data() + off, input.size() - off);
            if (n <= 0) break;
            off += static_cast<std::size_t>(n);
        }
        // Closing the write end gives the child end-of-file on stdin.
        close(inPipe[1]);
    });
    RunResult result;
    char buf[4096];
    ssize_t n;
    while ((n = read(outPipe[0], buf, sizeof buf)) > 0) result.output.append(buf, static_cast<std::size_t>(n));
    close(outPipe[0]);
    writer.join();
    int st = 0;
    waitpid(pid, &st, 0);
    // Death by a signal gives -1; a failed exec gives 127.
    result.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return result;
}

}  // namespace brs::test
