/*
 * Implements the work queue and the history as doubly linked lists of heap nodes with capped
 * recycle lists. PacketQueue hands nodes out as unique_ptr from popHead, so the caller owns a
 * popped item until it returns it through recycItem; ArchiveQueue hands out raw node pointers that
 * stay valid until removeItem unlinks the node. Both drop their oldest node when an append exceeds
 * kLimit.
 */
#include "floodqueues.h"

namespace brs::daemon {

// ---- PacketQueue ----

PacketQueue::~PacketQueue() { emptyQueue(); }

std::unique_ptr<packet_queue_item> PacketQueue::freshItem() {
    // Items come from the back of the recycle vector, so the most recently returned one is reused
    // first.
    if (!recyc_queue_.empty()) {
        auto item = std::move(recyc_queue_.back());
        recyc_queue_.pop_back();
        recyc_count_ = recyc_queue_.size();
        return item;
    }
    return std::make_unique<packet_queue_item>();
}

void PacketQueue::addItemWithRealData(const brisel_message_entry& entry,
                                      const brisel_flood_packet& flood,
                                      const flood_vector_record* vector) {
    auto owned = freshItem();
    owned->entry = entry;
    owned->flood = flood;
    if (vector != nullptr) {
        // An item's vector record storage survives recycling, so it is allocated once per item and
        // afterwards only overwritten.
        if (!owned->vector) owned->vector = std::make_unique<flood_vector_record>();
        *owned->vector = *vector;
    }
    // Ownership passes to the raw list links until popHead wraps the item again.
    packet_queue_item* item = owned.release();
    item->next = nullptr;
    item->prev = tail_;
    if (tail_ != nullptr)
        tail_->next = item;
    else
        head_ = item;
    tail_ = item;
    // The queue briefly holds kLimit + 1 items, then gives up its oldest, so the newest packets
    // are kept.
    if (++count_ > kLimit) recycItem(popHead());
}

std::unique_ptr<packet_queue_item> PacketQueue::popHead() {
    if (head_ == nullptr) return nullptr;
    // An item the caller neither recycles nor keeps is freed when the returned pointer is dropped.
    std::unique_ptr<packet_queue_item> item(head_);
    head_ = item->next;
    if (head_ != nullptr)
        head_->prev = nullptr;
    else
        tail_ = nullptr;
    item->next = item->prev = nullptr;
    --count_;
    return item;
}

void PacketQueue::recycItem(std::unique_ptr<packet_queue_item> item) {
    if (!item) return;
    // Items beyond kRecycleLimit are freed as the unique_ptr leaves scope; reserving on first use
    // keeps later push_back calls from reallocating.
    if (recyc_queue_.size() < kRecycleLimit) {
        if (recyc_queue_.capacity() == 0) recyc_queue_.reserve(kRecycleLimit);
        recyc_queue_.push_back(std::move(item));
    }
    recyc_count_ = recyc_queue_.size();
}

void PacketQueue::emptyQueue() {
    // Each popped item is freed at the end of its loop step.
    while (auto item = popHead()) {
    }
    recyc_queue_.clear();
    // The recycle list's room is given back, so the next recycle reserves it again.
    recyc_queue_.shrink_to_fit();
    recyc_count_ = 0;
}

// ---- ArchiveQueue ----

ArchiveQueue::~ArchiveQueue() { emptyQueue(); }

archive_item* ArchiveQueue::addItem(const brisel_flood_packet& record) {
    archive_item* item;
    // A reused node is reset to a fresh archive_item, which clears its old index links and list
    // pointers before the new record goes in.
    if (!recyc_queue_.empty()) {
        item = recyc_queue_.back();
        recyc_queue_.pop_back();
        *item = archive_item{};
    } else {
        item = new archive_item;
    }
    item->record = record;
    item->inHistory = true;
    item->prev = tail_;
    if (tail_ != nullptr)
        tail_->next = item;
    else
        head_ = item;
    tail_ = item;
    // Dropping the head here recycles it directly, so a caller keeping its own index of nodes has
    // to remove the oldest node first.
    if (++count_ > kLimit) removeItem(head_);
    return item;
}

archive_item* ArchiveQueue::getNextItem() {
    archive_item* item = enum_item_;
    // Returns the current node and moves the cursor on, so removing the returned node afterwards
    // leaves the enumeration intact.
    if (item != nullptr) enum_item_ = item->next;
    return item;
}

void ArchiveQueue::removeItem(archive_item* item) {
    // The inHistory flag makes a second removal of the same node a no-op.
    if (item == nullptr || !item->inHistory) return;
    // Moving the cursor past the removed node keeps a running enumeration from reaching a recycled
    // one.
    if (enum_item_ == item) enum_item_ = item->next;
    if (item->prev != nullptr)
        item->prev->next = item->next;
    else
        head_ = item->next;
    if (item->next != nullptr)
        item->next->prev = item->prev;
    else
        tail_ = item->prev;
    item->next = item->prev = nullptr;
    item->inHistory = false;
    --count_;
    recycle(item);
}

void ArchiveQueue::removeItemsFromQueue(const DummyQueue& references) {
    references.forEach([this](archive_item* item) { removeItem(item); });
}

void ArchiveQueue::recycle(archive_item* item) {
    // At most kRecycleLimit nodes wait for reuse; any more are deleted.
    if (recyc_queue_.size() < kRecycleLimit) {
        if (recyc_queue_.capacity() == 0) recyc_queue_.reserve(kRecycleLimit);
        recyc_queue_.push_back(item);
    } else {
        delete item;
    }
}

void ArchiveQueue::emptyQueue() {
    for (archive_item* item = head_; item != nullptr;) {
        archive_item* next = item->next;
        delete item;
        item = next;
    }
    head_ = tail_ = enum_item_ = nullptr;
    count_ = 0;
    // Recycled nodes are outside the list and are deleted separately.
    for (archive_item* item : recyc_queue_) delete item;
    recyc_queue_.clear();
}

}  // namespace brs::daemon
