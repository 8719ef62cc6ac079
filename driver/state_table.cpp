/*
 * Keeps one entry per TCP or UDP connection, keyed by its local and remote ends so both directions
 * find it. record() opens or refreshes entries, lookup() answers with the origin and moves TCP
 * close state along, and sweep() and revalidate() remove entries; lookup() also drops an idle
 * entry it meets.
 */
#include "state_table.h"

namespace brs::driver {
namespace {

bool isTcp(const Packet& p, int32_t flag) {
    return p.protocol == Protocol::tcp && (p.tcp_flags & flag);
}

}  // namespace

// The connection seen from this host: local address and port, remote
// address and port, protocol. Both directions give the same key.
bool StateTable::key(const Packet& p, uint64_t& k1, uint64_t& k2) {
    if (p.protocol == Protocol::icmp) return false;
    uint32_t local = p.inbound ? p.dst_addr : p.src_addr;
    uint32_t remote = p.inbound ? p.src_addr : p.dst_addr;
    uint16_t localPort = p.inbound ? p.dst_port : p.src_port;
    uint16_t remotePort = p.inbound ? p.src_port : p.dst_port;
    // Local address in the high word; k2 puts the local port at bit 32, the remote port at bit 16
    // and the protocol below, so 5000→80 outbound and 80→5000 inbound give the same pair.
    k1 = (uint64_t{local} << 32) | remote;
    k2 = (uint64_t{localPort} << 32) | (uint64_t{remotePort} << 16) |
         static_cast<uint64_t>(p.protocol);
    return true;
}

void StateTable::sweep(uint32_t now) {
    std::erase_if(entries_, [&](const auto& kv) { return kv.second.idle(now); });
}

void StateTable::record(const Packet& p, Origin origin, uint32_t now) {
    uint64_t k1, k2;
    if (!key(p, k1, k2)) return;
    auto it = entries_.find({k1, k2});
    if (it != entries_.end()) {
        it->second.lastSeen = now;
        // A keep-state rule's origin replaces an outbound one, and its packet becomes what
        // revalidate() checks; a keep-state entry is never turned back.
        if (origin == Origin::keepStateRule && it->second.origin != origin) {
            it->second.origin = origin;
            it->second.first = p;
            it->second.first.app_path.clear();
        }
        return;
    }
    if (isTcp(p, kTcpRst | kTcpFin)) return;
    // Only idle entries are swept, and only when full.
    if (entries_.size() >= kCapacity) sweep(now);
    if (entries_.size() >= kCapacity) return;
    Entry e{origin, now, 0, p};
    e.first.app_path.clear();
    entries_.emplace(std::pair{k1, k2}, std::move(e));
}

std::optional<StateTable::Origin> StateTable::lookup(const Packet& p, uint32_t now) {
    uint64_t k1, k2;
    if (!key(p, k1, k2)) return std::nullopt;
    auto it = entries_.find({k1, k2});
    if (it == entries_.end()) return std::nullopt;
    if (it->second.idle(now)) {
        entries_.erase(it);
        return std::nullopt;
    }
    Origin origin = it->second.origin;
    if (isTcp(p, kTcpRst)) {
        entries_.erase(it);  // the reset passes; the connection is over
        return origin;
    }
    // After FIN both ways, idle() uses the shorter closing timeout.
    if (isTcp(p, kTcpFin)) it->second.fins |= p.inbound ? kRemoteFin : kLocalFin;
    it->second.lastSeen = now;
    return origin;
}

void StateTable::revalidate(const std::function<bool(Origin, const Packet&)>& keep) {
    std::erase_if(entries_,
                  [&](const auto& kv) { return !keep(kv.second.origin, kv.second.first); });
}

}  // namespace brs::driver
