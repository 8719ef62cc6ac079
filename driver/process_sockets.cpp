/*
 * Maps socket inodes to the executables that hold them, and lists ping and raw sockets, from walks
 * of /proc run on a thread of its own. Lookups read only the last finished walk's results under
 * mutex_; when those give no answer, they ask for another walk. A question gets its final unnamed
 * answer only after a walk that began after it, judged by walksBegun_ and walksDone_. After each
 * walk the thread swaps in the results, drops the answered questions and runs the callback.
 */
#include "process_sockets.h"

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <tuple>

#include "paths.h"
#include "syslogger.h"

namespace brs::driver {
namespace {

constexpr std::size_t kMaxAsked = 4096;

std::string readLink(const std::string& path) {
    char buf[4096];
    // readlink does not end the text with a zero and gives -1 on failure; both a failure and an
    // empty link give "".
    ssize_t n = ::readlink(path.c_str(), buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

bool isNumber(const char* s) {
    if (*s == 0) return false;
    for (; *s; ++s) {
        if (*s < '0' || *s > '9') return false;
    }
    return true;
}

// "socket:[123]" → 123; 0 for any other link.
uint32_t socketInode(const std::string& link) {
    constexpr std::string_view prefix = "socket:[";
    // At least one digit must sit between the brackets. A value above 32 bits also gives 0, so 0
    // always means no socket.
    if (link.size() < prefix.size() + 2 || link.compare(0, prefix.size(), prefix) != 0 || link.back() != ']')
        return 0;
    uint64_t inode = 0;
    for (std::size_t i = prefix.size(); i + 1 < link.size(); ++i) {
        char c = link[i];
        if (c < '0' || c > '9') return 0;
        inode = inode * 10 + static_cast<uint64_t>(c - '0');
        if (inode > UINT32_MAX) return 0;
    }
    return static_cast<uint32_t>(inode);
}

}  // namespace

// thread_ is the last member, so the walking thread starts only once every other member is built.
ProcessSockets::ProcessSockets(std::function<void()> refreshed)
    : refreshed_(std::move(refreshed)), thread_([this] { run(); }) {}

ProcessSockets::~ProcessSockets() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

bool ProcessSockets::walkedSince(uint64_t askedAt) {
    // walksBegun_ counts a walk when it starts. A question asked at walksBegun_ = 3, while walk 3
    // may already have read /proc, needs walksDone_ = 4 before it is final.
    if (walksDone_ > askedAt) return true;
    if (!wanted_) {
        wanted_ = true;
        wake_.notify_all();
    }
    return false;
}

ProcessSockets::Found ProcessSockets::find(uint32_t inode, std::string& exe) {
    std::lock_guard lock(mutex_);
    if (auto it = executables_.find(inode); it != executables_.end()) {
        exe = it->second;
        return exe.empty() ? Found::unnamed : Found::named;
    }
    auto asked = asked_.find(inode);
    if (asked == asked_.end()) {
        // The table of open questions is bounded: when full it is emptied, and each later question
        // starts its wait anew.
        if (asked_.size() >= kMaxAsked) asked_.clear();
        asked = asked_.emplace(inode, walksBegun_).first;
    }
    return walkedSince(asked->second) ? Found::unnamed : Found::notYet;
}

ProcessSockets::Found ProcessSockets::findPortless(const PortlessQuery& query, PortlessSocket& socket,
                                                   std::optional<uint64_t>& askedAt) {
    std::lock_guard lock(mutex_);
    const PortlessEntry* match = nullptr;
    bool several = false;
    for (const PortlessEntry& e : portless_) {
        if (e.ipv6 != query.ipv6 || e.raw != query.raw || e.number != query.number) continue;
        // A raw socket has no identifier, so it is matched only by protocol and by the uid the
        // queue gave; without a uid, no raw socket matches.
        if (query.raw && (!query.uid || e.uid != *query.uid)) continue;
        // The loop stops at a second match, because two candidates name no socket.
        several = match != nullptr;
        match = &e;
        if (several) break;
    }
    if (match != nullptr && !several) {
        socket = {match->uid, match->inode};
        return Found::named;
    }
    // The ticket is set once, at the question's first call, and is reused from the caller's copy
    // after that.
    if (!askedAt) askedAt = walksBegun_;
    // None found, or several raw sockets (which name none): final only
    // after a walk that began after the question.
    return walkedSince(*askedAt) ? Found::unnamed : Found::notYet;
}

// The lines of /proc/net/icmp (raw, and their IPv6 tables): "sl
// local_address:port remote_address:port st queues timer retransmits uid
// timeout inode ...". A ping socket's port is its echo identifier, a raw
// socket's its protocol.
std::vector<ProcessSockets::PortlessEntry> ProcessSockets::parsePortlessTable(const std::string& text, bool ipv6,
                                                                            bool raw) {
    std::vector<PortlessEntry> out;
    std::size_t start = text.find('\n');  // past the heading
    while (start != std::string::npos && start < text.size()) {
        std::size_t end = text.find('\n', start + 1);
        // Each line runs from just after one newline to the next. The last line may lack a
        // newline, and an empty tail fails the scan and is skipped.
        std::string line = text.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
        start = end;
        char local[64] = {};
        unsigned port = 0, uid = 0;
        unsigned long inode = 0;
        // Skips the slot number, reads the local address and its hex port, skips five fields,
        // reads the uid, skips the timeout and reads the inode.
        if (std::sscanf(line.c_str(), " %*[0-9]: %63[0-9A-Fa-f]:%x %*s %*s %*s %*s %*s %u %*d %lu", local, &port, &uid,
                        &inode) != 4)
            continue;
        // The address must have 8 hex digits for IPv4 or 32 for IPv6.
        if (port > 0xFFFF || inode == 0 || inode > UINT32_MAX || std::strlen(local) != (ipv6 ? 32u : 8u)) continue;
        out.push_back({ipv6, raw, static_cast<uint16_t>(port), uid, static_cast<uint32_t>(inode)});
    }
    return out;
}

std::vector<ProcessSockets::PortlessEntry> ProcessSockets::walkPortless() {
    std::vector<PortlessEntry> all;
    for (auto [name, ipv6, raw] : {std::tuple{"icmp", false, false}, std::tuple{"icmp6", true, false},
                                   std::tuple{"raw", false, true}, std::tuple{"raw6", true, true}}) {
        std::ifstream in(std::string("/proc/net/") + name);
        // A table that cannot be opened adds nothing.
        if (!in) continue;
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto found = parsePortlessTable(text, ipv6, raw);
        all.insert(all.end(), found.begin(), found.end());
    }
    return all;
}

// Executables inside the root are named by their system path, as the
// application rules name them; others keep their real path.
std::string ProcessSockets::executableOf(const std::string& procDir) {
    std::string exe = readLink(procDir + "/exe");
    if (exe.empty() || exe.size() > 1024) return {};
    if (paths::isRealRoot()) return exe;
    std::string prefix = paths::root() + "/";
    // Strips the root but keeps its slash: with root /srv/r, /srv/r/usr/bin/x becomes /usr/bin/x.
    if (exe.compare(0, prefix.size(), prefix) == 0) exe.erase(0, prefix.size() - 1);
    return exe;
}

std::unordered_map<uint32_t, std::string> ProcessSockets::walk() const {
    std::unordered_map<uint32_t, std::string> found;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return found;
    while (dirent* d = ::readdir(proc)) {
        if (!isNumber(d->d_name)) continue;
        // Every process, whoever owns it: a process that made itself
        // undumpable (its /proc folder then root's) holds its sockets too.
        std::string dir = std::string("/proc/") + d->d_name;
        DIR* fds = ::opendir((dir + "/fd").c_str());
        // A process whose fd folder cannot be opened, or that has ended since the listing, is
        // skipped.
        if (fds == nullptr) continue;
        std::string exe;
        bool exeRead = false;
        while (dirent* f = ::readdir(fds)) {
            if (!isNumber(f->d_name)) continue;
            uint32_t inode = socketInode(readLink(dir + "/fd/" + f->d_name));
            if (inode == 0) continue;
            // The exe link is read once per process, and only when that process holds a socket.
            if (!exeRead) {
                exe = executableOf(dir);
                exeRead = true;
            }
            auto [it, added] = found.emplace(inode, exe);
            // A socket held by two different executables is named by neither.
            if (!added && it->second != exe) it->second.clear();
        }
        ::closedir(fds);
    }
    ::closedir(proc);
    return found;
}

void ProcessSockets::run() {
    // The walks yield the processor to the verdicts: lowest priority for
    // this thread only.
    if (::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 19) != 0)
        logMessage("BRSDriver: Cannot lower the priority of the socket walks: %s\n", std::strerror(errno));
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || wanted_; });
        if (stopping_) return;
        wanted_ = false;
        ++walksBegun_;
        // The walk runs without the lock, so find and findPortless keep answering from the
        // previous results in the meantime.
        lock.unlock();
        auto portless = walkPortless();
        auto found = walk();
        lock.lock();
        executables_ = std::move(found);
        portless_ = std::move(portless);
        ++walksDone_;
        // Questions whose inode this walk named are answered and dropped; the rest keep their
        // ticket.
        for (auto it = asked_.begin(); it != asked_.end();) {
            if (executables_.count(it->first) != 0) it = asked_.erase(it);
            else ++it;
        }
        // The lock is released so the callback may call find or findPortless, which take mutex_,
        // without deadlocking.
        lock.unlock();
        if (refreshed_) refreshed_();
        lock.lock();
    }
}

}  // namespace brs::driver
