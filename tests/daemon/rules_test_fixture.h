// The fixture of the rule, policy and auto-respond tests: a serving daemon
// against the real driver, the pane's link to it, the driver's policies read
// and set directly, and records as the clients send them.
#pragma once

#include <QtCore/QObject>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <map>
#include <mutex>
#include <thread>

#include "brsstatusiteminprotocol_adaptor.h"
#include "call_counter.h"
#include "daemon_test_fixture.h"
#include "driver/driver_client.h"
#include "plistfile.h"
#include "rule_records.h"
#include "settingskeys.h"
#include "worker.h"

namespace brs::test {

// A client call-back service that counts what it receives by member: the
// alert application's "BRSAlerterServerForDaemonPrefs" or the status item's
// "BRSStatusItemServerForDaemonPrefs" in these tests.
class CountingClient : public CallCounter {
    Q_OBJECT
public:
    Q_INVOKABLE void processPacket_isAsk_isAppAlert(const QByteArray&, uchar, uchar) {
        note("processPacket_isAsk_isAppAlert");
    }
    Q_INVOKABLE void processFloodAlert(const QByteArray&) { note("processFloodAlert"); }
    Q_INVOKABLE void processScanAlert(const QByteArray&) { note("processScanAlert"); }
    Q_INVOKABLE void updateUsers() { note("updateUsers"); }
    Q_INVOKABLE void updateAutoRespond() { note("updateAutoRespond"); }
    Q_INVOKABLE void updateIgnoreList() { note("updateIgnoreList"); }
    Q_INVOKABLE void awakeFromNibFromAPI() { note("awakeFromNibFromAPI"); }
    Q_INVOKABLE void updateStatusDisplayState() { note("updateStatusDisplayState"); }
};

template <typename Record>
inline QByteArray dataOf(const Record& record) {
    auto bytes = encodeRecord(record);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

constexpr int32_t kTcpIn = RULE_TCP | RULE_IN;

class RulesTest : public DaemonTest {
protected:
    void SetUp() override {
        DaemonTest::SetUp();
        // The daemon creates its settings file, not the folder.
        fs::create_directories(system_.root().real(paths::kPrefsDir));
        std::ofstream(system_.root().real(paths::kGroupFile)) << "wheel:x:42:root\nstaff:x:20:\n";
        prepareRoot();
        startDaemon();
        pane_ = daemonLink();
        ASSERT_TRUE(pane_);
        daemon::openDriverDevices(access_);
        daemon::readSystemCallNumbers(access_);
    }
    void TearDown() override {
        if (access_.controlFd >= 0) brisel_close_device(access_.controlFd);
        if (access_.keyFd >= 0) brisel_close_device(access_.keyFd);
        DaemonTest::TearDown();
    }

    // What a test puts into the root before the daemon starts.
    virtual void prepareRoot() {}

    int32_t driverPolicy(int selector) {
        int32_t value = 0;
        EXPECT_EQ(brisel_get_policy(access_.getPolicyNumber, selector, &value), 0) << selector;
        return value;
    }
    void setDriverPolicy(int selector, int32_t value) {
        ASSERT_EQ(brisel_set_policy(access_.setPolicyNumber, selector, value), 0) << selector;
    }

    uchar processRule(const QByteArray& rule, uchar add, uchar refresh = 0) {
        return pane_->call<uchar>(QStringLiteral("processRule_add_refreshPrefs"), rule, add, refresh);
    }
    uchar processAppRule(const QByteArray& rule, uchar add, uchar refresh = 0) {
        return pane_->call<uchar>(QStringLiteral("processAppRule_add_refreshPrefs"), rule, add, refresh);
    }
    std::vector<std::string> comments(const char* listing) {
        std::vector<std::string> out;
        for (const QByteArray& data : pane_->call<QList<QByteArray>>(QString::fromLatin1(listing))) {
            EXPECT_EQ(data.size(), static_cast<qsizetype>(rule_entry::kSize)) << listing;
            auto rule = decodeRecord<rule_entry>(
                {reinterpret_cast<const uint8_t*>(data.constData()), static_cast<std::size_t>(data.size())});
            if (!rule) continue;
            EXPECT_EQ(rule->next, 0u);
            EXPECT_EQ(rule->prev, 0u);
            out.push_back(rule->comment.str());
        }
        return out;
    }
    std::string settingsPath() const { return system_.root().real(paths::kDaemonSettings); }

    std::shared_ptr<HVServiceLink> pane_;
    daemon::DriverAccess access_;
};

}  // namespace brs::test
