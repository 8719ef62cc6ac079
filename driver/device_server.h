// Serves the two device nodes: Unix stream sockets at <root>/dev/brsk0
// (control, root only: by its mode and by its peers' uid) and
// <root>/dev/brsk1 (key, everyone). One thread per connection reads framed
// requests and writes the handler's replies.
//
// The key node is open to every local user, so connections are bounded: a
// few per user and a pool for all users together, with root's connections
// (the daemon's and the tools') counted apart, so no user can exhaust the
// driver or lock the daemon out. A connection over its bound is closed at
// once; running out of descriptors makes the accept loop pause.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "hvrefusallog.h"
#include "request_handler.h"

namespace brs::driver {

class DeviceServer {
public:
    explicit DeviceServer(RequestHandler& handler) : handler_(handler) {}
    ~DeviceServer() { stop(); }

    // Creates both sockets; false (logged) when they cannot be created or
    // another driver already serves them.
    bool start();
    // Stops accepting, ends every connection and removes the sockets. Close
    // the event queue first so that waiting readers return.
    void stop();

private:
    struct Connection {
        int fd = -1;
        uid_t uid = 0;
        Device device = Device::control;
        std::thread thread;
        std::atomic<bool> done{false};
    };
    int listenOn(const std::string& path, mode_t mode);
    void acceptLoop();
    // Accepts one connection of the listener; false when descriptors or
    // memory ran out.
    bool accept(int listener, Device device);
    // Whether a new connection of uid stays within the bounds; with mutex_.
    bool admits(uid_t uid) const;
    void serve(Connection& c);
    void reap(bool all);

    RequestHandler& handler_;
    int listeners_[2] = {-1, -1};  // control, key
    std::string socketPaths_[2];
    int wakePipe_[2] = {-1, -1};
    std::thread acceptor_;
    std::mutex mutex_;
    std::list<std::unique_ptr<Connection>> connections_;
    std::chrono::steady_clock::time_point lastRefusalLogged_{};
    HVRefusalLog refusals_;  // control connections of other users than root
};

}  // namespace brs::driver
