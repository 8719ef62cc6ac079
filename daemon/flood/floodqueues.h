// The flood detector's lists: the work queue between the packet loop and the
// watcher (PacketQueue), the watcher's history of recent packets
// (ArchiveQueue), references to history nodes picked by one check
// (DummyQueue) and a set of (port, kind) pairs (PortQueue).
//
// Work items and history nodes are recycled through capped recycle lists, so
// a running detector allocates nothing per packet once the lists are warm.
// None of the classes locks: the work queue is guarded by its owner's lock,
// the others belong to the watcher thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "floodrecord.h"
#include "records/records.h"

namespace brs::daemon {

// One queued packet: the whole kernel entry (alerts carry it), its flood
// record and, for the vector watcher, its vector record.
struct packet_queue_item {
    brisel_message_entry entry;
    brisel_flood_packet flood;
    std::unique_ptr<flood_vector_record> vector;
    packet_queue_item* next = nullptr;
    packet_queue_item* prev = nullptr;
};

// First in, first out; the newest packets win when it overflows.
class PacketQueue {
public:
    static constexpr std::size_t kLimit = kFloodQueueLimit;
    static constexpr std::size_t kRecycleLimit = 200;

    PacketQueue() = default;
    ~PacketQueue();
    PacketQueue(const PacketQueue&) = delete;
    PacketQueue& operator=(const PacketQueue&) = delete;

    // Queues copies of entry and flood (and of vector when given). When the
    // count then exceeds the limit, the oldest item is recycled.
    void addItemWithRealData(const brisel_message_entry& entry, const brisel_flood_packet& flood,
                             const flood_vector_record* vector = nullptr);
    std::size_t count() const { return count_; }
    // The oldest item, taken off the queue; nullptr when the queue is empty.
    std::unique_ptr<packet_queue_item> popHead();
    // Keeps the item for reuse while the recycle list has room, else frees it.
    void recycItem(std::unique_ptr<packet_queue_item> item);
    // Frees every queued and every recycled item.
    void emptyQueue();
    std::size_t recycleCount() const { return recyc_count_; }

private:
    std::unique_ptr<packet_queue_item> freshItem();

    packet_queue_item* head_ = nullptr;
    packet_queue_item* tail_ = nullptr;
    std::size_t count_ = 0;
    std::vector<std::unique_ptr<packet_queue_item>> recyc_queue_;
    std::size_t recyc_count_ = 0;
};

struct archive_item;
struct FloodIndexList;  // a list of the history's source index (floodhistory.h)

// A history node's place in one list of the source index; unused by plain
// users of the history.
struct archive_link {
    archive_item* next = nullptr;
    archive_item* prev = nullptr;
    FloodIndexList* list = nullptr;
};

struct archive_item {
    brisel_flood_packet record;
    archive_item* next = nullptr;
    archive_item* prev = nullptr;
    bool inHistory = false;
    archive_link byKind;  // the source's ICMP list or its SYN list of one port
    archive_link byPort;  // the source's list of one (port, kind) pair
};

class DummyQueue;

// The history: flood records, oldest first, at most 10000.
class ArchiveQueue {
public:
    static constexpr std::size_t kLimit = kFloodQueueLimit;
    static constexpr std::size_t kRecycleLimit = 1000;

    ArchiveQueue() = default;
    ~ArchiveQueue();
    ArchiveQueue(const ArchiveQueue&) = delete;
    ArchiveQueue& operator=(const ArchiveQueue&) = delete;

    // Appends a copy of record and returns its node. When the count then
    // exceeds the limit, the oldest node is dropped.
    archive_item* addItem(const brisel_flood_packet& record);
    std::size_t count() const { return count_; }
    archive_item* getHead() const { return head_; }

    // Enumeration from the oldest node to the newest; getNextItem returns
    // nullptr after the newest. Nodes may be removed between calls as long
    // as the one last returned stays.
    void startEnumSession() { enum_item_ = head_; }
    archive_item* getNextItem();

    // Unlinks and recycles one node; a node no longer in the history is ignored.
    void removeItem(archive_item* item);
    // Removes every node the references point at (each at most once).
    void removeItemsFromQueue(const DummyQueue& references);
    void emptyQueue();
    std::size_t recycleCount() const { return recyc_queue_.size(); }

private:
    void recycle(archive_item* item);

    archive_item* head_ = nullptr;
    archive_item* tail_ = nullptr;
    std::size_t count_ = 0;
    std::vector<archive_item*> recyc_queue_;
    archive_item* enum_item_ = nullptr;
};

// References to history nodes; owns only the references. addItem puts a
// reference at the front and enumeration runs from the front.
class DummyQueue {
public:
    DummyQueue() { dummy_queue_.reserve(64); }
    void addItem(archive_item* item) { dummy_queue_.push_back(item); }
    std::size_t count() const { return dummy_queue_.size(); }
    void startEnumSession() { enum_item_ = dummy_queue_.size(); }
    archive_item* getNextItem() { return enum_item_ == 0 ? nullptr : dummy_queue_[--enum_item_]; }
    // Forgets the references (keeping the room for the next check).
    void emptyQueue() {
        dummy_queue_.clear();
        enum_item_ = 0;
    }

    template <typename F>
    void forEach(F&& f) const {
        for (auto it = dummy_queue_.rbegin(); it != dummy_queue_.rend(); ++it) f(*it);
    }

private:
    std::vector<archive_item*> dummy_queue_;  // the front is the back of the vector
    std::size_t enum_item_ = 0;
};

// A set of (port, is-TCP) pairs.
class PortQueue {
public:
    void addPort(uint16_t port, bool isTCP) { port_queue_.emplace_back(port, isTCP); }
    bool containsTCPPort(uint16_t port) const { return contains(port, true); }
    bool containsUDPPort(uint16_t port) const { return contains(port, false); }
    void emptyQueue() { port_queue_.clear(); }
    std::size_t count() const { return port_queue_.size(); }

private:
    bool contains(uint16_t port, bool isTCP) const {
        for (const auto& p : port_queue_)
            if (p.first == port && p.second == isTCP) return true;
        return false;
    }
    std::vector<std::pair<uint16_t, bool>> port_queue_;
};

}  // namespace brs::daemon
