// The driver's real packet source: the packets of the INPUT and OUTPUT
// hooks of the current network namespace, queued to NFQUEUE by the
// driver's own iptables rules and decided by the filter engine, the same
// engine the simulated source feeds, so both give the same verdicts.
//
// Allowed packets are accepted; a stealth deny is dropped; any other deny
// is answered (TCP reset, ICMP port unreachable) by the rules' REJECT. IPv6
// packets meet the default policies only (the records hold IPv4
// addresses). Application rules see the owner of the packet's local socket.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "filter_engine.h"
#include "netfilter_rules.h"
#include "socket_owner.h"

struct nfq_handle;
struct nfq_q_handle;
struct nfgenmsg;
struct nfq_data;

namespace brs::driver {

class NetfilterSource {
public:
    static constexpr uint16_t kDefaultQueue = 16978;

    NetfilterSource(FilterEngine& engine, uint16_t queueNumber);
    ~NetfilterSource();
    NetfilterSource(const NetfilterSource&) = delete;
    NetfilterSource& operator=(const NetfilterSource&) = delete;

    // Binds the queue, installs the rules and starts deciding; false
    // (logged, nothing left installed) when any step fails.
    bool start();
    // Removes the rules, then stops deciding and lets go of the queue.
    void stop();
    // Brings the rules in line with the switches (the loopback bypass);
    // called after every change of the engine's policies.
    void policiesChanged();

private:
    static int callback(nfq_q_handle* q, nfgenmsg* msg, nfq_data* data, void* self);
    int decide(nfq_q_handle* q, nfq_data* data);
    void run();
    std::string interfaceName(uint32_t index);

    FilterEngine& engine_;
    NetfilterRules rules_;
    SocketOwners owners_;
    const uint16_t queueNumber_;
    nfq_handle* handle_ = nullptr;
    nfq_q_handle* queue_ = nullptr;
    int wakePipe_[2] = {-1, -1};
    std::thread thread_;
    std::mutex rulesMutex_;
    bool installed_ = false;
    std::unordered_map<uint32_t, std::string> interfaces_;  // by index, this thread only
    std::atomic<uint64_t> unreadable_{0};
};

}  // namespace brs::driver
