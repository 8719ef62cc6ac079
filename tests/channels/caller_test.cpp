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
        service.reset();
        policy = std::make_unique<RecordingPolicy>(QString::fromLatin1(refusedMember));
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
                                             policy.get());
        ASSERT_TRUE(service);
    }

    // channel_peer calls member once as the user nobody; its answer line.
    std::string callAsNobody(const std::string& member, std::vector<std::string> arguments = {},
                             pid_t* pid = nullptr) {
        std::vector<std::string> args = {"call", std::to_string(kKey), "BRSDaemonServerForStatusItem",
                                         member};
        args.insert(args.end(), arguments.begin(), arguments.end());
        chmod(root.path().c_str(), 0755);  // the bus socket lies under it
        std::vector<std::string> wrapped = {"--reuid=" + std::to_string(kNobody),
                                            "--regid=" + std::to_string(kNobody), "--clear-groups",
                                            brs::test::buildDir() + "/tests/channels/channel_peer"};
        wrapped.insert(wrapped.end(), args.begin(), args.end());
        brs::test::ChildProcess peer("/usr/bin/setpriv", wrapped, buses.environment());
        if (pid) *pid = peer.pid();
        if (!peer.wait(std::chrono::seconds(20))) return "no answer";
        const std::string output = peer.output();
        for (const char* answer : {"result ", "sent", "error "}) {
            const auto at = output.rfind(answer);
            if (at != std::string::npos) return output.substr(at, output.find('\n', at) - at);
        }
        return "nothing printed: " + output;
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
