// One NFQUEUE queue of the driver and the thread that decides its packets
// with the filter engine.
//
// Allowed packets are accepted; a stealth deny is dropped; any other deny
// goes back through the hook with the reject mark, which the chains'
// REJECT rules answer (TCP reset, ICMP port unreachable). An allowed packet
// whose connection the kernel may carry from then on (see
// Verdict::cacheable; UDP only while no application rule or policy can
// matter) goes back with the cache mark of the generation it was decided
// with, which the chains save in the connection.
//
// Application rules see the owner of the packet's local socket; a packet
// whose socket's processes are not yet known waits (its verdict deferred,
// the other packets decided meanwhile) until they are, at most ownerWait.
// One whose program no walk could name by then is dropped, never decided
// as a program that cannot be named: a busy machine that slows the walks
// must not let a denied program through. (A TCP client sends its SYN
// again after a second, and by then the walk has usually named it.)
//
// Plain accepts of packets read together leave in one batch verdict while
// no packet of the queue waits for its owner (a batch covers every packet
// of the queue up to its id).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>

#include "filter_engine.h"
#include "socket_owner.h"
#include "threadsanitizer.h"

struct nfq_handle;
struct nfq_q_handle;
struct nfgenmsg;
struct nfq_data;

namespace brs::driver {

class VerdictQueue {
public:
    // generation: the cache rules' generation in place, read before each
    // decision, so a mark never claims newer tables than decided it.
    VerdictQueue(FilterEngine& engine, ProcessSockets& processes, const std::atomic<uint32_t>& generation,
                 uint16_t number, std::chrono::milliseconds ownerWait = kDefaultOwnerWait);
    ~VerdictQueue();
    VerdictQueue(const VerdictQueue&) = delete;
    VerdictQueue& operator=(const VerdictQueue&) = delete;

    // Binds the queue and starts deciding; false (logged) when it cannot.
    bool start();
    // Decides every packet still waiting (drops those whose program is not
    // named yet), stops the thread and lets go of the queue (what the
    // kernel still holds for it is then dropped); it may start again.
    void stop();
    // Waiting packets may now be decided (any thread).
    void ownersRefreshed();

    // The longest a packet waits for its socket's processes, unless told:
    // as long as a TCP client waits before it sends its SYN again.
#ifdef BRS_THREAD_SANITIZER
    // ThreadSanitizer makes the socket walk many times slower.
    static constexpr std::chrono::milliseconds kDefaultOwnerWait{2000};
#else
    static constexpr std::chrono::milliseconds kDefaultOwnerWait{1000};
#endif
    static constexpr std::chrono::milliseconds kMaxOwnerWait{10000};
    // The most packets waiting at once; beyond, the oldest gets its
    // verdict or is dropped as if its time were up.
    static constexpr std::size_t kMaxWaiting = 1024;
    // The most accepts one batch verdict carries.
    static constexpr uint32_t kMaxBatch = 64;

private:
    static int callback(nfq_q_handle* q, nfgenmsg* msg, nfq_data* data, void* self);
    int receive(nfq_data* data);
    struct Waiting {
        uint32_t id;
        Packet packet;
        std::optional<uint32_t> queuedUid;
        uint32_t mark;  // the packet's mark as it was queued
        std::chrono::steady_clock::time_point until;
    };
    // Decides a packet whose owner is known (or none); false while it must
    // wait for its owner. When its time is up it is dropped instead.
    bool tryDecide(Waiting& w, bool timeUp);
    void accept(uint32_t id);
    void flushBatch();
    void decideWaiting(bool all);
    void run();
    std::string interfaceName(uint32_t index);

    FilterEngine& engine_;
    const std::atomic<uint32_t>& generation_;
    const uint16_t number_;
    const std::chrono::milliseconds ownerWait_;
    SocketOwners owners_;
    nfq_handle* handle_ = nullptr;
    nfq_q_handle* queue_ = nullptr;
    // Written to stop the thread, and when owners were refreshed.
    int wakePipe_[2] = {-1, -1};
    int ownersPipe_[2] = {-1, -1};
    std::thread thread_;
    // The verdict thread only:
    std::deque<Waiting> waiting_;
    std::unordered_map<uint32_t, std::string> interfaces_;  // by index
    uint32_t batchLast_ = 0;   // the highest id of the open batch
    uint32_t batchCount_ = 0;  // 0: no batch open
};

}  // namespace brs::driver
