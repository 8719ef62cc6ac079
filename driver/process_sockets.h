// Which executable holds each socket of the machine: a map of socket inodes
// to the executables of the processes holding them, made by walking
// /proc/<pid>/fd on a thread of its own, never on the caller's. A socket
// the map does not know asks for a new walk; the caller hears of every
// finished walk through the callback and asks again.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

namespace brs::driver {

class ProcessSockets {
public:
    // refreshed runs on the walking thread after every walk.
    explicit ProcessSockets(std::function<void()> refreshed);
    ~ProcessSockets();
    ProcessSockets(const ProcessSockets&) = delete;
    ProcessSockets& operator=(const ProcessSockets&) = delete;

    enum class Found {
        named,    // exe holds the executable
        unnamed,  // a walk that began after the first question did not name it
        notYet,   // a walk is asked for or under way
    };
    // Never waits for a walk.
    Found find(uint32_t inode, std::string& exe);

    // The executable that names a socket: the one of every process holding
    // it, or "" when processes of different executables hold it (a socket
    // handed from one program to another names neither).
    static std::string executableOf(const std::string& procDir);

private:
    void run();
    std::unordered_map<uint32_t, std::string> walk() const;

    std::function<void()> refreshed_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    bool wanted_ = false;
    uint64_t walksBegun_ = 0;
    uint64_t walksDone_ = 0;
    std::unordered_map<uint32_t, std::string> executables_;  // by socket inode
    // Inodes asked about and not yet named: the walk count at the question.
    std::unordered_map<uint32_t, uint64_t> asked_;
    std::thread thread_;
};

}  // namespace brs::driver
