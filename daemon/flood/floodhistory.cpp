/*
 * Keeps the portable watcher's history of flood records together with an index by source, and
 * answers each new packet's check from that index. addItem appends a record to the ArchiveQueue
 * and links its node into the source's ICMP list or its per-port lists. remove unlinks a node from
 * both of its index lists before the archive takes it back, so index and history hold the same
 * nodes. check expires old records, reads the counts of the new packet's source, and removes the
 * counted records once a threshold is reached. Empty lists and sources leave the maps as soon as
 * their last node goes.
 */
#include "floodhistory.h"

namespace brs::daemon {

namespace {

// Spreads the bits of x by xor-shifts and one multiplication, so nearby inputs such as successive
// addresses or ports land far apart in the hash range.
uint64_t mix(uint64_t x) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    return x;
}

// A record expires only when more than kFloodWindow seconds lie between its date and now; one
// exactly kFloodWindow old stays.
bool isExpired(const archive_item* item, int64_t now) {
    return now - static_cast<int64_t>(item->record.date) > kFloodWindow;
}

}  // namespace

// Room for a full history of distinct sources and ports, so the tables
// never grow while packets are checked.
ScalarFloodHistory::ScalarFloodHistory() {
    // The index keeps raw FloodSource and FloodPortGroup pointers, which unordered_map keeps valid
    // across rehashes. The group table gets twice the room because one SYN record creates both a
    // syn and a udp group.
    sources_.reserve(ArchiveQueue::kLimit);
    groups_.reserve(2 * ArchiveQueue::kLimit);
}

std::size_t ScalarFloodHistory::KeyHash::operator()(const FloodSourceKey& k) const {
    uint64_t a, b;
    // The 16 name bytes are read as two 64-bit words through memcpy, which needs no alignment; ip
    // and unit share one 48-bit value.
    std::memcpy(&a, k.name.data(), 8);
    std::memcpy(&b, k.name.data() + 8, 8);
    return mix((static_cast<uint64_t>(k.ip) << 16 | k.unit) ^ mix(a ^ mix(b)));
}

std::size_t ScalarFloodHistory::GroupKeyHash::operator()(const GroupKey& k) const {
    // The key is the source's address, so a group key is meaningful only while its source stays in
    // sources_.
    return mix(reinterpret_cast<uintptr_t>(k.source) ^ (static_cast<uint64_t>(k.portKind) << 40));
}

FloodSourceKey ScalarFloodHistory::keyOf(const brisel_flood_packet& r) {
    return FloodSourceKey{r.ip, r.unit, r.interface_name.bytes};
}

FloodPortGroup* ScalarFloodHistory::findGroup(const FloodSource& s, uint16_t port,
                                              FloodPortGroup::Kind kind) {
    // The port is shifted left by two and the kind fills the low two bits: port 80 as syn (2)
    // gives 322, as tcp (0) gives 320.
    auto it = groups_.find(GroupKey{&s, static_cast<uint32_t>(port) << 2 | kind});
    return it == groups_.end() ? nullptr : &it->second;
}

FloodPortGroup& ScalarFloodHistory::groupFor(FloodSource& s, uint16_t port,
                                             FloodPortGroup::Kind kind) {
    auto [it, fresh] = groups_.try_emplace(GroupKey{&s, static_cast<uint32_t>(port) << 2 | kind});
    FloodPortGroup& g = it->second;
    // A new group stores its port, kind and back-pointers, which dropIfEmpty uses to find and
    // erase it. Only tcp and udp groups join the source's pair chain and pairCount, the basis of
    // the scan count; syn groups stay out.
    if (fresh) {
        g.port = port;
        g.kind = kind;
        g.records.source = &s;
        g.records.group = &g;
        if (kind != FloodPortGroup::syn) {
            g.nextPair = s.firstPair;
            if (s.firstPair != nullptr) s.firstPair->prevPair = &g;
            s.firstPair = &g;
            ++s.pairCount;
        }
    }
    return g;
}

void ScalarFloodHistory::link(FloodIndexList& list, archive_item* item,
                              archive_link archive_item::*member) {
    archive_link& l = item->*member;
    l.list = &list;
    l.next = nullptr;
    l.prev = list.tail;
    if (list.tail != nullptr)
        (list.tail->*member).next = item;
    else
        list.head = item;
    list.tail = item;
    ++list.count;
}

void ScalarFloodHistory::unlink(archive_item* item, archive_link archive_item::*member) {
    archive_link& l = item->*member;
    FloodIndexList* list = l.list;
    // A null list means the node was never linked through this member, such as a TCP record's
    // byKind or an ICMP record's byPort, so nothing happens.
    if (list == nullptr) return;
    if (l.prev != nullptr)
        (l.prev->*member).next = l.next;
    else
        list->head = l.next;
    if (l.next != nullptr)
        (l.next->*member).prev = l.prev;
    else
        list->tail = l.prev;
    // Clearing the link makes a second unlink of the same member a no-op.
    l = archive_link{};
    --list->count;
    dropIfEmpty(*list);
}

// An empty port list leaves the index, and so does a source with no lists left.
void ScalarFloodHistory::dropIfEmpty(FloodIndexList& list) {
    if (list.count != 0) return;
    // The source is read before the group is erased, because the list itself lives inside that
    // group.
    FloodSource* s = list.source;
    if (FloodPortGroup* g = list.group) {
        if (g->kind != FloodPortGroup::syn) {
            if (g->prevPair != nullptr)
                g->prevPair->nextPair = g->nextPair;
            else
                s->firstPair = g->nextPair;
            if (g->nextPair != nullptr) g->nextPair->prevPair = g->prevPair;
            --s->pairCount;
        }
        groups_.erase(GroupKey{s, static_cast<uint32_t>(g->port) << 2 | g->kind});
    }
    // A syn group is not counted here: its records also sit in the udp group of the same port,
    // which keeps pairCount above zero while they remain.
    if (s->pairCount == 0 && s->icmp.count == 0) sources_.erase(s->key);
}

void ScalarFloodHistory::addItem(const brisel_flood_packet& record) {
    // The oldest record goes through remove before the append so it also leaves the index; letting
    // ArchiveQueue drop it on its own would leave index links to a recycled node.
    if (archive_.count() >= ArchiveQueue::kLimit) remove(archive_.getHead());
    archive_item* item = archive_.addItem(record);
    // A new record dated before its predecessor adds one descent, for example dates 100 then 95
    // after the clock was set back.
    if (item->prev != nullptr && item->prev->record.date > record.date) ++descents_;

    auto [it, fresh] = sources_.try_emplace(keyOf(record));
    FloodSource& s = it->second;
    if (fresh) {
        s.key = it->first;
        s.icmp.source = &s;
    }
    switch (record.protocol) {
        case kFloodICMP:
            link(s.icmp, item, &archive_item::byKind);
            break;
        case kFloodTCP:
            link(groupFor(s, record.dst_port, FloodPortGroup::tcp).records, item,
                 &archive_item::byPort);
            break;
        case kFloodSYN:
            link(groupFor(s, record.dst_port, FloodPortGroup::syn).records, item,
                 &archive_item::byKind);
            // A SYN record is linked twice: into the port's syn list through byKind and, falling
            // through, into the port's udp pair list through byPort.
            [[fallthrough]];
        default:  // UDP, and any other code, is keyed with UDP
            link(groupFor(s, record.dst_port, FloodPortGroup::udp).records, item,
                 &archive_item::byPort);
            break;
    }
}

void ScalarFloodHistory::remove(archive_item* item) {
    archive_item* p = item->prev;
    archive_item* q = item->next;
    // Removing a node between p and q drops the descents on its two sides and adds the one that
    // joining p to q may create: dates 5, 3, 4 hold one descent, and removing 3 subtracts 5>3 and
    // adds 5>4, leaving one.
    if (p != nullptr && p->record.date > item->record.date) --descents_;
    if (q != nullptr && item->record.date > q->record.date) --descents_;
    if (p != nullptr && q != nullptr && p->record.date > q->record.date) ++descents_;
    // Both index links are cut before the archive takes the node back for reuse.
    unlink(item, &archive_item::byKind);
    unlink(item, &archive_item::byPort);
    archive_.removeItem(item);
}

void ScalarFloodHistory::removeAll(const DummyQueue& picked) {
    picked.forEach([this](archive_item* item) { remove(item); });
}

void ScalarFloodHistory::expire(int64_t now) {
    // With no descents the dates never decrease along the history, so expiry stops at the first
    // record still inside the window; otherwise every record is tested.
    if (descents_ == 0) {
        while (archive_item* head = archive_.getHead()) {
            if (!isExpired(head, now)) break;
            remove(head);
        }
        return;
    }
    for (archive_item* item = archive_.getHead(); item != nullptr;) {
        archive_item* next = item->next;
        if (isExpired(item, now)) remove(item);
        item = next;
    }
}

FloodCounts ScalarFloodHistory::check(const brisel_flood_packet& n, uint16_t scanThreshold,
                                      uint32_t floodThreshold, int64_t now) {
    FloodCounts counts;
    // Below scanThreshold records nothing is expired, counted or removed.
    if (archive_.count() < scanThreshold) return counts;
    expire(now);

    auto it = sources_.find(keyOf(n));
    if (it == sources_.end()) return counts;
    FloodSource& s = it->second;
    FloodIndexList* floodList = nullptr;
    bool icmp = n.protocol == kFloodICMP;
    if (icmp) {
        floodList = &s.icmp;
    } else {
        // The scan count is the source's pairs on other ports: all its pairs minus its tcp and udp
        // pairs on this port. Pairs 80/tcp, 53/udp and 22/tcp with a packet to port 80 give 3 - 1
        // = 2.
        uint32_t samePort = (findGroup(s, n.dst_port, FloodPortGroup::tcp) != nullptr) +
                            (findGroup(s, n.dst_port, FloodPortGroup::udp) != nullptr);
        counts.scan = static_cast<uint16_t>(s.pairCount - samePort);
        // Among non-ICMP packets only a SYN has a flood list; a TCP or UDP packet keeps a flood
        // count of 0.
        if (n.protocol == kFloodSYN) {
            if (FloodPortGroup* g = findGroup(s, n.dst_port, FloodPortGroup::syn))
                floodList = &g->records;
        }
    }
    if (floodList != nullptr) counts.flood = static_cast<uint16_t>(floodList->count);

    // The lists change while records leave, so the records are picked first.
    picked_.emptyQueue();
    // The scan result takes precedence, so flood records go only when the scan count stays below
    // its threshold. A scan removes the head of each other-port pair, the oldest record, which
    // counted that pair.
    if (counts.scan >= scanThreshold) {
        if (!icmp) {
            for (FloodPortGroup* g = s.firstPair; g != nullptr; g = g->nextPair)
                if (g->port != n.dst_port) picked_.addItem(g->records.head);
        }
    } else if (counts.flood >= floodThreshold && floodList != nullptr) {
        // Every ICMP record of the source, or every SYN to this port, leaves the history.
        for (archive_item* item = floodList->head; item != nullptr; item = item->byKind.next)
            picked_.addItem(item);
    }
    removeAll(picked_);
    picked_.emptyQueue();
    return counts;
}

}  // namespace brs::daemon
