// The portable watcher's history and check. The history is an ArchiveQueue
// of flood records, oldest first; beside it the history keeps an index by
// source (address, interface name and unit) so a check looks only at the
// counts of the new packet's source instead of walking every record:
//
//   - per source, the list of its ICMP records;
//   - per source and (port, kind), the list of its records of that pair,
//     where the kind is TCP for a TCP record without SYN and UDP for UDP and
//     SYN records (a SYN is keyed with UDP) - the number of such lists is the
//     number of distinct (port, kind) pairs the source reached;
//   - per source and port, the list of its SYN records.
//
// Every list keeps history order, so its head is the source's oldest record
// of that pair, the one the check would have counted first. The results -
// counts, removed records, the history itself - are exactly those of walking
// the whole history record by record.
#pragma once

#include <cstdint>
#include <cstring>
#include <unordered_map>

#include "floodqueues.h"
#include "floodrecord.h"

namespace brs::daemon {

// What one check counted for the new packet.
struct FloodCounts {
    uint16_t scan = 0;   // distinct other (port, kind) pairs of the same source
    uint16_t flood = 0;  // SYNs to the same port, or ICMP packets, of the same source
    friend bool operator==(const FloodCounts&, const FloodCounts&) = default;
};

struct FloodSource;
struct FloodPortGroup;

struct FloodIndexList {
    archive_item* head = nullptr;
    archive_item* tail = nullptr;
    uint32_t count = 0;
    FloodSource* source = nullptr;
    FloodPortGroup* group = nullptr;  // nullptr for a source's ICMP list
};

struct FloodSourceKey {
    uint32_t ip = 0;
    uint16_t unit = 0;
    std::array<char, 16> name{};
    friend bool operator==(const FloodSourceKey&, const FloodSourceKey&) = default;
};

struct FloodSource {
    FloodSourceKey key;
    FloodIndexList icmp;
    FloodPortGroup* firstPair = nullptr;  // the source's non-empty (port, kind) lists
    uint32_t pairCount = 0;
};

struct FloodPortGroup {
    enum Kind : uint8_t { tcp = 0, udp = 1, syn = 2 };
    FloodIndexList records;
    uint16_t port = 0;
    Kind kind = tcp;
    FloodPortGroup* nextPair = nullptr;  // among the source's pair lists (tcp, udp)
    FloodPortGroup* prevPair = nullptr;
};

class ScalarFloodHistory {
public:
    ScalarFloodHistory();
    ScalarFloodHistory(const ScalarFloodHistory&) = delete;
    ScalarFloodHistory& operator=(const ScalarFloodHistory&) = delete;

    // Compares the new packet's record n with the history at time now: only
    // when the history holds at least scanThreshold records (else both
    // counts are 0 and nothing changes). Records older than the window
    // leave the history; when the scan count reaches scanThreshold the
    // counted scan records leave it, else when the flood count reaches
    // floodThreshold the counted flood records do.
    FloodCounts check(const brisel_flood_packet& n, uint16_t scanThreshold, uint32_t floodThreshold,
                      int64_t now);
    // Appends a record whose date is set; the oldest record goes when the
    // history is full.
    void addItem(const brisel_flood_packet& record);

    std::size_t count() const { return archive_.count(); }
    // The history itself, oldest first (for inspection).
    const ArchiveQueue& archive() const { return archive_; }

private:
    struct KeyHash {
        std::size_t operator()(const FloodSourceKey& k) const;
    };
    struct GroupKey {
        const FloodSource* source;
        uint32_t portKind;
        friend bool operator==(const GroupKey&, const GroupKey&) = default;
    };
    struct GroupKeyHash {
        std::size_t operator()(const GroupKey& k) const;
    };

    static FloodSourceKey keyOf(const brisel_flood_packet& r);
    FloodPortGroup* findGroup(const FloodSource& s, uint16_t port, FloodPortGroup::Kind kind);
    FloodPortGroup& groupFor(FloodSource& s, uint16_t port, FloodPortGroup::Kind kind);
    void link(FloodIndexList& list, archive_item* item, archive_link archive_item::*member);
    void unlink(archive_item* item, archive_link archive_item::*member);
    void dropIfEmpty(FloodIndexList& list);
    void expire(int64_t now);
    void remove(archive_item* item);
    void removeAll(const DummyQueue& picked);

    ArchiveQueue archive_;
    // Adjacent history records whose dates go backwards (the clock was set
    // back); while there are none, the expired records are a prefix.
    std::size_t descents_ = 0;
    std::unordered_map<FloodSourceKey, FloodSource, KeyHash> sources_;
    std::unordered_map<GroupKey, FloodPortGroup, GroupKeyHash> groups_;
    DummyQueue picked_;
};

}  // namespace brs::daemon
