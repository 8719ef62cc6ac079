/*
 * Converts the shared record structs to and from big-endian byte buffers. Each record type has one
 * layout function listing its fields at their offsets; the same function drives Writer when
 * encoding and Reader when decoding, so both directions always use the same offsets. Encoding
 * first zeroes the whole buffer, so bytes between fields stay zero, and decoding refuses a buffer
 * that is not exactly the record's size. The file also holds the text forms of port pairs and
 * addresses, and the conversion of a driver event into the two kinds of log record.
 */
#include "records.h"

#include <cstdio>
#include <type_traits>

#include "byteorder.h"
#include "hvutil.h"

namespace brs {
namespace {

// Writes fields into a cleared buffer at their offsets.
struct Writer {
    uint8_t* base;
    template <typename T>
    void num(std::size_t off, const T& v) {
        // A field's width on disk is its C++ type's size; a signed value is cast to the unsigned
        // type of the same width and back, so its bit pattern is kept. A field of any other size
        // fails the static_assert at compile time.
        if constexpr (sizeof(T) == 1) {
            be::put8(base + off, static_cast<uint8_t>(v));
        } else if constexpr (sizeof(T) == 2) {
            be::put16(base + off, static_cast<uint16_t>(v));
        } else {
            static_assert(sizeof(T) == 4);
            be::put32(base + off, static_cast<uint32_t>(v));
        }
    }
    template <std::size_t N>
    void text(std::size_t off, const TextField<N>& t) {
        // All N bytes are copied, the trailing zeros included, so the field fills its full width.
        std::copy(t.bytes.begin(), t.bytes.end(), base + off);
    }
};

// Reads fields from a buffer at their offsets.
struct Reader {
    const uint8_t* base;
    template <typename T>
    void num(std::size_t off, T& v) {
        if constexpr (sizeof(T) == 1) {
            v = static_cast<T>(be::get8(base + off));
        } else if constexpr (sizeof(T) == 2) {
            v = static_cast<T>(be::get16(base + off));
        } else {
            static_assert(sizeof(T) == 4);
            v = static_cast<T>(be::get32(base + off));
        }
    }
    template <std::size_t N>
    void text(std::size_t off, TextField<N>& t) {
        // Exactly N bytes are read; a full-width text without a zero is still bounded later by
        // str().
        std::copy_n(base + off, N, t.bytes.begin());
    }
};

// The layouts: each record's fields at their offsets, used in both directions.
template <typename R, typename Op>
void layout(R& r, Op& op)
    requires std::is_same_v<std::remove_const_t<R>, brisel_message_entry>
{
    op.num(0, r.flags);
    op.num(4, r.uid);
    op.num(8, r.tcp_flags);
    op.num(12, r.unit);
    op.num(14, r.src_mask);
    op.num(16, r.dst_mask);
    op.num(18, r.src_port.low);
    op.num(20, r.src_port.high);
    op.num(22, r.dst_port.low);
    op.num(24, r.dst_port.high);
    op.num(28, r.src_addr);
    op.num(32, r.dst_addr);
    op.text(36, r.interface_name);
    op.num(52, r.timestamp.tv_sec);
    op.num(56, r.timestamp.tv_nsec);
    op.text(60, r.app_path);
    op.num(1084, r.next);
    op.num(1088, r.prev);
}

// Layout of the 32-byte flood record: the 1-byte protocol at 6, the 16-byte interface name from 7
// to 22, byte 23 and bytes 26 to 27 unused, the date at 28 to 31.
template <typename R, typename Op>
void layout(R& r, Op& op)
    requires std::is_same_v<std::remove_const_t<R>, brisel_flood_packet>
{
    op.num(0, r.ip);
    op.num(4, r.dst_port);
    op.num(6, r.protocol);
    op.text(7, r.interface_name);
    op.num(24, r.unit);
    op.num(28, r.date);
}

// Layout of the 172-byte rule: the 100-byte comment from 20 to 119, the interface name from 130 to
// 145, bytes 146 to 147 unused, the last field (prev) at 168 to 171.
template <typename R, typename Op>
void layout(R& r, Op& op)
    requires std::is_same_v<std::remove_const_t<R>, rule_entry>
{
    op.num(0, r.flags);
    op.num(4, r.hits);
    op.num(8, r.private1);
    op.num(12, r.private2);
    op.num(16, r.src_mask);
    op.num(18, r.dst_mask);
    op.text(20, r.comment);
    op.num(120, r.src_port.low);
    op.num(122, r.src_port.high);
    op.num(124, r.dst_port.low);
    op.num(126, r.dst_port.high);
    op.num(128, r.unit);
    op.text(130, r.interface_name);
    op.num(148, r.expires);
    op.num(152, r.reserved);
    op.num(156, r.src_addr);
    op.num(160, r.dst_addr);
    op.num(164, r.next);
    op.num(168, r.prev);
}

// Layout of the 1052-byte application rule: the path from 4 to 1027, the 2-byte mask at 1036
// followed by two unused bytes, prev at 1048 to 1051.
template <typename R, typename Op>
void layout(R& r, Op& op)
    requires std::is_same_v<std::remove_const_t<R>, app_rule_entry>
{
    op.num(0, r.file_id);
    op.text(4, r.app_path);
    op.num(1028, r.flags);
    op.num(1032, r.uid);
    op.num(1036, r.mask);
    op.num(1040, r.addr);
    op.num(1044, r.next);
    op.num(1048, r.prev);
}

// Layout of the 40-byte packet log record; the destination address comes before the source, and
// the interface name fills 24 to 39.
template <typename R, typename Op>
void layout(R& r, Op& op)
    requires std::is_same_v<std::remove_const_t<R>, packet_log_record>
{
    op.num(0, r.flags);
    op.num(4, r.unit);
    op.num(8, r.src_port);
    op.num(10, r.dst_port);
    op.num(12, r.date);
    op.num(16, r.dst_addr);
    op.num(20, r.src_addr);
    op.text(24, r.interface_name);
}

// Layout of the application log record: 16 bytes of fields, then the 1024-byte path, 1040 bytes in
// all.
template <typename R, typename Op>
void layout(R& r, Op& op)
    requires std::is_same_v<std::remove_const_t<R>, app_log_record>
{
    op.num(0, r.flags);
    op.num(4, r.uid);
    op.num(8, r.date);
    op.num(12, r.remote_addr);
    op.text(16, r.app_path);
}

template <typename Record>
void encodeInto(const Record& r, uint8_t* out) {
    // Zeroing first is what keeps the unused bytes between fields zero.
    std::fill_n(out, Record::kSize, uint8_t{0});
    Writer w{out};
    layout(r, w);
}

template <typename Record>
std::optional<Record> decodeFrom(std::span<const uint8_t> bytes) {
    // The size check comes before any read; a shorter span would otherwise be read past its end.
    if (bytes.size() != Record::kSize) return std::nullopt;
    Record r;
    Reader rd{bytes.data()};
    layout(r, rd);
    return r;
}

}  // namespace

std::string portPairText(port_pair ports) {
    char buf[16];
    // {80, 0} gives "80", {0, 65535} gives "all", and {1000, 2000} gives "1000-2000"; high == 0 is
    // tested first, so {0, 0} gives "0".
    if (ports.high == 0) {
        std::snprintf(buf, sizeof buf, "%d", ports.low);
    } else if (ports.low == 0 && ports.high == 65535) {
        return "all";
    } else {
        std::snprintf(buf, sizeof buf, "%d-%d", ports.low, ports.high);
    }
    return buf;
}

std::string addressText(uint32_t a) {
    char buf[16];
    hv_inet_ntoa_r(a, buf, sizeof buf);
    return buf;
}

void encodeRecord(const brisel_message_entry& r, std::span<uint8_t, brisel_message_entry::kSize> out) {
    encodeInto(r, out.data());
}
void encodeRecord(const brisel_flood_packet& r, std::span<uint8_t, brisel_flood_packet::kSize> out) {
    encodeInto(r, out.data());
}
void encodeRecord(const rule_entry& r, std::span<uint8_t, rule_entry::kSize> out) {
    encodeInto(r, out.data());
}
void encodeRecord(const app_rule_entry& r, std::span<uint8_t, app_rule_entry::kSize> out) {
    encodeInto(r, out.data());
}

void encodeRecord(const packet_log_record& r, std::span<uint8_t, packet_log_record::kSize> out) {
    encodeInto(r, out.data());
}
void encodeRecord(const app_log_record& r, std::span<uint8_t, app_log_record::kSize> out) {
    encodeInto(r, out.data());
}

// Only the low port of each pair is kept; uid, tcp_flags, the masks and the path are dropped, and
// the signed flags keep their bit pattern.
packet_log_record packetLogRecordFrom(const brisel_message_entry& e) {
    packet_log_record r;
    r.flags = static_cast<uint32_t>(e.flags);
    r.unit = e.unit;
    r.src_port = e.src_port.low;
    r.dst_port = e.dst_port.low;
    r.date = static_cast<int32_t>(e.timestamp.tv_sec);
    r.dst_addr = e.dst_addr;
    r.src_addr = e.src_addr;
    r.interface_name = e.interface_name;
    return r;
}

// The event's destination address becomes the remote address; the ports, unit and interface are
// dropped.
app_log_record appLogRecordFrom(const brisel_message_entry& e) {
    app_log_record r;
    r.flags = static_cast<uint32_t>(e.flags);
    r.uid = e.uid;
    r.date = static_cast<int32_t>(e.timestamp.tv_sec);
    r.remote_addr = e.dst_addr;
    r.app_path = e.app_path;
    return r;
}

// These specializations give the template declared in the header a definition for each record
// type; decodeRecord with any other type has no definition to link against.
template <>
std::optional<packet_log_record> decodeRecord(std::span<const uint8_t> bytes) {
    return decodeFrom<packet_log_record>(bytes);
}
template <>
std::optional<app_log_record> decodeRecord(std::span<const uint8_t> bytes) {
    return decodeFrom<app_log_record>(bytes);
}
template <>
std::optional<brisel_message_entry> decodeRecord(std::span<const uint8_t> bytes) {
    return decodeFrom<brisel_message_entry>(bytes);
}
template <>
std::optional<brisel_flood_packet> decodeRecord(std::span<const uint8_t> bytes) {
    return decodeFrom<brisel_flood_packet>(bytes);
}
template <>
std::optional<rule_entry> decodeRecord(std::span<const uint8_t> bytes) {
    return decodeFrom<rule_entry>(bytes);
}
template <>
std::optional<app_rule_entry> decodeRecord(std::span<const uint8_t> bytes) {
    return decodeFrom<app_rule_entry>(bytes);
}

}  // namespace brs
