// The worker's main loop: reads the driver's events one at a time, logs the
// ones marked for logging and dispatches each by its flag word.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "log.h"
#include "records/records.h"

namespace brs::daemon {

// Where events go after logging.
class PacketDispatch {
public:
    virtual ~PacketDispatch() = default;
    // Flood-information entries (the flood detector).
    virtual void processInfoPacket(const brisel_message_entry& entry) = 0;
    // Everything else that is to be dispatched (the alert application, the pane).
    virtual void sendPacketInfoToAlert(const brisel_message_entry& entry) = 0;
};

// Fills the 1092-byte buffer with the next event; 0, or -1 with errno.
using GetPacket = std::function<int(std::array<uint8_t, brisel_message_entry::kSize>&)>;

// Handles one event: clears its links, logs it when EVT_LOG is set, then
// EVT_INFO goes to the flood detector, EVT_NO_DISPATCH stops, anything else
// is dispatched.
void handleEvent(brisel_message_entry& entry, EventLog& log, PacketDispatch& dispatch);

// Runs until reading fails. Returns normally when the driver answers EINVAL
// (nothing logged); any other error is logged as "Could not get packet" and
// ends the process with status -1.
void runPacketLoop(const GetPacket& getPacket, EventLog& log, PacketDispatch& dispatch);

}  // namespace brs::daemon
