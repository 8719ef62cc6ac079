// The driver's real packet source: the packets of the INPUT and OUTPUT
// hooks of the current network namespace, queued to NFQUEUE by the
// driver's own iptables rules and decided by the filter engine, the same
// engine the simulated source feeds, so both give the same verdicts.
//
// Allowed packets are accepted; a stealth deny is dropped; any other deny
// is answered (TCP reset, ICMP port unreachable) by the rules' REJECT. An
// allowed packet whose connection the kernel may carry from then on (see
// Verdict::cacheable; UDP only while no application rule or policy can
// matter) goes back through the rules with the cache mark, which they save
// in the connection; every change of the engine's tables,
// policies, switches or application table advances the cache's generation
// in the rules before the change's request is answered. The
// other IP protocols are decided by the rules themselves, from the defaults.
// Every second the rules are checked and put back when another program
// removed or changed them. IPv6
// packets meet the application rules and the default policies (the records
// hold IPv4 addresses). Application rules see the owner of the packet's
// local socket; a packet whose socket's processes are not yet known waits
// (its verdict deferred, the other packets decided meanwhile) until they
// are, at most kOwnerWait, and is then decided as a program that cannot be
// named.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <optional>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "filter_engine.h"
#include "netfilter_rules.h"
#include "socket_owner.h"
#include "threadsanitizer.h"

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
    // (logged) when any step fails, with the closed set (everything but
    // loopback dropped) left in place.
    bool start();
    // Puts the closed set in place, then stops deciding and lets go of the
    // queue: the network stays closed until a driver filters again.
    void stop();
    // Brings the rules in line with the switches (the loopback bypass, the
    // other protocols) and advances the cache's generation; called after
    // every change of the engine's tables or policies, it returns once the
    // rules that no longer accept connections decided before are in place
    // (concurrent changes share one advance).
    void tablesChanged();

    // The longest a packet waits for its socket's processes.
#ifdef BRS_THREAD_SANITIZER
    // ThreadSanitizer makes the socket walk many times slower.
    static constexpr std::chrono::milliseconds kOwnerWait{2000};
#else
    static constexpr std::chrono::milliseconds kOwnerWait{250};
#endif
    // The most packets waiting at once; beyond, the oldest is decided.
    static constexpr std::size_t kMaxWaiting = 1024;
    // How often the rules are checked.
    static constexpr std::chrono::milliseconds kWatchInterval{1000};

private:
    static int callback(nfq_q_handle* q, nfgenmsg* msg, nfq_data* data, void* self);
    int decide(nfq_q_handle* q, nfq_data* data);
    struct Waiting {
        uint32_t id;
        Packet packet;
        std::optional<uint32_t> queuedUid;
        uint32_t mark;  // the packet's mark as it was queued
        std::chrono::steady_clock::time_point until;
    };
    // Decides a packet whose owner is known (or none); false while it must
    // wait for its owner (unless lastTry).
    bool tryDecide(Waiting& w, bool lastTry);
    void decideWaiting(bool all);
    void run();
    std::string interfaceName(uint32_t index);
    RuleSwitches switches() const;
    void watch();

    FilterEngine& engine_;
    NetfilterRules rules_;
    // A byte when waiting packets may be decided; it outlives owners_,
    // whose thread writes it.
    struct Pipe {
        int fd[2] = {-1, -1};
        Pipe();
        ~Pipe();
    } ownersPipe_;
    SocketOwners owners_;
    std::deque<Waiting> waiting_;  // the verdict thread only
    bool ipv6Logged_ = false;
    const uint16_t queueNumber_;
    nfq_handle* handle_ = nullptr;
    nfq_q_handle* queue_ = nullptr;
    int wakePipe_[2] = {-1, -1};
    std::thread thread_;
    std::mutex rulesMutex_;
    bool installed_ = false;
    bool started_ = false;  // start() ran and stop() has not yet closed
    RuleSwitches switches_;  // of the rules in place
    // The rules must be put in place again (a change's install failed and
    // the closed set stands in); under rulesMutex_.
    bool reinstall_ = false;
    std::atomic<uint64_t> changes_{0};
    uint64_t changesApplied_ = 0;  // under rulesMutex_
    // The generation of the cache rules in place, which verdicts are marked
    // with: read before the engine decides, so a mark never claims a newer
    // generation than the tables it was decided with.
    std::atomic<uint32_t> generation_{0};
    std::condition_variable watchWake_;
    bool watching_ = false;  // under rulesMutex_
    std::thread watchThread_;
    std::unordered_map<uint32_t, std::string> interfaces_;  // by index, this thread only
    std::atomic<uint64_t> unreadable_{0};
};

}  // namespace brs::driver
