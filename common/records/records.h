// The fixed-layout records that cross processes and reach files. In memory
// they are plain structs; on the wire and on disk they are big-endian byte
// buffers of exactly the record's size, produced and read only by
// encodeRecord / decodeRecord.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace brs {

// A fixed-width text field: the text, then zero bytes to the full width. A
// text that fills the width has no terminating zero; reads are bounded by it.
template <std::size_t N>
struct TextField {
    std::array<char, N> bytes{};

    static constexpr std::size_t width = N;
    // Bounded copy: at most N bytes of the text, the rest cleared.
    void set(std::string_view text) {
        bytes.fill(0);
        std::copy_n(text.data(), std::min(text.size(), N), bytes.begin());
    }
    // The text up to the first zero byte or the full width.
    std::string str() const {
        auto end = std::find(bytes.begin(), bytes.end(), '\0');
        return std::string(bytes.begin(), end);
    }
    bool empty() const { return bytes[0] == '\0'; }
    friend bool operator==(const TextField&, const TextField&) = default;
};

// Low/high port pair; 0 with 65535 means all ports.
struct port_pair {
    uint16_t low = 0;
    uint16_t high = 0;
    friend bool operator==(const port_pair&, const port_pair&) = default;
};
inline constexpr port_pair kAllPorts{0, 65535};

// How a reader shows a port pair: "%d" when high is 0, "all" for 0-65535,
// "%d-%d" otherwise.
std::string portPairText(port_pair ports);

// Dotted quad of an IPv4 address held in network order as a 32-bit value
// (most significant byte first).
std::string addressText(uint32_t address);

struct mach_timespec {
    uint32_t tv_sec = 0;
    int32_t tv_nsec = 0;
    friend bool operator==(const mach_timespec&, const mach_timespec&) = default;
};

// One event read from the driver.
struct brisel_message_entry {
    static constexpr std::size_t kSize = 1092;
    int32_t flags = 0;
    uint32_t uid = 0;
    int32_t tcp_flags = 0;
    uint16_t unit = 0;
    uint16_t src_mask = 0;
    uint16_t dst_mask = 0;
    port_pair src_port;
    port_pair dst_port;
    uint32_t src_addr = 0;
    uint32_t dst_addr = 0;
    TextField<16> interface_name;
    mach_timespec timestamp;
    TextField<1024> app_path;
    uint32_t next = 0;
    uint32_t prev = 0;
    friend bool operator==(const brisel_message_entry&, const brisel_message_entry&) = default;
};

// The flood detector's condensed form of a flood-information entry.
struct brisel_flood_packet {
    static constexpr std::size_t kSize = 32;
    uint32_t ip = 0;
    uint16_t dst_port = 0;
    uint8_t protocol = 0;  // 0 TCP without SYN, 1 UDP, 2 ICMP, 3 TCP with SYN
    TextField<16> interface_name;
    uint16_t unit = 0;
    int32_t date = 0;
    friend bool operator==(const brisel_flood_packet&, const brisel_flood_packet&) = default;
};

// One packet filter rule.
struct rule_entry {
    static constexpr std::size_t kSize = 172;
    static constexpr std::size_t kCommentWidth = 100;
    int32_t flags = 0;
    uint32_t hits = 0;
    uint32_t private1 = 0;
    uint32_t private2 = 0;
    uint16_t src_mask = 0;
    uint16_t dst_mask = 0;
    TextField<kCommentWidth> comment;
    port_pair src_port;
    port_pair dst_port;
    uint16_t unit = 0;
    TextField<16> interface_name;
    uint32_t expires = 0;
    uint32_t reserved = 0;
    uint32_t src_addr = 0;
    uint32_t dst_addr = 0;
    uint32_t next = 0;
    uint32_t prev = 0;
    friend bool operator==(const rule_entry&, const rule_entry&) = default;
};

// One application rule.
struct app_rule_entry {
    static constexpr std::size_t kSize = 1052;
    uint32_t file_id = 0;
    TextField<1024> app_path;
    int32_t flags = 0;
    int32_t uid = 0;
    uint16_t mask = 0;
    uint32_t addr = 0;
    uint32_t next = 0;
    uint32_t prev = 0;
    friend bool operator==(const app_rule_entry&, const app_rule_entry&) = default;
};

// One record of the firewall (packet) log.
struct packet_log_record {
    static constexpr std::size_t kSize = 40;
    uint32_t flags = 0;
    uint32_t unit = 0;
    uint16_t src_port = 0;
    uint16_t dst_port = 0;  // the ICMP type for ICMP events
    int32_t date = 0;
    uint32_t dst_addr = 0;
    uint32_t src_addr = 0;
    TextField<16> interface_name;
    friend bool operator==(const packet_log_record&, const packet_log_record&) = default;
};

// One record of the application log.
struct app_log_record {
    static constexpr std::size_t kSize = 1040;
    uint32_t flags = 0;
    uint32_t uid = 0;
    int32_t date = 0;
    uint32_t remote_addr = 0;
    TextField<1024> app_path;
    friend bool operator==(const app_log_record&, const app_log_record&) = default;
};

// The log records an event becomes.
packet_log_record packetLogRecordFrom(const brisel_message_entry& e);
app_log_record appLogRecordFrom(const brisel_message_entry& e);

template <typename Record>
using RecordBytes = std::array<uint8_t, Record::kSize>;

// Encoding writes every byte of the buffer (padding and unused bytes zero).
void encodeRecord(const brisel_message_entry& r, std::span<uint8_t, brisel_message_entry::kSize> out);
void encodeRecord(const brisel_flood_packet& r, std::span<uint8_t, brisel_flood_packet::kSize> out);
void encodeRecord(const rule_entry& r, std::span<uint8_t, rule_entry::kSize> out);
void encodeRecord(const app_rule_entry& r, std::span<uint8_t, app_rule_entry::kSize> out);
void encodeRecord(const packet_log_record& r, std::span<uint8_t, packet_log_record::kSize> out);
void encodeRecord(const app_log_record& r, std::span<uint8_t, app_log_record::kSize> out);

template <typename Record>
RecordBytes<Record> encodeRecord(const Record& r) {
    RecordBytes<Record> out{};
    encodeRecord(r, std::span<uint8_t, Record::kSize>(out));
    return out;
}

// Decoding refuses (nullopt) a buffer of any other size than the record's.
template <typename Record>
std::optional<Record> decodeRecord(std::span<const uint8_t> bytes);

template <>
std::optional<brisel_message_entry> decodeRecord(std::span<const uint8_t> bytes);
template <>
std::optional<brisel_flood_packet> decodeRecord(std::span<const uint8_t> bytes);
template <>
std::optional<rule_entry> decodeRecord(std::span<const uint8_t> bytes);
template <>
std::optional<app_rule_entry> decodeRecord(std::span<const uint8_t> bytes);
template <>
std::optional<packet_log_record> decodeRecord(std::span<const uint8_t> bytes);
template <>
std::optional<app_log_record> decodeRecord(std::span<const uint8_t> bytes);

}  // namespace brs
