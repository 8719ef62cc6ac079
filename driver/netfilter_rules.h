// The driver's iptables and ip6tables rules in the current network
// namespace: two chains of its own (BRS_INPUT, BRS_OUTPUT) hooked first into
// INPUT and OUTPUT.
//
// While the driver filters, the chains queue TCP, UDP and ICMP packets to
// its NFQUEUE queues (several: the kernel spreads the connections over them
// by their addresses, both directions of one to the same queue) and decide
// the other IP protocols themselves from the defaults (see filterRules).
// The queue rules carry no bypass: while no driver listens on a queue, the
// kernel drops what they would queue to it (the firewall fails closed). A packet the driver denies without stealth comes
// back marked (a repeat verdict) and meets the chains' REJECT rules first: a
// TCP reset, or ICMP port unreachable for the other protocols.
//
// The kernel carries the connections the driver allowed (the verdict
// cache): the driver repeats an allowed packet whose connection's later
// packets get the same verdict with a cache mark (the direction's bit and
// the generation of the tables it was decided with); the chains save it in
// the connection's mark and from then on accept that direction's packets
// of the connection while the mark's generation is the current one —
// except TCP SYN, FIN and RST, which always reach the driver. Every change
// of the tables puts a new generation into the chains in one transaction,
// so every cached connection is decided anew.
//
// While no driver can filter, the same chains hold the closed set: they drop
// everything but loopback.
//
// Every change is one iptables-restore (ip6tables-restore) transaction per
// family that redeclares the chains and adds a hook only where it is
// missing, so the hooks never leave INPUT and OUTPUT while rules change.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace brs::driver {

// What the chains decide without the driver.
struct RuleSwitches {
    bool loopbackAllowed = true;
    // IP protocols other than TCP, UDP and ICMP, by direction.
    bool otherInAllowed = true;
    bool otherOutAllowed = true;
    // The verdict cache's current generation; 0: no cache.
    uint32_t generation = 0;
    bool operator==(const RuleSwitches&) const = default;
};

class NetfilterRules {
public:
    static constexpr const char* kInputChain = "BRS_INPUT";
    static constexpr const char* kOutputChain = "BRS_OUTPUT";
    // The packet mark of a denied packet that is to be answered. Both
    // direction bits of the cache are set in it, so no cache mark (which
    // has exactly one) ever reads as it.
    static constexpr uint32_t kRejectMark = 0xC2520000u;
    static constexpr uint32_t kRejectMask = 0xFFFF0000u;
    // The connection mark of the verdict cache (the driver owns all its
    // bits): a bit per direction whose packets the kernel accepts, and the
    // generation they were decided with. A packet repeated with the cache
    // mark (direction bit and generation) sets them.
    static constexpr uint32_t kCacheInbound = 0x80000000u;
    static constexpr uint32_t kCacheOutbound = 0x40000000u;
    static constexpr uint32_t kGenerationMask = 0x3FFFFFFFu;
    static uint32_t cacheMark(bool inbound, uint32_t generation) {
        return (inbound ? kCacheInbound : kCacheOutbound) | (generation & kGenerationMask);
    }
    // The generation after this one (never 0).
    static uint32_t nextGeneration(uint32_t generation) {
        return (generation & kGenerationMask) % kGenerationMask + 1;
    }

    // The queues firstQueue .. firstQueue + queueCount - 1.
    NetfilterRules(uint16_t firstQueue, uint16_t queueCount) : firstQueue_(firstQueue), queueCount_(queueCount) {}

    // Puts the filtering rules in place of whatever the chains held. False
    // (logged) when either family's rules were refused; that family's
    // chains then keep what they held before.
    bool install(const RuleSwitches& switches);
    // Puts the closed set in place (both families; false, logged, when
    // either was refused).
    bool close();
    // Whether the hooks and the chains of the last install or close are
    // still in place as they were put: each hook once, each chain with its
    // rules. Another program's flush or reload makes it false.
    bool intact() const;
    // Removes the hooks and the chains (errors are logged): the network
    // opens.
    static void remove();

    // True when the current namespace has a hook of the driver in it.
    static bool installed();

    // The rules of the two chains for one family, as iptables-restore reads
    // them ("-A BRS_INPUT ..." lines).
    std::string filterRules(bool ipv6, const RuleSwitches& switches) const;
    static std::string closedRules();

private:
    // Replaces the chains' contents with rules in one transaction.
    bool apply(bool ipv6, const std::string& rules);

    const uint16_t firstQueue_;
    const uint16_t queueCount_;
    // The number of rules each family's chains held after the last change.
    int expectedInput_[2] = {-1, -1};
    int expectedOutput_[2] = {-1, -1};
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
