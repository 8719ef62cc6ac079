/*
 * Moves each driver event from the read buffer through decoding into handleEvent, which logs it
 * and then routes it to one PacketDispatch method or to none.
 */
#include "packetloop.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "hvutil.h"
#include "records/codes.h"
#include "syslogger.h"

namespace brs::daemon {

void handleEvent(brisel_message_entry& entry, EventLog& log, PacketDispatch& dispatch) {
    entry.next = 0;
    entry.prev = 0;
    // Logging comes first and does not depend on dispatch. An entry flagged
    // EVT_LOG|EVT_INFO|EVT_NO_DISPATCH is logged and still goes to processInfoPacket, because
    // EVT_NO_DISPATCH is only tested when EVT_INFO is clear.
    if (entry.flags & EVT_LOG) log.writeEvent(entry);
    if (entry.flags & EVT_INFO) {
        dispatch.processInfoPacket(entry);
    } else if (!(entry.flags & EVT_NO_DISPATCH)) {
        dispatch.sendPacketInfoToAlert(entry);
    }
}

void runPacketLoop(const GetPacket& getPacket, EventLog& log, PacketDispatch& dispatch) {
    std::array<uint8_t, brisel_message_entry::kSize> buffer{};
    for (;;) {
        // Cleared each round, so any bytes a read leaves untouched are zero rather than the
        // previous event's.
        buffer.fill(0);
        if (getPacket(buffer) != 0) {
            if (errno == EINVAL) return;
            char text[40];
            hv_strerror_r(errno, text, sizeof text);
            logMessage("BRSDaemon: Could not get packet: %s\n", text);
            // Like every other end of the worker: no static destructors
            // under the listener, bus and flood threads that still run.
            std::fflush(nullptr);
            _exit(-1);
        }
        auto entry = decodeRecord<brisel_message_entry>(buffer);
        handleEvent(*entry, log, dispatch);
    }
}

}  // namespace brs::daemon
