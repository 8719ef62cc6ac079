// The event reader's progress on disk, so that a reader started again after
// it was killed neither loses an event nor handles one twice.
//
// The ledger is a small file mapped into the reader's memory: every store
// is in the system's page cache at once and outlives the process. It holds
// the reader's id (made once, when the file is made), the last event the
// reader finished with, the event in hand, and where the event in hand was
// about to be written in the event logs. An event counts as finished when
// the reader comes back for the next one. For the event in hand at a kill,
// the log itself tells: if its record is in the log, it was finished too;
// otherwise it is handed out again.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace brs::driver {

// The spot in a log file where an event's record was about to be appended.
struct LogPlace {
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t offset = 0;
};

class DeliveryLedger {
public:
    // Opens the ledger at realPath, making it (and its folder) when
    // missing; nullptr with errno when it cannot be opened or mapped.
    static std::unique_ptr<DeliveryLedger> open(const std::string& realPath);
    ~DeliveryLedger();
    DeliveryLedger(const DeliveryLedger&) = delete;
    DeliveryLedger& operator=(const DeliveryLedger&) = delete;

    uint64_t reader() const;
    // The driver run and sequence number of the last finished event.
    uint64_t finishedInstance() const;
    uint64_t finished() const;

    // The event in hand, once known from a fetch.
    void take(uint64_t instance, uint64_t seq);
    // The event in hand is to be written at place.
    void noteWrite(const LogPlace& place);
    // The event in hand is finished (the reader came back for another).
    void finish();
    // After a restart: the event that was in hand is finished when written
    // says its record is at its place; otherwise it will come again.
    void settle(const std::function<bool(const LogPlace&)>& written);

    struct Words;

private:
    explicit DeliveryLedger(Words* words) : words_(words) {}
    Words* words_;
};

}  // namespace brs::driver
