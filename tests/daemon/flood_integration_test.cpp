// Flood detection in the running daemon: packets from the driver reach a
// stand-in flood service as scan and flood alerts carrying the whole entry;
// the pane's switch drives the driver's flood-information entries.
#include <QtCore/QObject>
#include <cstdlib>
#include <mutex>

#include "daemon_test_fixture.h"

namespace brs::test {
namespace {

using namespace std::chrono_literals;

// The alert application's "BRSAlerterFloodServer", keeping what it receives.
class FakeFloodServer : public QObject {
    Q_OBJECT
public:
    std::vector<QByteArray> floods() const {
        std::lock_guard lock(mutex_);
        return floods_;
    }
    std::vector<QByteArray> scans() const {
        std::lock_guard lock(mutex_);
        return scans_;
    }

    Q_INVOKABLE void processFloodAlert(const QByteArray& entry) {
        std::lock_guard lock(mutex_);
        floods_.push_back(entry);
    }
    Q_INVOKABLE void processScanAlert(const QByteArray& entry) {
        std::lock_guard lock(mutex_);
        scans_.push_back(entry);
    }
    Q_INVOKABLE void processPacket_isAsk_isAppAlert(const QByteArray&, uchar, uchar) {}
    Q_INVOKABLE void updateUsers() {}
    Q_INVOKABLE void updateAutoRespond() {}
    Q_INVOKABLE void updateIgnoreList() {}
    Q_INVOKABLE void awakeFromNibFromAPI() {}

private:
    mutable std::mutex mutex_;
    std::vector<QByteArray> floods_;
    std::vector<QByteArray> scans_;
};

class FloodIntegrationTest : public DaemonTest {
protected:
    void SetUp() override {
        DaemonTest::SetUp();
        startDaemon();
        alerterService_ = registerAlerter(alerter_);
        floodService_ =
            HVService::registerService(registry(), QStringLiteral("BRSAlerterFloodServer"),
                                       BRSAlerterProtocolAdaptor::staticMetaObject, &flood_,
                                       authorizer_, HVRetryPolicy::single());
        ASSERT_TRUE(alerterService_ && floodService_);
        auto alerterSide = daemonLink("BRSDaemonServerForAlerter");
        ASSERT_TRUE(alerterSide);
        announce(*alerterSide, "alerterIsRunningNotification");
        pane_ = daemonLink();
        ASSERT_TRUE(pane_);
    }

    RunResult driverctl(std::vector<std::string> args) {
        args.insert(args.begin(), {"--root", system_.root().path()});
        return runProgram(buildDir() + "/driver/brsdriverctl", args);
    }
    // The driver's flood-information switch, selector 15.
    long floodInfo() {
        RunResult r = driverctl({"policy", "15"});
        auto colon = r.output.find(": ");
        return colon == std::string::npos ? -1
                                          : std::strtol(r.output.c_str() + colon + 2, nullptr, 0);
    }
    void setDetection(uchar on) {
        pane_->call(QStringLiteral("setFloodCheckStatus"), on);
        ASSERT_TRUE(waitFor([&] { return floodInfo() == on; })) << "selector 15 did not follow";
        EXPECT_EQ(pane_->call<uchar>(QStringLiteral("getFloodStatus")), on);
    }

    // 121 SYNs from one source to port 22, each with its own time stamp.
    static std::vector<brisel_message_entry> synFlood(uint32_t stamp) {
        std::vector<brisel_message_entry> entries;
        for (uint32_t i = 0; i < 121; ++i) {
            brisel_message_entry e = makeEntry(EVT_INFO | EVT_TCP, 51000);
            e.tcp_flags = TCP_FLAG_SYN;
            e.timestamp.tv_sec = stamp + i;
            entries.push_back(e);
        }
        return entries;
    }
    static QByteArray bytesOf(brisel_message_entry e) {
        e.next = e.prev = 0;  // the daemon clears the links on receipt
        std::string bytes = recordBytes(e);
        return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
    }

    FakeAlerter alerter_;
    FakeFloodServer flood_;
    std::unique_ptr<HVService> alerterService_;
    std::unique_ptr<HVService> floodService_;
    std::shared_ptr<HVServiceLink> pane_;
};

TEST_F(FloodIntegrationTest, ScansAndFloodsReachTheFloodServiceAndSwitchingOffAndOnStartsAfresh) {
    EXPECT_EQ(floodInfo(), 0);
    setDetection(1);

    // A scan through the driver: SYNs from one source to 31 ports.
    for (int port = 1000; port <= 1030; ++port) {
        RunResult r = driverctl({"packet", "tcp", "in", "10.0.0.5:51000",
                                 "10.0.0.1:" + std::to_string(port), "en0", "syn"});
        ASSERT_EQ(r.status, 0) << r.output;
    }
    ASSERT_TRUE(waitFor([&] { return flood_.scans().size() == 1; }));
    auto scanned = decodeRecord<brisel_message_entry>(std::span(
        reinterpret_cast<const uint8_t*>(flood_.scans()[0].data()), flood_.scans()[0].size()));
    ASSERT_TRUE(scanned);
    EXPECT_TRUE(scanned->flags & EVT_INFO);
    EXPECT_EQ(scanned->src_addr, 0x0A000005u);
    EXPECT_EQ(scanned->dst_port.low, 1030);

    // A flood of raw entries: the 121st arrives whole.
    auto first = synFlood(1700000000);
    system_.inject(first);
    ASSERT_TRUE(waitFor([&] { return flood_.floods().size() == 1; }));
    EXPECT_EQ(flood_.floods()[0], bytesOf(first.back()));

    // Off and on again: the second flood needs 120 SYNs of its own.
    setDetection(0);
    setDetection(1);
    auto second = synFlood(1800000000);
    system_.inject(second);
    ASSERT_TRUE(waitFor([&] { return flood_.floods().size() == 2; }));
    EXPECT_EQ(flood_.floods()[1], bytesOf(second.back()));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(flood_.floods().size(), 2u);
    EXPECT_EQ(flood_.scans().size(), 1u);
}

}  // namespace
}  // namespace brs::test

#include "flood_integration_test.moc"
