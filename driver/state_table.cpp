#include "state_table.h"

namespace brs::driver {

// The connection seen from this host: local address and port, remote
// address and port, protocol. Both directions give the same key.
bool StateTable::key(const Packet& p, uint64_t& k1, uint64_t& k2) {
    if (p.protocol == Protocol::icmp) return false;
    uint32_t local = p.inbound ? p.dst_addr : p.src_addr;
    uint32_t remote = p.inbound ? p.src_addr : p.dst_addr;
    uint16_t localPort = p.inbound ? p.dst_port : p.src_port;
    uint16_t remotePort = p.inbound ? p.src_port : p.dst_port;
    k1 = (uint64_t{local} << 32) | remote;
    k2 = (uint64_t{localPort} << 32) | (uint64_t{remotePort} << 16) |
         static_cast<uint64_t>(p.protocol);
    return true;
}

void StateTable::sweep(uint32_t now) {
    std::erase_if(entries_, [&](const auto& kv) { return now - kv.second.lastSeen > kIdleSeconds; });
}

void StateTable::record(const Packet& p, Origin origin, uint32_t now) {
    uint64_t k1, k2;
    if (!key(p, k1, k2)) return;
    auto it = entries_.find({k1, k2});
    if (it != entries_.end()) {
        it->second.lastSeen = now;
        if (origin == Origin::keepStateRule) it->second.origin = origin;
        return;
    }
    if (entries_.size() >= kCapacity) sweep(now);
    if (entries_.size() >= kCapacity) return;
    entries_.emplace(std::pair{k1, k2}, Entry{origin, now});
}

std::optional<StateTable::Origin> StateTable::lookup(const Packet& p, uint32_t now) {
    uint64_t k1, k2;
    if (!key(p, k1, k2)) return std::nullopt;
    auto it = entries_.find({k1, k2});
    if (it == entries_.end()) return std::nullopt;
    if (now - it->second.lastSeen > kIdleSeconds) {
        entries_.erase(it);
        return std::nullopt;
    }
    it->second.lastSeen = now;
    return it->second.origin;
}

}  // namespace brs::driver
