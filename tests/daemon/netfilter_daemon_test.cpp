// The daemon on a driver that filters real traffic: a connection attempt
// that meets an ask rule inside a test's network namespaces reaches the
// alert application as an ask, with the packet's addresses, ports and
// interface.
#include "daemon_test_fixture.h"
#include "netns.h"

namespace brs::test {
namespace {

using namespace std::chrono_literals;

// The namespaces exist before the daemon system starts its driver in one.
struct Namespaces {
    Namespaces() {
        if (!NetNamespaces::unavailable()) net = std::make_unique<NetNamespaces>();
    }
    DaemonSystem::DriverLaunch launch() const {
        if (!net) return {};
        return {{kIpTool, "netns", "exec", net->host()}, {"--source", "netfilter"}};
    }
    std::unique_ptr<NetNamespaces> net;
};

class NetfilterDaemonTest : private Namespaces, public DaemonTest {
protected:
    NetfilterDaemonTest() : DaemonTest(launch()) {}
    void SetUp() override {
        if (!net) GTEST_SKIP() << "skipped: " << NetNamespaces::unavailable().value_or("");
        DaemonTest::SetUp();
    }
    NetNamespaces& netns() { return *net; }
};

TEST_F(NetfilterDaemonTest, anAskAboutARealConnectionReachesTheAlerter) {
    startDaemon();
    FakeAlerter alerter;
    auto [service, daemon] = connectAlerter(alerter);
    ASSERT_TRUE(service);
    ASSERT_TRUE(daemon);

    int listener = listenIn(netns().host(), kHostAddress, 2701);
    ASSERT_GE(listener, 0);
    auto added = runProgram(
        buildDir() + "/driver/brsdriverctl",
        {"--root", system_.root().path(), "rule", "add", "tcp", "in", "ask", "any", "any:2701"});
    ASSERT_EQ(added.status, 0) << added.output;
    EXPECT_EQ(connectFrom(netns().peer(), kHostAddress, 2701, 3s), ConnectResult::refused);

    ASSERT_TRUE(waitFor([&] { return !alerter.alerts().empty(); }));
    auto alert = alerter.alerts().front();
    EXPECT_EQ(alert.isAsk, 1);
    auto entry = decodeRecord<brisel_message_entry>(
        std::span(reinterpret_cast<const uint8_t*>(alert.entry.constData()),
                  static_cast<std::size_t>(alert.entry.size())));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->flags, EVT_ASK | EVT_ALERT | EVT_TCP | EVT_DENIED);
    EXPECT_EQ(entry->src_addr, 0x0A4D0002u);  // the peer
    EXPECT_EQ(entry->dst_addr, 0x0A4D0001u);  // this host
    EXPECT_NE(entry->src_port.low, 0);
    EXPECT_EQ(entry->dst_port, (port_pair{2701, 0}));
    EXPECT_EQ(entry->interface_name.str(), "brsv");
    EXPECT_EQ(entry->unit, 0);
    close(listener);
}

}  // namespace
}  // namespace brs::test
