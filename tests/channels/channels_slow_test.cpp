// The two waits of the channel layer, at their real length: a waiting call
// gives up after 15 seconds, a taken name after 10 tries 2 seconds apart.
#include "brsdaemonstatusprotocol_adaptor.h"
#include "channel_fixture.h"
#include "hvservice.h"
#include "peer_targets.h"

using namespace std::chrono_literals;

namespace {

// Milliseconds elapsed since start, read from the steady clock so that a change of the wall clock
// cannot stretch or shrink the measured waits.
std::chrono::milliseconds since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start);
}

}  // namespace

// The peer's status target waits 20000 ms in its slow methods, longer than the 15-second limit, so
// the call must fail with NoReply. The upper bound of 17000 ms fails a call that waited for the
// real answer at 20 s.
TEST_F(ChannelTest, ReplyAfterTwentySecondsTimesOutAtFifteen) {
    auto peer = startDaemonPeer(20000);
    ASSERT_TRUE(peer);
    auto status = link<BRSDaemonStatusProtocolAdaptor>("BRSDaemonServerForStatusItem");
    ASSERT_TRUE(status);

    const auto start = std::chrono::steady_clock::now();
    const HVChannelException failure =
        guardedFailure([&] { status->call<int>(QStringLiteral("getFirewallActivePolicy")); });
    const auto waited = since(start);
    EXPECT_EQ(failure.name(), QStringLiteral("org.freedesktop.DBus.Error.NoReply"));
    EXPECT_GE(waited, 15000ms);
    EXPECT_LT(waited, 17000ms);
}

// The peer from startDaemonPeer already owns the status service's name, so every try of the
// standard policy meets a taken name. registerService blocks through all of them before it returns
// an empty pointer.
TEST_F(ChannelTest, TakenNameFailsAfterTenTriesTwoSecondsApart) {
    auto peer = startDaemonPeer();
    ASSERT_TRUE(peer);
    StatusTarget target(CallLog().recorder(), 0);

    const auto start = std::chrono::steady_clock::now();
    auto service = HVService::registerService(
        HVRegistry::daemonRegistry(), QStringLiteral("BRSDaemonServerForStatusItem"),
        BRSDaemonStatusProtocolAdaptor::staticMetaObject, &target, authorizer,
        HVRetryPolicy::standard());
    const auto waited = since(start);
    EXPECT_FALSE(service);
    // Nine pauses between ten tries.
    EXPECT_GE(waited, 18000ms);
    // Ten tries with nine 2-second pauses take 18 s, leaving 3 s for the tries themselves.
    EXPECT_LT(waited, 21000ms);
    EXPECT_TRUE(log.waitForText("Could not register com.halvorn.BRSDaemonServerForStatusItem on " +
                                buses.systemAddress() + " after 10 tries"));
}
