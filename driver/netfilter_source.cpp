#include "netfilter_source.h"

#include <sched.h>

#include <algorithm>
#include <random>

#include "records/codes.h"
#include "syslogger.h"

namespace brs::driver {
namespace {

std::vector<std::unique_ptr<VerdictQueue>> makeQueues(FilterEngine& engine, ProcessSockets& processes,
                                                      const std::atomic<uint32_t>& generation,
                                                      uint16_t first, uint16_t count,
                                                      std::chrono::milliseconds ownerWait) {
    std::vector<std::unique_ptr<VerdictQueue>> queues;
    for (uint16_t i = 0; i < count; ++i)
        queues.push_back(std::make_unique<VerdictQueue>(engine, processes, generation, first + i, ownerWait));
    return queues;
}

}  // namespace

uint16_t NetfilterSource::defaultQueueCount() {
    // The processors the driver may run on (a unit or container may allow
    // fewer than the machine has).
    cpu_set_t allowed;
    const int processors = sched_getaffinity(0, sizeof allowed, &allowed) == 0
                               ? CPU_COUNT(&allowed)
                               : static_cast<int>(std::thread::hardware_concurrency());
    return static_cast<uint16_t>(std::clamp<int>(processors, 1, kMaxQueues));
}

NetfilterSource::NetfilterSource(FilterEngine& engine, uint16_t firstQueue, uint16_t queueCount,
                                 std::chrono::milliseconds ownerWait)
    : engine_(engine),
      rules_(firstQueue, queueCount),
      // The queues keep a reference to the walks, which they use only once
      // started.
      queues_(makeQueues(engine, processes_, generation_, firstQueue, queueCount, ownerWait)),
      processes_([this] {
          for (const auto& queue : queues_) queue->ownersRefreshed();
      }) {}

NetfilterSource::~NetfilterSource() { stop(); }

bool NetfilterSource::start() {
    // Whatever fails below, the network is left closed, never open.
    auto fail = [this] {
        stop();
        return false;
    };
    started_ = true;
    // Deciding starts before the rules change: packets an earlier driver's
    // rules queue are answered from now on.
    for (const auto& queue : queues_) {
        if (!queue->start()) return fail();
    }
    {
        std::lock_guard lock(rulesMutex_);
        switches_ = switches();
        // A generation no earlier driver is likely to have left on the
        // machine's connections.
        switches_.generation = NetfilterRules::nextGeneration(std::random_device{}());
        installed_ = rules_.install(switches_);
        watching_ = installed_;
        if (installed_) generation_ = switches_.generation;
    }
    if (!installed_) return fail();
    watchThread_ = std::thread([this] { watch(); });
    return true;
}

void NetfilterSource::stop() {
    {
        std::lock_guard lock(rulesMutex_);
        watching_ = false;
        installed_ = false;
    }
    watchWake_.notify_all();
    if (watchThread_.joinable()) watchThread_.join();
    if (started_) {
        started_ = false;
        // The closed set goes in first: from then on nothing more is
        // queued, and nothing passes but loopback.
        std::lock_guard lock(rulesMutex_);
        if (rules_.close())
            logMessage("BRSDriver: The network is closed (loopback only) until the driver filters again\n");
        else
            logMessage("BRSDriver: The closed rules could not be put in place\n");
    }
    for (const auto& queue : queues_) queue->stop();
}

RuleSwitches NetfilterSource::switches() const {
    return {engine_.policy(SEL_LOOPBACK) != 0, engine_.otherProtocolsAllowed(true),
            engine_.otherProtocolsAllowed(false)};
}

void NetfilterSource::tablesChanged() {
    const uint64_t ticket = changes_.fetch_add(1) + 1;
    std::lock_guard lock(rulesMutex_);
    // An advance that began after this change covers it.
    if (!installed_ || changesApplied_ >= ticket) return;
    const uint64_t covering = changes_.load();
    RuleSwitches next = switches();
    next.generation = NetfilterRules::nextGeneration(switches_.generation);
    switches_ = next;
    if (rules_.install(next)) {
        generation_ = next.generation;
        reinstall_ = false;
    } else {
        // The old generation's rules would go on accepting connections the
        // tables may now deny: closed until the rules go in.
        logMessage("BRSDriver: The rules of a change could not be put in place; the network is closed "
                   "until they are\n");
        rules_.close();
        reinstall_ = true;
    }
    changesApplied_ = covering;
}

void NetfilterSource::watch() {
    std::unique_lock lock(rulesMutex_);
    while (watching_) {
        watchWake_.wait_for(lock, kWatchInterval, [this] { return !watching_; });
        if (!watching_) break;
        if (reinstall_) {
            if (rules_.install(switches_)) {
                reinstall_ = false;
                generation_ = switches_.generation;
                logMessage("BRSDriver: The driver's rules are back in place\n");
            }
            continue;
        }
        if (rules_.intact()) continue;
        logMessage("BRSDriver: The driver's rules were removed or changed by another program; "
                   "putting them back\n");
        if (rules_.install(switches_))
            logMessage("BRSDriver: The driver's rules are back in place\n");
    }
}

}  // namespace brs::driver
