// The driver's iptables and ip6tables rules in the current network
// namespace: two chains of its own (BRS_INPUT, BRS_OUTPUT) hooked first into
// INPUT and OUTPUT, which queue TCP, UDP and ICMP packets to the driver's
// NFQUEUE queue.
//
// The queue rules carry no bypass: while no driver listens on the queue,
// the kernel drops what they would queue (the firewall fails closed). A
// packet the driver denies without stealth comes back marked (a repeat
// verdict) and meets the chains' REJECT rules first: a TCP reset, or ICMP
// port unreachable for the other protocols.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace brs::driver {

class NetfilterRules {
public:
    static constexpr const char* kInputChain = "BRS_INPUT";
    static constexpr const char* kOutputChain = "BRS_OUTPUT";
    // The packet mark of a denied packet that is to be answered.
    static constexpr uint32_t kRejectMark = 0x42520000u;
    static constexpr uint32_t kRejectMask = 0xFFFF0000u;

    explicit NetfilterRules(uint16_t queueNumber) : queue_(queueNumber) {}

    // Removes what an earlier driver left behind, then installs the chains
    // and their hooks in one step per address family. False (logged) when
    // either family's rules could not be installed; nothing of the driver's
    // is then left in place.
    bool install(bool loopbackAllowed);
    // Loopback traffic bypasses the queue while it is allowed.
    bool setLoopback(bool allowed);
    // Removes the hooks and the chains (errors are logged).
    void remove();

    // True when the current namespace has a hook of the driver in it.
    static bool installed();

private:
    std::string ruleset(bool ipv6, bool loopbackAllowed) const;
    static void removeFamily(bool ipv6);

    const uint16_t queue_;
    bool loopback_ = false;
};

// Runs a program (searched for in PATH, then /usr/sbin and /sbin) with input
// on its standard input; its exit status (-1 when it could not run) and
// what it wrote.
struct ToolResult {
    int status = -1;
    std::string output;
};
ToolResult runTool(const std::vector<std::string>& argv, const std::string& input = {});

}  // namespace brs::driver
