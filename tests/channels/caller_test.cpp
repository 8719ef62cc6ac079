// The caller's identity in the channel layer: the bus's word about the
// sender reaches the service's access policy and the target, a refused
// waiting call gets the access error and a refused one-way call is dropped,
// and a caller's credentials are forgotten when it leaves the bus.
#include <gtest/gtest.h>

#include <unistd.h>

#include <map>
#include <mutex>

#include "brsdaemonstatusprotocol_adaptor.h"
#include "channel_fixture.h"
#include "hvcallbackservice.h"
#include "hvcaller.h"
#include "hvservice.h"
#include "peer_targets.h"

namespace {

// Admits everything but calls whose member is refusedMember from other
// accounts than root; remembers who asked for what.
class RecordingPolicy : public HVAccessPolicy {
public:
    explicit RecordingPolicy(QString refusedMember) : refusedMember_(std::move(refusedMember)) {}

    bool admits(const HVIncomingCall& call) override {
        std::lock_guard lock(mutex_);
        if (!call.caller) return false;
        seen_[call.member] = *call.caller;
        return call.caller->uid == 0 || call.member != refusedMember_;
    }
    std::optional<HVCaller> seen(const QString& member) const {
        std::lock_guard lock(mutex_);
        auto found = seen_.find(member);
        if (found == seen_.end()) return std::nullopt;
        return found->second;
    }

private:
    const QString refusedMember_;
    mutable std::mutex mutex_;
    std::map<QString, HVCaller> seen_;
};

class CallerTest : public ChannelTest {
protected:
    // The status service with a target that notes the current caller's uid
    // with every call it sees.
    void serve(const char* refusedMember) {
        policy = std::make_unique<RecordingPolicy>(QString::fromLatin1(refusedMember));
        serveWith(policy.get());
    }
    void serveWith(HVAccessPolicy* access) {
        service.reset();
        target = std::make_unique<StatusTarget>(
            [this](const QString& line) {
                const HVCaller* caller = hvCurrentCaller();
                calls.recorder()(line + QStringLiteral(" uid %1").arg(caller ? caller->uid : -1));
            },
            0);
        service = HVService::registerService(HVRegistry::daemonRegistry(),
                                             QStringLiteral("BRSDaemonServerForStatusItem"),
                                             BRSDaemonStatusProtocolAdaptor::staticMetaObject,
                                             target.get(), authorizer, HVRetryPolicy::single(),
                                             access);
        ASSERT_TRUE(service);
    }

    std::string callAsNobody(const std::string& member, std::vector<std::string> arguments = {},
                             pid_t* pid = nullptr) {
        return ChannelTest::callAsNobody("BRSDaemonServerForStatusItem", member,
                                         std::move(arguments), pid);
    }

    std::unique_ptr<RecordingPolicy> policy;
    std::unique_ptr<StatusTarget> target;
    std::unique_ptr<HVService> service;
    CallLog calls;
};

TEST_F(CallerTest, ThePolicyAndTheTargetSeeTheSendersAccountAsTheBusKnowsIt) {
    if (getuid() != 0) GTEST_SKIP() << "the peer's account is taken as root";
    serve("checkStatusUser");
    pid_t peerPid = 0;
    EXPECT_EQ(callAsNobody("getFirewallActivePolicy", {}, &peerPid), "result 0");
    const auto caller = policy->seen(QStringLiteral("getFirewallActivePolicy"));
    ASSERT_TRUE(caller);
    EXPECT_EQ(caller->uid, kNobody);
    EXPECT_EQ(caller->pid, uint32_t(peerPid));  // setpriv runs the peer in its own process
    EXPECT_TRUE(caller->busName.startsWith(QLatin1Char(':')));

    EXPECT_EQ(callAsNobody("setFirewallActivePolicyAlerter", {"1"}), "sent");
    EXPECT_TRUE(calls.waitForLine(QStringLiteral("setFirewallActivePolicyAlerter 1 uid 65534")));

    // Root's own calls come from the test process.
    auto link = this->link<BRSDaemonStatusProtocolAdaptor>("BRSDaemonServerForStatusItem");
    ASSERT_TRUE(link);
    EXPECT_EQ(link->call<uchar>(QStringLiteral("checkStatusUser"), QStringLiteral("alice")), 1);
    EXPECT_TRUE(calls.waitForLine(QStringLiteral("checkStatusUser alice uid 0")));
    EXPECT_EQ(policy->seen(QStringLiteral("checkStatusUser"))->pid, uint32_t(getpid()));
}

TEST_F(CallerTest, ARefusedCallNeverReachesTheTarget) {
    if (getuid() != 0) GTEST_SKIP() << "the peer's account is taken as root";
    serve("checkStatusUser");
    EXPECT_EQ(callAsNobody("checkStatusUser", {"alice"}), "error com.halvorn.Error.AccessDenied");
    serve("setFirewallActivePolicyAlerter");
    EXPECT_EQ(callAsNobody("setFirewallActivePolicyAlerter", {"3"}), "sent");
    ASSERT_TRUE(brs::test::waitFor(
        [&] { return policy->seen(QStringLiteral("setFirewallActivePolicyAlerter")).has_value(); }));
    // The one-way call was dropped: a later call on the same service finds
    // the target untouched.
    EXPECT_EQ(callAsNobody("getFirewallActivePolicy"), "result 0");
    for (const QString& line : calls.lines()) EXPECT_FALSE(line.startsWith(QStringLiteral("checkStatusUser"))) << qPrintable(line);
    for (const QString& line : calls.lines()) EXPECT_FALSE(line.contains(QStringLiteral(" 3 "))) << qPrintable(line);
}

// The clients' call-back services obey only the daemon (root): another
// account's calls are refused, its one-way calls dropped, and the refusals
// logged once a minute for that account, whatever it calls.
TEST_F(CallerTest, ACallBackServiceAdmitsOnlyRoot) {
    if (getuid() != 0) GTEST_SKIP() << "the peer's account is taken as root";
    serveWith(&HVDaemonCallersOnly::shared());
    EXPECT_EQ(callAsNobody("checkStatusUser", {"alice"}), "error com.halvorn.Error.AccessDenied");
    EXPECT_EQ(callAsNobody("getFirewallActivePolicy"), "error com.halvorn.Error.AccessDenied");
    // The peer follows a one-way call with a waiting one, refused as well.
    EXPECT_EQ(callAsNobody("setFirewallActivePolicyAlerter", {"3"}),
              "error com.halvorn.Error.AccessDenied");

    auto link = this->link<BRSDaemonStatusProtocolAdaptor>("BRSDaemonServerForStatusItem");
    ASSERT_TRUE(link);
    EXPECT_EQ(link->call<uchar>(QStringLiteral("checkStatusUser"), QStringLiteral("alice")), 1);
    EXPECT_TRUE(calls.waitForLine(QStringLiteral("checkStatusUser alice uid 0")));
    EXPECT_EQ(link->call<int>(QStringLiteral("getFirewallActivePolicy")), 0);
    for (const QString& line : calls.lines()) EXPECT_TRUE(line.endsWith(QStringLiteral(" uid 0"))) << qPrintable(line);

    const std::string refusal =
        "BRSDaemonServerForStatusItem: Refused checkStatusUser from uid 65534: only the daemon "
        "calls this service";
    EXPECT_TRUE(log.waitForText(refusal));
    for (const std::string& text : log.texts()) {
        EXPECT_TRUE(text == refusal || text.find("Refused") == std::string::npos) << text;
    }
}

TEST_F(CallerTest, ACallersCredentialsAreAskedOnceAndForgottenWhenItLeaves) {
    QDBusConnection watcher = HVRegistry::daemonRegistry().connectPrivately(QStringLiteral("watcher"));
    QDBusConnection other = HVRegistry::daemonRegistry().connectPrivately(QStringLiteral("other"));
    ASSERT_TRUE(watcher.isConnected() && other.isConnected());
    HVCallerCache cache;
    ASSERT_TRUE(cache.watch(watcher));
    const auto first = cache.caller(watcher, other.baseService());
    other = QDBusConnection(QString());  // the last reference, so the connection can close
    ASSERT_TRUE(first);
    EXPECT_EQ(first->uid, getuid());
    EXPECT_EQ(first->pid, uint32_t(getpid()));
    EXPECT_EQ(cache.size(), 1);
    EXPECT_FALSE(cache.caller(watcher, QStringLiteral(":1.999999")));  // nobody of that name
    EXPECT_EQ(cache.size(), 1);

    QDBusConnection::disconnectFromBus(QStringLiteral("other"));
    EXPECT_TRUE(brs::test::waitFor([&] {
        QCoreApplication::processEvents();
        return cache.size() == 0;
    }));
    QDBusConnection::disconnectFromBus(QStringLiteral("watcher"));
}

}  // namespace
