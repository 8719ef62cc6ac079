// Events in batches: the driver's delivery (held until acknowledged, handed
// out again when not), and brisel_get_packet with its ledger against an
// in-process driver, where a reader that stops in the middle of a batch is
// followed by one that neither loses nor repeats an event.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "device_server.h"
#include "driver/driver_client.h"
#include "event_delivery.h"
#include "event_queue.h"
#include "filter_engine.h"
#include "paths.h"
#include "records/codes.h"
#include "request_handler.h"
#include "temp_root.h"

namespace brs::driver {
namespace {

EventBytes event(uint32_t uid) {
    brisel_message_entry e;
    e.flags = EVT_ALERT | EVT_UDP;
    e.uid = uid;
    return encodeRecord(e);
}

uint32_t uidOf(const EventBytes& bytes) { return decodeRecord<brisel_message_entry>(bytes)->uid; }

std::vector<uint32_t> uids(const std::vector<EventDelivery::Item>& batch) {
    std::vector<uint32_t> out;
    for (const auto& item : batch) out.push_back(uidOf(item.bytes));
    return out;
}

void fill(EventQueue& q, uint32_t from, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) q.push(event(from + i));
}

TEST(EventDelivery, heldEventsLeaveOnlyWhenAcknowledged) {
    EventQueue queue;
    EventDelivery delivery(queue);
    fill(queue, 1, 10);
    const int connection = 0;
    EventDelivery::Fetch f{7, delivery.instance(), 0, 4, false};

    auto first = delivery.fetch(f, &connection, {});
    ASSERT_TRUE(first);
    EXPECT_EQ(uids(*first), (std::vector<uint32_t>{1, 2, 3, 4}));
    EXPECT_EQ(delivery.held(), 4u);

    // Two finished: the other two come again, before anything new.
    f.ackThrough = (*first)[1].seq;
    auto second = delivery.fetch(f, &connection, {});
    EXPECT_EQ(uids(*second), (std::vector<uint32_t>{3, 4}));
    EXPECT_EQ((*second)[0].seq, (*first)[2].seq);

    // An acknowledgement from another driver run means nothing here.
    EventDelivery::Fetch stale = f;
    stale.instance = delivery.instance() + 1;
    stale.ackThrough = 1000;
    EXPECT_EQ(uids(*delivery.fetch(stale, &connection, {})), (std::vector<uint32_t>{3, 4}));

    // An acknowledgement alone takes nothing new.
    f.ackThrough = (*second)[1].seq;
    f.max = 0;
    EXPECT_TRUE(delivery.fetch(f, &connection, {})->empty());
    EXPECT_EQ(delivery.held(), 0u);
    f.max = 4;
    EXPECT_EQ(uids(*delivery.fetch(f, &connection, {})), (std::vector<uint32_t>{5, 6, 7, 8}));
}

TEST(EventDelivery, aReaderThatLastsKeepsItsHeldEventsWhenItsConnectionEnds) {
    for (bool lasting : {false, true}) {
        SCOPED_TRACE(lasting ? "lasting reader" : "passing reader");
        EventQueue queue;
        EventDelivery delivery(queue);
        fill(queue, 1, 6);
        const int first = 0, second = 0;
        EventDelivery::Fetch f{7, delivery.instance(), 0, 4, lasting};
        auto batch = delivery.fetch(f, &first, {});
        f.ackThrough = (*batch)[0].seq;  // one finished before the connection ended
        delivery.connectionEnded(&first);

        if (lasting) {
            // The same reader, on a new connection, picks up where it stopped.
            EXPECT_EQ(queue.size(), 2u);
            EXPECT_EQ(uids(*delivery.fetch(f, &second, {})), (std::vector<uint32_t>{2, 3, 4}));
        } else {
            // Everything it held is back at the head of the queue, in order.
            EXPECT_EQ(delivery.held(), 0u);
            std::vector<uint32_t> order;
            while (auto e = queue.tryPop()) order.push_back(uidOf(*e));
            EXPECT_EQ(order, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
        }
    }
}

// The client layer against a driver in this process.
class BatchedReading : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.start());
        const int fd = brisel_open_device(paths::kControlDevice);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(brisel_get_number(fd, kReqGetPacketNumber, &number_), 0);
        brisel_close_device(fd);
    }
    void TearDown() override {
        events_.close();
        server_.stop();
    }

    // Reads count events on a thread of its own (with the ledger when
    // given), noting the place of the last as written when asked; the
    // thread then ends without a word to the driver about the last one.
    std::vector<uint32_t> readOnThread(int count, const std::function<bool(const LogPlace&)>* ledger,
                                       bool noteLast = false) {
        std::vector<uint32_t> got;
        std::thread reader([&] {
            if (ledger) {
                ASSERT_EQ(brisel_keep_delivery_ledger(kLedger, *ledger), 0);
            }
            RecordBytes<brisel_message_entry> bytes{};
            for (int i = 0; i < count; ++i) {
                ASSERT_EQ(brisel_get_packet(number_, bytes), 0);
                got.push_back(decodeRecord<brisel_message_entry>(bytes)->uid);
            }
            if (noteLast) brisel_note_event_write({1, 2, 40u * static_cast<uint64_t>(count)});
        });
        reader.join();
        return got;
    }

    static constexpr std::string_view kLedger = "/var/run/test/delivery.ledger";
    test::TempRoot root_;
    EventQueue events_{4096};
    FilterEngine engine_{events_, [](const std::string&) { return std::optional<uint32_t>(); }};
    RequestHandler handler_{engine_, events_, 1};
    DeviceServer server_{handler_};
    int number_ = 0;
};

TEST_F(BatchedReading, eachEventComesOnceInOrderToReadersWithoutALedger) {
    for (uint32_t i = 1; i <= 600; ++i) events_.push(event(i));  // more than one batch
    std::vector<uint32_t> got = readOnThread(250, nullptr);
    // A thread that ends has finished with what it took; the rest of its
    // batch goes to the next reader.
    for (uint32_t uid : readOnThread(350, nullptr)) got.push_back(uid);
    ASSERT_EQ(got.size(), 600u);
    for (uint32_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], i + 1);
    EXPECT_EQ(events_.size(), 0u);
}

// The reader stops with the 10th event in hand. Its log record is at the
// noted place or not: the next reader starts after it, or with it.
TEST_F(BatchedReading, aReaderWithALedgerResumesAfterWhatItFinished) {
    struct Case {
        const char* name;
        bool written;
        uint32_t next;
    } cases[] = {{"last event written", true, 11}, {"last event not written", false, 10}};
    uint32_t queued = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(root_.real(kLedger));
        for (int i = 0; i < 40; ++i) events_.push(event(++queued));
        const uint32_t first = queued - 39;
        const std::function<bool(const LogPlace&)> written = [&](const LogPlace& p) {
            EXPECT_EQ(p.offset, 400u);
            return c.written;
        };
        EXPECT_EQ(readOnThread(10, &written, true).front(), first);
        std::vector<uint32_t> rest = readOnThread(static_cast<int>(41 - c.next), &written);
        EXPECT_EQ(rest.front(), first + c.next - 1);
        EXPECT_EQ(rest.back(), queued);
        EXPECT_EQ(events_.size(), 0u);
    }
}

}  // namespace
}  // namespace brs::driver
