// What the flood detector keeps of a flood-information entry: the flood
// record (source, destination port, protocol code, interface) and, for the
// vector watcher, the 16-byte vector record with the interface folded into
// one hash word.
#pragma once

#include <cstdint>

#include "records/records.h"

namespace brs::daemon {

// Protocol codes of brisel_flood_packet::protocol.
inline constexpr uint8_t kFloodTCP = 0;  // TCP without SYN
inline constexpr uint8_t kFloodUDP = 1;
inline constexpr uint8_t kFloodICMP = 2;  // everything that is neither TCP nor UDP
inline constexpr uint8_t kFloodSYN = 3;   // TCP with SYN

// How far back a packet is compared with earlier ones, in seconds.
inline constexpr int64_t kFloodWindow = 20;

// Both work queue and history hold at most this many packets.
inline constexpr std::size_t kFloodQueueLimit = 10000;

// The flood record of an entry; its date is set when it enters the history.
brisel_flood_packet floodRecordFrom(const brisel_message_entry& entry);

// The flood threshold that goes with a scan threshold: four times it. It is
// computed in 32 bits for both watchers, so a high scan threshold never wraps
// into a tiny flood threshold (with 16384, a 16-bit product would be 0 and
// every packet would raise a flood alert).
inline uint32_t floodThresholdFor(uint16_t scanThreshold) {
    return 4u * static_cast<uint32_t>(scanThreshold);
}

// The vector watcher's record of a queued packet: four 32-bit words.
struct alignas(16) flood_vector_record {
    uint32_t ip = 0;         // source address
    uint32_t protoPort = 0;  // protocol code << 16 | destination port
    uint32_t ifHash = 0;     // interfaceHash of name and unit
    uint32_t time = 0;       // seconds since 1970 when the packet was queued
};
static_assert(sizeof(flood_vector_record) == 16);

// x = (sum of the name's bytes up to its first zero, at most 16) + unit;
// x + (x >> 16) + (x << 16) - 1, all in wrapping 32-bit arithmetic.
uint32_t interfaceHash(const TextField<16>& name, uint16_t unit);

flood_vector_record vectorRecordFrom(const brisel_flood_packet& record, uint32_t queuedAt);

}  // namespace brs::daemon
