// The production bus policy under a system bus that, like the real one,
// lets nobody own a name or call a method unless a policy file allows it.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "brsalerterprotocol_adaptor.h"
#include "brsdaemonpnsprotocol_adaptor.h"
#include "brsdaemonstatusprotocol_adaptor.h"
#include "channel_fixture.h"
#include "hvservice.h"
#include "peer_targets.h"

namespace {

// Writes a system bus configuration into the temporary root. By default it refuses all name
// ownership and method calls, but it allows signals, requested replies and calls to the bus
// itself. It then includes the production policy file, so only what that file grants succeeds.
// Returns the configuration's host path for the fixture.
std::string lockedDownSystemBus(const brs::test::TempRoot& root) {
    const std::string config = root.real("/etc/dbus-1/system.conf");
    root.writeFile("/etc/dbus-1/system.conf", R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <deny own="*"/>
    <deny send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_requested_reply="true" send_type="method_return"/>
    <allow send_requested_reply="true" send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
    <allow receive_type="signal"/>
    <allow send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus"/>
    <allow send_destination="org.freedesktop.DBus"
           send_interface="org.freedesktop.DBus.Introspectable"/>
  </policy>
  <include>)" + brs::test::dbusConfigDir() + R"(/com.halvorn.BriselX.conf</include>
</busconfig>
)");
    return config;
}

class ProductionPolicyTest : public ChannelTest {
protected:
    ProductionPolicyTest() : ChannelTest(&lockedDownSystemBus) {}

    // Registers on the daemon registry with HVRetryPolicy::single(). A refused name comes back as
    // a null service, as strayService shows.
    std::unique_ptr<HVService> registerOn(const char* name, const QMetaObject& protocol,
                                          QObject* target) {
        return HVService::registerService(HVRegistry::daemonRegistry(), QString::fromLatin1(name),
                                          protocol, target, authorizer, HVRetryPolicy::single());
    }
};

// Root owns the daemon's names; everyone calls the daemon's services, only
// root (the daemon) the clients' call-back services.
TEST_F(ProductionPolicyTest, RootOwnsTheSystemsNamesEveryoneCallsTheDaemonOnlyRootTheClients) {
    // Both recorders discard their lines; this test checks only which registrations and calls the
    // policy admits.
    StatusTarget status([](const QString&) {}, 0);
    AlerterTarget alerter([](const QString&) {});
    auto daemonService = registerOn("BRSDaemonServerForStatusItem",
                                    BRSDaemonStatusProtocolAdaptor::staticMetaObject, &status);
    auto clientService = registerOn("BRSAlerterServerForDaemon",
                                    BRSAlerterProtocolAdaptor::staticMetaObject, &alerter);
    auto strayService = registerOn("BRSStrayServer", BRSAlerterProtocolAdaptor::staticMetaObject,
                                   &alerter);
    EXPECT_TRUE(daemonService);
    EXPECT_TRUE(clientService);
    // The included policy grants no ownership of BRSStrayServer, so registration fails.
    EXPECT_FALSE(strayService);

    // Calls go to the unique name of the owner, which the policy admits
    // because that connection owns one of the system's names.
    auto link = HVServiceLink::lookup(HVRegistry::daemonRegistry(),
                                      QStringLiteral("BRSDaemonServerForStatusItem"),
                                      BRSDaemonStatusProtocolAdaptor::staticMetaObject, authorizer);
    ASSERT_TRUE(link);
    // Sets the policy to 1 and then reads it back through the daemon service. The later call made
    // as nobody depends on this stored value.
    link->call(QStringLiteral("setFirewallActivePolicyAlerter"), 1);
    EXPECT_EQ(link->call<int>(QStringLiteral("getFirewallActivePolicy")), 1);
    auto client = this->link<BRSAlerterProtocolAdaptor>("BRSAlerterServerForDaemon");
    ASSERT_TRUE(client);
    // An empty error name from guardedFailure means the call raised no error.
    EXPECT_TRUE(guardedFailure([&] { client->call(QStringLiteral("awakeFromNibFromAPI")); })
                    .name()
                    .isEmpty());

    // The checks below need a second account, so they run only when the test itself runs as root.
    if (getuid() != 0) GTEST_SKIP() << "the peer's account is taken as root";
    // As nobody, a call to a client's call-back service is refused. A call to the daemon's service
    // succeeds and sees the policy stored earlier.
    EXPECT_EQ(callAsNobody("BRSAlerterServerForDaemon", "awakeFromNibFromAPI"),
              "error org.freedesktop.DBus.Error.AccessDenied");
    EXPECT_EQ(callAsNobody("BRSDaemonServerForStatusItem", "getFirewallActivePolicy"), "result 1");
}

TEST_F(ProductionPolicyTest, UsersOwnOnlyTheClientsNames) {
    // A user's program cannot take a daemon's name...
    chmod(root.path().c_str(), 0755);  // the bus socket lies under it
    // setpriv runs channel_peer as uid and gid 65534 with no supplementary groups, asking it to
    // serve the daemon's names on the test buses.
    brs::test::ChildProcess impostor("/usr/bin/setpriv",
                                     {"--reuid=65534", "--regid=65534", "--clear-groups",
                                      brs::test::buildDir() + "/tests/channels/channel_peer",
                                      "serve-daemon", std::to_string(kKey), "0"},
                                     buses.environment());
    // An empty status means the process did not exit within ten seconds.
    const auto status = impostor.wait(std::chrono::seconds(10));
    ASSERT_TRUE(status);
    // The refusal must show up in three places: exit status 1, "failed" in the output, and a log
    // line naming the service and the system bus address.
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << impostor.output();
    EXPECT_NE(impostor.output().find("failed\n"), std::string::npos);
    EXPECT_TRUE(log.waitForContaining(
        "Could not register com.halvorn.BRSDaemonServerForStatusItem on " + buses.systemAddress()));

    // ...but registers its call-back service where the daemon finds it.
    NameServerTarget nameServer;
    // Registered before the client starts, so the alerter client can ask it for the daemon's
    // registry address.
    auto pnsService = registerOn("BRSDaemonPNSServerForAlerter",
                                 BRSDaemonPNSProtocolAdaptor::staticMetaObject, &nameServer);
    ASSERT_TRUE(pnsService);
    auto client = startAlerterClient(true);
    ASSERT_TRUE(client);
    auto alerter = link<BRSAlerterProtocolAdaptor>("BRSAlerterServerForDaemon");
    ASSERT_TRUE(alerter);
    // The peer must print the byte 0x07 as "processFloodAlert 07".
    alerter->call(QStringLiteral("processFloodAlert"), QByteArray("\x07"));
    alerter->call(QStringLiteral("awakeFromNibFromAPI"));
    EXPECT_TRUE(peerPrinted(*client, "processFloodAlert 07"));
}

}  // namespace
