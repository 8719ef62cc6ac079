// Which executable holds each socket of the machine: a map of socket inodes
// to the executables of the processes holding them, made by walking
// /proc/<pid>/fd on a thread of its own, never on the caller's. The same
// walk lists the sockets without ports that socket diagnostics cannot find
// (ICMP ping sockets, raw sockets) from the namespace's /proc/net tables. A socket
// the map does not know asks for a new walk; the caller hears of every
// finished walk through the callback and asks again.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <optional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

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

    // A socket without ports: a ping socket by the echo identifier its
    // port sets, or a raw socket by its IP protocol (number).
    struct PortlessQuery {
        bool ipv6 = false;
        bool raw = false;
        uint16_t number = 0;
        // Raw sockets only: the sending socket's uid, when the queue gave
        // it. Raw sockets have no identifier: the one raw socket of the
        // protocol under that uid names the packet's socket; several name
        // none.
        std::optional<uint32_t> uid;
    };
    struct PortlessSocket {
        uint32_t uid;
        uint32_t inode;
    };
    // named: socket holds the socket; unnamed: a walk that began after the
    // first question found none (or, for raw sockets, more than one).
    // askedAt is the question's own: empty at the first question, kept by
    // the caller for the next ones. Never waits for a walk.
    Found findPortless(const PortlessQuery& query, PortlessSocket& socket, std::optional<uint64_t>& askedAt);

    // The executable that names a socket: the one of every process holding
    // it, or "" when processes of different executables hold it (a socket
    // handed from one program to another names neither).
    static std::string executableOf(const std::string& procDir);

    // One /proc/net/{icmp,icmp6,raw,raw6} table: the sockets it lists.
    struct PortlessEntry {
        bool ipv6;
        bool raw;
        uint16_t number;
        uint32_t uid;
        uint32_t inode;
    };
    static std::vector<PortlessEntry> parsePortlessTable(const std::string& text, bool ipv6, bool raw);

private:
    void run();
    std::unordered_map<uint32_t, std::string> walk() const;
    static std::vector<PortlessEntry> walkPortless();
    // Whether a whole walk began after a question first asked at askedAt;
    // when not, one is asked for. Under mutex_.
    bool walkedSince(uint64_t askedAt);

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
    std::vector<PortlessEntry> portless_;
    std::thread thread_;
};

}  // namespace brs::driver
