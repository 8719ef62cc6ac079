// Turns one request of the device protocol into the driver's answer. It
// checks everything a caller sends (request number, payload size, record
// contents) before the engine sees it, so no request can harm the driver.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <span>
#include <string>
#include <vector>

#include "driver/driver_protocol.h"
#include "event_delivery.h"
#include "event_queue.h"
#include "filter_engine.h"

namespace brs::driver {

enum class Device { control, key };

struct Reply {
    int32_t result = 0;
    int32_t error = 0;
    std::vector<uint8_t> payload;
    bool event = false;  // the payload is an event taken from the queue
    static Reply failure(int err, std::string text = {});
};

class RequestHandler {
public:
    RequestHandler(FilterEngine& engine, EventQueue& events, uint32_t key)
        : engine_(engine), events_(events), delivery_(events), key_(key) {}

    // brisel_get_packet waits here until an event is queued or the queue is
    // closed (EINVAL); it also gives up (EINVAL) when peerGone says the
    // caller went away, so a vanished reader takes no event with it.
    // connection names the caller's connection for batched event fetches.
    Reply handle(Device device, uint32_t kind, uint32_t number, std::span<const uint8_t> payload,
                 const std::function<bool()>& peerGone = {}, const void* connection = nullptr);
    // The connection ended: events it fetched in batches and did not
    // acknowledge go back to the queue (unless their reader lasts).
    // A set it staged and did not commit is dropped.
    void connectionEnded(const void* connection);
    // A reply could not be sent: an event in it goes back to the head of
    // the queue for the next reader.
    void undelivered(const Reply& reply);

    uint32_t key() const { return key_; }

private:
    Reply control(Device device, uint32_t number, std::span<const uint8_t> payload,
                  const void* connection);
    Reply stageSet(uint32_t number, std::span<const uint8_t> payload, const void* connection);
    Reply syscall(uint32_t number, std::span<const uint8_t> payload,
                  const std::function<bool()>& peerGone, const void* connection);
    Reply fetchBatch(std::span<const uint8_t> payload, const std::function<bool()>& peerGone,
                     const void* connection);
    Reply tool(uint32_t number, std::span<const uint8_t> payload);
    Reply stat(std::span<const uint8_t> payload);
    Reply addRules(std::span<const uint8_t> payload);

    FilterEngine& engine_;
    EventQueue& events_;
    EventDelivery delivery_;
    const uint32_t key_;
    // Sets being staged, by connection.
    std::mutex stagedMutex_;
    std::unordered_map<const void*, RuleSet> staged_;
};

// The one-line verdict brsdriverctl prints.
std::string verdictText(const Verdict& v);

}  // namespace brs::driver
