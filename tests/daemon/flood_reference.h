// The flood checks written down the plain way, record by record and slot by
// slot, as the reference the daemon's faster versions are compared with.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "floodhistory.h"
#include "floodqueues.h"
#include "floodrecord.h"

namespace brs::daemon::reference {

// The portable check over the whole history, with the daemon's own lists.
class ScalarHistory {
public:
    // Walks the whole history once, sorting each record into expired, flood hits or scan hits, and
    // returns the counts. The caller compares them with the thresholds and adds the new record
    // only afterwards, so it is never compared with itself.
    FloodCounts check(const brisel_flood_packet& n, uint16_t scanThreshold, uint32_t floodThreshold,
                      int64_t now) {
        FloodCounts c;
        // With fewer records than the scan threshold nothing is walked, so nothing expires either;
        // a threshold of 0 always walks.
        if (history.count() < scanThreshold) return c;
        DummyQueue floodHits, scanHits, expired;
        PortQueue ports;
        history.startEnumSession();
        while (archive_item* node = history.getNextItem()) {
            const brisel_flood_packet& h = node->record;
            // Age 20 still counts and 21 expires; expired nodes are only collected here and are
            // removed after the walk.
            if (now - h.date > 20) {
                expired.addItem(node);
                continue;
            }
            if (h.interface_name != n.interface_name || h.unit != n.unit || h.ip != n.ip) continue;
            // Code 2 on either side, or a shared destination port, rules out a scan. A flood needs
            // both sides code 2 or both code 3, so other same-port records count toward nothing.
            if (n.protocol == 2 || h.protocol == 2 || n.dst_port == h.dst_port) {
                if ((n.protocol == 3 && h.protocol == 3) || (n.protocol == 2 && h.protocol == 2)) {
                    ++c.flood;
                    floodHits.addItem(node);
                }
                continue;
            }
            // Each destination port counts once: code 0 goes into the TCP list and every other
            // code into the UDP list.
            const bool tcp = h.protocol == 0;
            if (tcp ? ports.containsTCPPort(h.dst_port) : ports.containsUDPPort(h.dst_port))
                continue;
            ports.addPort(h.dst_port, tcp);
            ++c.scan;
            scanHits.addItem(node);
        }
        // If both totals reach their thresholds, only the scan records go, so the flood records
        // keep counting.
        if (c.scan >= scanThreshold) {
            history.removeItemsFromQueue(scanHits);
        } else if (c.flood >= floodThreshold) {
            history.removeItemsFromQueue(floodHits);
        }
        if (expired.count() != 0) history.removeItemsFromQueue(expired);
        expiredTotal += expired.count();
        return c;
    }
    void addItem(const brisel_flood_packet& record) { history.addItem(record); }

    ArchiveQueue history;
    std::size_t expiredTotal = 0;
};

// The vector check, one slot at a time.
class VectorHistory {
public:
    explicit VectorHistory(uint32_t& startGroup) : start(startGroup) {}

    // The 1024 slots form 256 groups of four, and protoPort packs the code above the port. The
    // search visits 128 pairs of groups from the start group, wrapping modulo 256, and the first
    // group with qualifying slots decides; with start 254, the second pair is groups 0 and 1.
    FloodCounts check(const flood_vector_record& p, uint16_t scanThreshold, uint32_t floodThreshold,
                      uint32_t now) {
        const uint32_t pProto = p.protoPort >> 16, pPort = p.protoPort & 0xFFFF;
        auto proto = [&](int s) { return protoPort[s] >> 16; };
        auto port = [&](int s) { return protoPort[s] & 0xFFFF; };
        for (int pair = 0; pair < 128; ++pair) {
            const int first = static_cast<int>((start + 2u * pair) % 256);
            for (int g = first; g < first + 2; ++g) {
                Slots same;
                for (int s = 4 * g; s < 4 * g + 4; ++s)
                    if (address[s] == p.ip) same.add(s);
                if (same.n == 0) continue;
                Slots candidate;
                bool flood = false;
                // A code 2 packet floods only if every matching slot is code 2. Otherwise
                // same-code slots on other ports are scan candidates, and a code 3 packet with
                // none falls back to all code 3 slots as a flood.
                if (pProto == 2 && same.all([&](int s) { return proto(s) == 2; })) {
                    candidate = same;
                    flood = true;
                } else {
                    for (int s : same)
                        if (proto(s) == pProto && port(s) != pPort) candidate.add(s);
                    if (candidate.n == 0 && pProto == 3) {
                        for (int s : same)
                            if (proto(s) == 3) candidate.add(s);
                        flood = true;
                    }
                }
                if (candidate.n == 0) continue;

                Slots kept;
                for (int s : candidate)
                    if (ifHash[s] == p.ifHash) kept.add(s);
                bool young = false;
                // Ages are unsigned, so a slot stamped after now looks very old. If no kept slot
                // is under 20 seconds, break leaves this pair and the search moves on to the next.
                for (int s : kept) young |= static_cast<uint32_t>(now - time[s]) < 20;
                if (!young) break;
                auto counter = [&](int s) -> uint32_t {
                    return flood ? counters[s] & 0xFFFF : counters[s] >> 16;
                };
                Slots qualifying;
                // A slot qualifies only if it is under 19 seconds old and its counter is below the
                // threshold, so a slot that reached the threshold is retired.
                for (int s : kept)
                    if (static_cast<uint32_t>(now - time[s]) < 19 &&
                        counter(s) < (flood ? floodThreshold : uint32_t{scanThreshold}))
                        qualifying.add(s);
                if (qualifying.n == 0) break;

                // The count is 1 plus each qualifying counter before it is raised: a lone scan
                // counter of 29 gives 30, an alert at threshold 30, and that slot then retires.
                uint16_t count = 1;
                for (int s : qualifying) {
                    count = static_cast<uint16_t>(count + counter(s));
                    const uint32_t raised = (counter(s) + 1) & 0xFFFF;
                    counters[s] = flood ? (counters[s] & 0xFFFF0000u) | raised
                                        : (counters[s] & 0xFFFFu) | raised << 16;
                }
                start = static_cast<uint32_t>(first);
                FloodCounts c;
                (flood ? c.flood : c.scan) = count;
                return c;
            }
        }
        // No hit: the packet takes the next slot, wrapping after 1020, so slots 1021 to 1023 keep
        // their zero contents.
        address[slot] = p.ip;
        protoPort[slot] = p.protoPort;
        ifHash[slot] = p.ifHash;
        time[slot] = p.time;
        counters[slot] = 0;  // the daemon clears a reused slot's counters
        slot = slot == 1020 ? 0 : slot + 1;
        return {};
    }

    std::array<uint32_t, 1024> address{}, protoPort{}, ifHash{}, time{}, counters{};
    uint32_t& start;
    int slot = 0;

private:
    // Up to four slot numbers of one group.
    struct Slots {
        int s[4] = {};
        int n = 0;
        void add(int slot) { s[n++] = slot; }
        const int* begin() const { return s; }
        const int* end() const { return s + n; }
        template <typename F>
        bool all(F f) const {
            return std::all_of(begin(), end(), f);
        }
    };
};

}  // namespace brs::daemon::reference
