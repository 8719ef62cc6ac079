// BRSDriver with the netfilter source, running in the host namespace of a
// fresh namespace pair, with its root in a temporary folder. Driven as its
// clients drive it: through brsdriverctl.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
#include "netns.h"
#include "temp_root.h"

namespace brs::test {

class NetfilterDriver : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the driver inside the host namespace and waits until its rules
    // are in place.
    void startDriver();
    // Ends the driver with a signal and waits for its exit.
    void stopDriver(int signal);

    RunResult ctl(std::vector<std::string> args);
    void addRule(const std::string& words);
    void setPolicy(int selector, int32_t value);
    // The next event as brsdriverctl prints it; "" when none came.
    std::string nextEvent();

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
