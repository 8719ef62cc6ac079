// BRSDriver with the netfilter source, running in the host namespace of a
// fresh namespace pair, with its root in a temporary folder. Driven as its
// clients drive it: through brsdriverctl.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
#include "netns.h"
#include "temp_root.h"

namespace brs::test {

// A socket of a test's own, closed when the object goes.
struct Listener {
    int fd;
    explicit Listener(int f) : fd(f) {}
    ~Listener() {
        if (fd >= 0) ::close(fd);
    }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;
};

class NetfilterDriver : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the driver inside the host namespace and waits until it
    // filters (its rules in place); env is added to its environment, args
    // to its command line.
    void startDriver(std::map<std::string, std::string> env = {}, std::vector<std::string> args = {});
    // BRSDriver's command line with the netfilter source in the test's root.
    std::vector<std::string> driverCommand(std::vector<std::string> args) const;
    // Runs the driver to its end with extra arguments (--open-network, ...).
    RunResult runDriver(std::vector<std::string> args);
    // Ends the driver with a signal and waits for its exit.
    void stopDriver(int signal);

    RunResult ctl(std::vector<std::string> args);
    void addRule(const std::string& words);
    void setPolicy(int selector, int32_t value);
    // An application rule for every user and any address, by the control
    // request the daemon uses.
    void addAppRule(const std::string& appPath, int32_t action);
    // Copies the test's client program to these system paths in the root.
    void installClients(const std::vector<std::string>& systemPaths);
    // One connection attempt by a client installed in the root, run in the
    // host namespace (as user nobody when asked); what it printed.
    std::string attempt(const std::string& program, const std::string& address, uint16_t port,
                        bool asNobody = false, bool undumpable = false);
    // One echo request by a client installed in the root, run in the host
    // namespace, from a ping socket of user nobody or (raw) a raw socket of
    // root; what it printed.
    std::string ping(const std::string& program, const std::string& address, bool raw);
    // Runs a client in the host namespace (as user nobody when asked); what
    // it printed.
    std::string runClient(std::vector<std::string> command, bool asNobody);
    // The same client left running in the background.
    std::unique_ptr<ChildProcess> startClient(std::vector<std::string> command, bool asNobody);
    // The next event as brsdriverctl prints it; "" when none came.
    std::string nextEvent();

    // What the driver's IPv4 chains (one of them when named) counted so
    // far: the packets their REJECT rules answered, and those their cache
    // rules accepted (the kernel carried them without the driver).
    struct ChainCounts {
        uint64_t rejected = 0;
        uint64_t carried = 0;
    };
    ChainCounts chainCounts(const std::string& onlyChain = {});

    // The driver's queues as the kernel lists them: number -> packets
    // queued to it so far (its id sequence), waiting now, and dropped.
    struct BoundQueue {
        uint64_t queued = 0;
        uint64_t waiting = 0;
        uint64_t dropped = 0;
    };
    std::map<int, BoundQueue> boundQueues();

    // The rules of one family inside the host namespace (iptables -S).
    std::string ruleList(bool ipv6);
    // Whether the driver's chains are hooked into INPUT and OUTPUT of both
    // families.
    bool hooked();

    TempRoot root_;
    std::unique_ptr<NetNamespaces> net_;
    std::unique_ptr<ChildProcess> driver_;
};

}  // namespace brs::test
