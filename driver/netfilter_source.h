// The driver's real packet source: the packets of the INPUT and OUTPUT
// hooks of the current network namespace, queued to NFQUEUE by the
// driver's own iptables rules and decided by the filter engine, the same
// engine the simulated source feeds, so both give the same verdicts.
//
// Several queues, one per processor up to kMaxQueues, each served by a
// thread of its own (VerdictQueue): the rules spread the connections over
// them. Every change of the engine's tables, policies, switches or
// application table advances the verdict cache's generation in the rules
// before the change's request is answered. The other IP protocols are
// decided by the rules themselves, from the defaults. Every second the
// rules are checked and put back when another program removed or changed
// them. IPv6 packets meet the application rules and the default policies
// (the records hold IPv4 addresses).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "filter_engine.h"
#include "netfilter_rules.h"
#include "process_sockets.h"
#include "verdict_queue.h"

namespace brs::driver {

class NetfilterSource {
public:
    static constexpr uint16_t kDefaultQueue = 16978;
    static constexpr uint16_t kMaxQueues = 8;
    // One queue per processor the driver may run on, at most kMaxQueues.
    static uint16_t defaultQueueCount();

    // The queues firstQueue .. firstQueue + queueCount - 1, whose packets
    // wait at most ownerWait for their program to be named.
    NetfilterSource(FilterEngine& engine, uint16_t firstQueue, uint16_t queueCount,
                    std::chrono::milliseconds ownerWait = VerdictQueue::kDefaultOwnerWait);
    ~NetfilterSource();
    NetfilterSource(const NetfilterSource&) = delete;
    NetfilterSource& operator=(const NetfilterSource&) = delete;

    // Binds the queues, installs the rules and starts deciding; false
    // (logged) when any step fails, with the closed set (everything but
    // loopback dropped) left in place.
    bool start();
    // Puts the closed set in place, then stops deciding and lets go of the
    // queues: the network stays closed until a driver filters again.
    void stop();
    // Brings the rules in line with the switches (the loopback bypass, the
    // other protocols) and advances the cache's generation; called after
    // every change of the engine's tables or policies, it returns once the
    // rules that no longer accept connections decided before are in place
    // (concurrent changes share one advance).
    void tablesChanged();

    // How often the rules are checked.
    static constexpr std::chrono::milliseconds kWatchInterval{1000};

private:
    RuleSwitches switches() const;
    void watch();

    FilterEngine& engine_;
    NetfilterRules rules_;
    // The generation of the cache rules in place, which verdicts are marked
    // with: read before the engine decides, so a mark never claims a newer
    // generation than the tables it was decided with.
    std::atomic<uint32_t> generation_{0};
    // Made with the source and never changed, so the walks may wake them
    // from their thread.
    const std::vector<std::unique_ptr<VerdictQueue>> queues_;
    // The queues' socket walks, which wake every queue; declared after
    // them, so its thread ends before they go.
    ProcessSockets processes_;
    std::mutex rulesMutex_;
    bool installed_ = false;
    bool started_ = false;  // start() ran and stop() has not yet closed
    RuleSwitches switches_;  // of the rules in place
    // The rules must be put in place again (a change's install failed and
    // the closed set stands in); under rulesMutex_.
    bool reinstall_ = false;
    std::atomic<uint64_t> changes_{0};
    uint64_t changesApplied_ = 0;  // under rulesMutex_
    std::condition_variable watchWake_;
    bool watching_ = false;  // under rulesMutex_
    std::thread watchThread_;
};

}  // namespace brs::driver
