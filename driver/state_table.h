// Connections the driver keeps state for, so that the packets of an allowed
// connection pass both ways without being matched again.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <utility>

#include "packet.h"

namespace brs::driver {

class StateTable {
public:
    static constexpr std::size_t kCapacity = 16384;
    static constexpr uint32_t kIdleSeconds = 300;

    enum class Origin : uint8_t { outbound, keepStateRule };

    // Records the packet's connection (TCP and UDP only). When the table is
    // full and nothing in it has gone idle, the connection is not recorded:
    // its packets are then matched as usual.
    void record(const Packet& p, Origin origin, uint32_t now);
    // The origin of the packet's connection, if it is known and not idle.
    std::optional<Origin> lookup(const Packet& p, uint32_t now);
    void clear() { entries_.clear(); }
    std::size_t size() const { return entries_.size(); }

private:
    struct Entry {
        Origin origin;
        uint32_t lastSeen;
    };
    static bool key(const Packet& p, uint64_t& k1, uint64_t& k2);
    struct Hash {
        std::size_t operator()(const std::pair<uint64_t, uint64_t>& k) const {
            return std::hash<uint64_t>()(k.first * 0x9E3779B97F4A7C15ull ^ k.second);
        }
    };
    void sweep(uint32_t now);
    std::unordered_map<std::pair<uint64_t, uint64_t>, Entry, Hash> entries_;
};

}  // namespace brs::driver
