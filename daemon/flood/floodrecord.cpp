/*
 * Builds the watcher's records from a kernel entry: the flood record keeps the source address, the
 * low part of the destination port, a protocol code, the interface name and unit; the vector
 * record packs these into fixed-width fields.
 */
#include "floodrecord.h"

#include "records/codes.h"

namespace brs::daemon {

brisel_flood_packet floodRecordFrom(const brisel_message_entry& entry) {
    brisel_flood_packet r{};
    r.ip = entry.src_addr;
    r.dst_port = entry.dst_port.low;
    // TCP with the SYN flag becomes SYN and other TCP stays TCP; an entry flagged neither TCP nor
    // UDP is classed as ICMP.
    if (entry.flags & EVT_TCP) {
        r.protocol = (entry.tcp_flags & TCP_FLAG_SYN) ? kFloodSYN : kFloodTCP;
    } else if (entry.flags & EVT_UDP) {
        r.protocol = kFloodUDP;
    } else {
        r.protocol = kFloodICMP;
    }
    r.interface_name = entry.interface_name;
    r.unit = entry.unit;
    return r;
}

// Sums the name's bytes up to the first NUL, adds the unit and folds in both 16-bit shifts with
// unsigned wrap-around: en0 with unit 0 sums to 259, then 259 + 0 + 16973824 - 1 = 16974082.
uint32_t interfaceHash(const TextField<16>& name, uint16_t unit) {
    uint32_t x = 0;
    for (char c : name.bytes) {
        if (c == '\0') break;
        x += static_cast<uint8_t>(c);
    }
    x += unit;
    return x + (x >> 16) + (x << 16) - 1u;
}

flood_vector_record vectorRecordFrom(const brisel_flood_packet& record, uint32_t queuedAt) {
    flood_vector_record v;
    v.ip = record.ip;
    // The protocol code fills the upper 16 bits and the port the lower: code p with port 443 gives
    // p * 65536 + 443.
    v.protoPort = (static_cast<uint32_t>(record.protocol) << 16) | record.dst_port;
    v.ifHash = interfaceHash(record.interface_name, record.unit);
    v.time = queuedAt;
    return v;
}

}  // namespace brs::daemon
