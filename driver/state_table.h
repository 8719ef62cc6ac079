// Connections the driver keeps state for, so that the packets of an allowed
// connection pass both ways without being matched again.
//
// A TCP connection's entry follows the connection: a reset ends it (the
// reset itself still passes), and once both ends have sent FIN it only
// lingers for the last acknowledgements. Each entry keeps the packet that
// made it, so that after a change of the rules or policies the driver can
// drop the connections the new tables would no longer allow.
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
    static constexpr uint32_t kClosingSeconds = 10;  // after FIN both ways

    enum class Origin : uint8_t { outbound, keepStateRule };

    // Records the packet's connection (TCP and UDP only; a TCP reset or FIN
    // opens nothing). When the table is full and nothing in it has gone
    // idle, the connection is not recorded: its packets are then matched as
    // usual.
    void record(const Packet& p, Origin origin, uint32_t now);
    // The origin of the packet's connection, if it is known and not idle;
    // TCP flags of the packet move the connection along.
    std::optional<Origin> lookup(const Packet& p, uint32_t now);
    // Keeps only the connections for which keep(origin, first packet)
    // still holds.
    void revalidate(const std::function<bool(Origin, const Packet&)>& keep);
    void clear() { entries_.clear(); }
    std::size_t size() const { return entries_.size(); }

private:
    static constexpr uint8_t kLocalFin = 1, kRemoteFin = 2;
    struct Entry {
        Origin origin;
        uint32_t lastSeen;
        uint8_t fins = 0;
        Packet first;  // the packet that opened it (without its owner)
        bool idle(uint32_t now) const {
            return now - lastSeen >
                   ((fins == (kLocalFin | kRemoteFin)) ? kClosingSeconds : kIdleSeconds);
        }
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
