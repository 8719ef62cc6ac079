// Random streams of flood-information entries for the flood tests: a few or
// many sources, ports, protocols and interfaces, a clock that mostly ticks
// forward and now and then jumps ahead or is set back, and thresholds that
// change along the way.
#pragma once

#include <cstdint>
#include <cstring>
#include <ostream>
#include <random>
#include <utility>
#include <vector>

#include "floodrecord.h"
#include "records/codes.h"
#include "records/records.h"

namespace brs::daemon::floodtest {

struct StreamShape {
    const char* name;
    int packets;
    int sources;
    int ports;
    int interfaces;        // name and unit combinations, 1 to 8
    double tickChance;     // chance that the clock moves on one second before a packet
    double jumpChance;     // chance of a jump 25 seconds ahead
    double setBackChance;  // chance of the clock going back 1 to 30 seconds
    std::vector<std::pair<uint16_t, uint32_t>> thresholds;  // (scan, flood) pairs to switch between
    uint32_t seed;
    int jumpAt = -1;  // a packet before which the clock jumps 25 seconds ahead
};

// Test names show a stream by its name.
inline void PrintTo(const StreamShape& shape, std::ostream* os) { *os << shape.name; }

inline brisel_message_entry infoEntry(uint32_t src, uint8_t protocol, uint16_t port,
                                      const char* name = "en", uint16_t unit = 0) {
    brisel_message_entry e{};
    e.flags = EVT_INFO;
    switch (protocol) {
        case kFloodTCP:
            e.flags |= EVT_TCP;
            e.tcp_flags = 0x10;
            break;
        case kFloodSYN:
            e.flags |= EVT_TCP;
            e.tcp_flags = TCP_FLAG_SYN;
            break;
        case kFloodUDP:
            e.flags |= EVT_UDP;
            break;
        default:
            e.flags |= EVT_ICMP;
            e.src_port.low = port;
            break;
    }
    e.src_addr = src;
    e.dst_addr = 0x0A000001;
    e.dst_port.low = port;
    e.interface_name.set(name);
    e.unit = unit;
    return e;
}

class PacketStream {
public:
    explicit PacketStream(const StreamShape& shape) : shape_(shape), rng_(shape.seed) {}

    struct Step {
        brisel_message_entry entry;
        int64_t now;      // when the packet is queued and checked
        int64_t addedAt;  // when the portable watcher stamps it (now or a second later)
        uint16_t scanThreshold;
        uint32_t floodThreshold;
    };

    Step next() {
        std::uniform_real_distribution<double> chance(0, 1);
        if (chance(rng_) < shape_.tickChance) ++now_;
        if (chance(rng_) < shape_.jumpChance || index_++ == shape_.jumpAt) now_ += 25;
        if (chance(rng_) < shape_.setBackChance) now_ -= 1 + static_cast<int>(rng_() % 30);
        if (rng_() % 400 == 0) threshold_ = rng_() % shape_.thresholds.size();

        static const char* const kNames[] = {"en", "ppp", "eth", "abcdefghijklmnop"};
        const int iface = static_cast<int>(rng_() % shape_.interfaces);
        // Sources include 0.0.0.0, which matches the vector history's empty slots.
        const uint32_t src = static_cast<uint32_t>(rng_() % shape_.sources) * 0x01010101u;
        const uint32_t p = rng_() % 100;
        const uint8_t protocol = p < 35   ? kFloodSYN
                                 : p < 55 ? kFloodTCP
                                 : p < 78 ? kFloodUDP
                                          : kFloodICMP;
        const uint16_t port = protocol == kFloodICMP
                                  ? static_cast<uint16_t>(rng_() % 16)
                                  : static_cast<uint16_t>(20 + rng_() % shape_.ports);
        Step s;
        s.entry =
            infoEntry(src, protocol, port, kNames[iface % 4], static_cast<uint16_t>(iface / 4));
        if (iface == 3 && rng_() % 2 == 0) {
            // Bytes after the terminating zero: another name for a 16-byte
            // comparison, the same one for the interface hash.
            s.entry.interface_name.set("en");
            s.entry.interface_name.bytes[9] = 'x';
        }
        s.now = now_;
        s.addedAt = now_ + (rng_() % 8 == 0 ? 1 : 0);
        s.scanThreshold = shape_.thresholds[threshold_].first;
        s.floodThreshold = shape_.thresholds[threshold_].second;
        return s;
    }

private:
    const StreamShape& shape_;
    std::mt19937 rng_;
    int64_t now_ = 1086084000;
    std::size_t threshold_ = 0;
    int index_ = 0;
};

}  // namespace brs::daemon::floodtest
