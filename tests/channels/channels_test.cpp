// Calls between two processes on private buses: authentication, one-way and
// waiting calls, the protocol checker, the name-server registration of
// call-back services, death notifications and name conflicts.
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "brsalerterprotocol_adaptor.h"
#include "brsdaemonpnsprotocol_adaptor.h"
#include "brsdaemonstatusprotocol_adaptor.h"
#include "channel_fixture.h"
#include "hvcallbackservice.h"
#include "hvservice.h"
#include "peer_targets.h"
#include "testtypesprotocol_adaptor.h"

using namespace std::chrono_literals;
using brs::test::waitFor;

namespace {

// Name used by the tests that register the status service in this process. A running peer
// registers the same name, so a registration here conflicts with it.
const QString kStatusService = QStringLiteral("BRSDaemonServerForStatusItem");

// Milliseconds elapsed on the steady clock, which no wall-clock change can move.
std::chrono::milliseconds since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start);
}

}  // namespace

// The peer runs without delay, and the link uses the fixture's shared key, so every call here
// passes authentication. peerPrinted checks the line the peer prints for each call its target
// receives.
TEST_F(ChannelTest, CallsWithTheSharedKeyAreServed) {
    auto peer = startDaemonPeer();
    ASSERT_TRUE(peer);
    auto status = link<BRSDaemonStatusProtocolAdaptor>("BRSDaemonServerForStatusItem");
    ASSERT_TRUE(status);

    EXPECT_EQ(status->call<uchar>(QStringLiteral("checkStatusUser"), QStringLiteral("alice")), 1);
    EXPECT_EQ(status->call<uchar>(QStringLiteral("checkStatusUser"), QStringLiteral("bob")), 0);
    status->call(QStringLiteral("setFirewallActivePolicyAlerter"), 7);
    // Calls on one connection arrive in order: the one-way setter came first.
    EXPECT_EQ(status->call<int>(QStringLiteral("getFirewallActivePolicy")), 7);
    EXPECT_TRUE(peerPrinted(*peer, "checkStatusUser alice"));
    EXPECT_TRUE(peerPrinted(*peer, "setFirewallActivePolicyAlerter 7"));
}

// A one-way member sent with the answer requested is served once, and
// returns only after the receiver has handled it.
TEST_F(ChannelTest, AOneWayCallWithItsAnswerRequestedIsServedOnce) {
    auto peer = startDaemonPeer();
    ASSERT_TRUE(peer);
    auto status = link<BRSDaemonStatusProtocolAdaptor>("BRSDaemonServerForStatusItem");
    ASSERT_TRUE(status);
    // guardedFailure yields an exception with an empty name when nothing was thrown, so an empty
    // name means the answered one-way call succeeded.
    EXPECT_TRUE(guardedFailure([&] {
        status->invoke(QStringLiteral("setFirewallActivePolicyAlerter"), {5},
                       HVServiceLink::Delivery::AwaitAnswer);
    }).name().isEmpty());
    // Read at once, without waiting for more output: the line is already there because the call
    // returned only after the receiver handled it.
    EXPECT_NE(peer->output().find("setFirewallActivePolicyAlerter 5\n"), std::string::npos);
    EXPECT_EQ(status->call<int>(QStringLiteral("getFirewallActivePolicy")), 5);
    const std::string output = peer->output();
    std::size_t served = 0;
    // Counts every occurrence of the member in the peer's output. Exactly one shows that
    // requesting the answer did not also deliver the call a second time.
    for (std::size_t at = output.find("setFirewallActivePolicyAlerter"); at != std::string::npos;
         at = output.find("setFirewallActivePolicyAlerter", at + 1)) {
        ++served;
    }
    EXPECT_EQ(served, 1u);
}

// Runs the foreign-key test once for each key in the Keys instantiation below.
class ForeignKeyTest : public ChannelTest, public ::testing::WithParamInterface<quint32> {};

TEST_P(ForeignKeyTest, FirstCallFailsAndOneWayCallsAreDropped) {
    auto peer = startDaemonPeer();
    ASSERT_TRUE(peer);
    // The foreign link sends the parameter's key instead of the fixture's. The trusted link reads
    // the target's state to show that the foreign calls changed nothing.
    auto foreign = link<BRSDaemonStatusProtocolAdaptor>("BRSDaemonServerForStatusItem", GetParam());
    auto trusted = link<BRSDaemonStatusProtocolAdaptor>("BRSDaemonServerForStatusItem");
    ASSERT_TRUE(foreign && trusted);

    const HVChannelException refused = guardedFailure([&] {
        foreign->call<uchar>(QStringLiteral("checkStatusUser"), QStringLiteral("alice"));
    });
    EXPECT_EQ(refused.name(), QString::fromLatin1(hvchannel::kAuthenticationError));

    // The one-way call returns without an error, but the receiver drops it.
    EXPECT_TRUE(guardedFailure([&] {
        foreign->call(QStringLiteral("setFirewallActivePolicyAlerter"), 9);
    }).name().isEmpty());
    // Sent with the answer requested, the same call comes back refused.
    EXPECT_EQ(guardedFailure([&] {
                  foreign->invoke(QStringLiteral("setFirewallActivePolicyAlerter"), {9},
                                  HVServiceLink::Delivery::AwaitAnswer);
              }).name(),
              QString::fromLatin1(hvchannel::kAuthenticationError));
    // 0 is what a fresh peer reports (see the one-way test below), so neither setter with 9
    // reached the target.
    EXPECT_EQ(trusted->call<int>(QStringLiteral("getFirewallActivePolicy")), 0);
    // The uid in the refusal line is this test process's own getuid().
    const std::string refusal = "BRSDaemonServerForStatusItem: refused setFirewallActivePolicyAlerter from uid " +
                                std::to_string(getuid()) + ", wrong authentication code";
    EXPECT_TRUE(log.waitForText(refusal));
    // More wrong codes within the minute are refused without a line each.
    for (int i = 0; i < 3; ++i) {
        guardedFailure([&] { foreign->call(QStringLiteral("setFirewallActivePolicyAlerter"), 9); });
    }
    EXPECT_EQ(trusted->call<int>(QStringLiteral("getFirewallActivePolicy")), 0);
    // setFirewallActivePolicyAlerter was refused five times in all: twice before the log check and
    // three times in the loop. Its refusal line must still be counted only once.
    const auto texts = log.texts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), refusal), 1);
    // No line for either member in the peer's output shows that the target was never reached by a
    // refused call.
    EXPECT_EQ(peer->output().find("setFirewallActivePolicyAlerter"), std::string::npos);
    EXPECT_EQ(peer->output().find("checkStatusUser"), std::string::npos);
}

// Another machine's key, and the key 0 of a client that could not open the
// driver's device.
INSTANTIATE_TEST_SUITE_P(Keys, ForeignKeyTest, ::testing::Values(0x5A17C0DFu, 0u));

TEST_F(ChannelTest, CheckerAdmitsOnlyItsProtocolWithItsTypes) {
    auto peer = startDaemonPeer();
    ASSERT_TRUE(peer);
    auto status = link<BRSDaemonStatusProtocolAdaptor>("BRSDaemonServerForStatusItem");
    ASSERT_TRUE(status);

    // The sending side checks against its protocol before anything is sent.
    EXPECT_EQ(guardedFailure([&] { status->call<QString>(QStringLiteral("getNameServer")); }).name(),
              QString::fromLatin1(hvchannel::kUnknownMethodError));
    // checkStatusUser takes a string, so the int 5 is refused by the sending side's check against
    // its protocol.
    EXPECT_EQ(guardedFailure([&] { status->call<uchar>(QStringLiteral("checkStatusUser"), 5); }).name(),
              QString::fromLatin1(hvchannel::kInvalidArgsError));
    // A fraction is refused rather than converted, unlike the whole numbers that the echo test
    // below passes in place of other numeric types.
    EXPECT_EQ(guardedFailure([&] { status->call(QStringLiteral("setFirewallActivePolicyAlerter"), 2.5); })
                  .name(),
              QString::fromLatin1(hvchannel::kInvalidArgsError));

    // Raw calls with a correct code still meet the receiver's checker.
    struct RawCase {
        const char* interface;
        const char* member;
        QVariantList arguments;
        const char* error;
    };
    // The cases cover another protocol's interface, this protocol with a member it lacks, a number
    // where a string is expected, and an empty interface with the argument missing.
    const std::vector<RawCase> cases = {
        {"com.halvorn.BRSDaemonPNSProtocol", "getNameServer", {}, hvchannel::kUnknownMethodError},
        {"com.halvorn.BRSDaemonStatusProtocol", "getNameServer", {}, hvchannel::kUnknownMethodError},
        {"com.halvorn.BRSDaemonStatusProtocol", "checkStatusUser", {7}, hvchannel::kInvalidArgsError},
        {"", "checkStatusUser", {}, hvchannel::kInvalidArgsError},
    };
    // Raw QDBusMessages on the registry's connection bypass HVServiceLink, so its sending-side
    // checks do not run and only the receiver's checker decides.
    QDBusConnection connection = HVRegistry::daemonRegistry().clientConnection();
    for (const RawCase& c : cases) {
        SCOPED_TRACE(std::string(c.interface) + "." + c.member);
        QDBusMessage message = QDBusMessage::createMethodCall(
            QStringLiteral("com.halvorn.BRSDaemonServerForStatusItem"), QStringLiteral("/"),
            QString::fromLatin1(c.interface), QString::fromLatin1(c.member));
        QVariantList arguments = c.arguments;
        // The authorizer computes the right code for this member and these arguments, and the code
        // is appended as a final uchar. Any error must therefore come from the checker, not from
        // authentication.
        arguments.append(QVariant::fromValue(uchar(authorizer.codeForCall(c.member, c.arguments))));
        message.setArguments(arguments);
        // QDBus::Block waits for the reply without running an event loop; after 5000 ms it gives
        // up.
        const QDBusMessage reply = connection.call(message, QDBus::Block, 5000);
        EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
        EXPECT_EQ(reply.errorName(), QString::fromLatin1(c.error));
    }
    // Introspection shows the protocol, the one interface admitted.
    const QDBusMessage introspection = connection.call(
        QDBusMessage::createMethodCall(QStringLiteral("com.halvorn.BRSDaemonServerForStatusItem"),
                                       QStringLiteral("/"),
                                       QStringLiteral("org.freedesktop.DBus.Introspectable"),
                                       QStringLiteral("Introspect")),
        QDBus::Block, 5000);
    ASSERT_EQ(introspection.type(), QDBusMessage::ReplyMessage);
    // The introspection XML is the reply's first argument.
    const QString xml = introspection.arguments().value(0).toString();
    EXPECT_TRUE(xml.contains(QStringLiteral("<interface name=\"com.halvorn.BRSDaemonStatusProtocol\">")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<method name=\"checkStatusUser\">")));

    // The service still answers properly afterwards.
    EXPECT_EQ(status->call<uchar>(QStringLiteral("checkStatusUser"), QStringLiteral("alice")), 1);
}

// startDaemonPeer(1500) makes the status target wait 1.5 s in its slow methods, while the
// name-server service answers at once.
TEST_F(ChannelTest, OneWayCallsReturnAtOnceAndServicesDoNotWaitForEachOther) {
    auto peer = startDaemonPeer(1500);
    ASSERT_TRUE(peer);
    auto status = link<BRSDaemonStatusProtocolAdaptor>("BRSDaemonServerForStatusItem");
    auto pns = link<BRSDaemonPNSProtocolAdaptor>("BRSDaemonPNSServerForAlerter");
    ASSERT_TRUE(status && pns);

    auto start = std::chrono::steady_clock::now();
    status->call(QStringLiteral("updateStatusItemState"));  // the receiver takes 1.5 s
    // The one-way call returns without waiting for the 1.5 s handler; 500 ms leaves room for the
    // bus round trip.
    EXPECT_LT(since(start), 500ms);

    std::atomic<bool> slowDone{false};
    // The status getter runs on its own thread, so the name-server call below can be timed while
    // the status service is busy.
    std::thread slow([&] {
        EXPECT_EQ(status->call<int>(QStringLiteral("getFirewallActivePolicy")), 0);
        slowDone = true;
    });
    start = std::chrono::steady_clock::now();
    // The name-server service answers with the system bus address within 1000 ms, even though the
    // status service has not finished.
    EXPECT_EQ(pns->call<QString>(QStringLiteral("getNameServer")),
              QString::fromStdString(buses.systemAddress()));
    EXPECT_LT(since(start), 1000ms);
    EXPECT_FALSE(slowDone);  // the status service is still busy on its own thread
    slow.join();
    // start was taken after the thread began, so at least 1.5 s shows the getter was held by the
    // status target's wait.
    EXPECT_GE(since(start), 1500ms);
    EXPECT_TRUE(peerPrinted(*peer, "updateStatusItemState"));
}

class NameServerTest : public ChannelTest, public ::testing::WithParamInterface<bool> {};

// The daemon's side: with its name-server service up, a client's call-back
// service lands in the daemon's registry; without it, on the client's own
// session bus, where the daemon cannot see it.
TEST_P(NameServerTest, DaemonSeesCallbackServiceOnlyThroughNameServer) {
    // true registers the name-server service first ("Up"); false leaves it absent.
    const bool nameServerUp = GetParam();
    NameServerTarget nameServer;
    std::unique_ptr<HVService> pnsService;
    if (nameServerUp) {
        // The client started next registers its call-back service through this name-server
        // service, as its pnsService argument.
        pnsService = serveAlerterNameServer(nameServer);
        ASSERT_TRUE(pnsService);
    }
    auto client = startAlerterClient();
    ASSERT_TRUE(client);

    auto fromDaemon = link<BRSAlerterProtocolAdaptor>("BRSAlerterServerForDaemon");
    // The same name is looked up on this process's session registry, where the client falls back
    // without a name server.
    auto fromSession = link<BRSAlerterProtocolAdaptor>("BRSAlerterServerForDaemon", kKey,
                                                       HVRegistry::session());
    // Exactly one of the two lookups finds the service, depending on the parameter.
    EXPECT_EQ(bool(fromDaemon), nameServerUp);
    EXPECT_EQ(bool(fromSession), !nameServerUp);
    auto alerter = fromDaemon ? fromDaemon : fromSession;
    ASSERT_TRUE(alerter);
    // The bytes 01 fe and the flags true, false; the client prints the data as hex and the flags
    // as 1 and 0.
    alerter->call(QStringLiteral("processPacket_isAsk_isAppAlert"), QByteArray("\x01\xfe", 2), true,
                  false);
    alerter->call(QStringLiteral("awakeFromNibFromAPI"));  // waits, so the one before has arrived
    EXPECT_TRUE(peerPrinted(*client, "processPacket 01fe 1 0"));
}

INSTANTIATE_TEST_SUITE_P(NameServer, NameServerTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Up" : "Absent"; });

TEST_F(ChannelTest, KeptConnectionNoticesTheClientsDeath) {
    NameServerTarget nameServer;
    auto pnsService = serveAlerterNameServer(nameServer);
    ASSERT_TRUE(pnsService);
    auto client = startAlerterClient();
    ASSERT_TRUE(client);
    auto alerter = link<BRSAlerterProtocolAdaptor>("BRSAlerterServerForDaemon");
    ASSERT_TRUE(alerter);
    std::atomic<int> deaths{0};
    alerter->setDeathHandler([&] { ++deaths; });
    // A waiting call first, so the connection is known to be up before the client is killed.
    alerter->call(QStringLiteral("awakeFromNibFromAPI"));
    EXPECT_TRUE(alerter->isValid());
    EXPECT_EQ(deaths, 0);

    // SIGKILL gives the client no chance to unregister, so the death must be noticed from the kept
    // connection itself.
    client->signal(SIGKILL);
    EXPECT_TRUE(waitFor([&] { return deaths > 0; }, 5s));
    EXPECT_FALSE(alerter->isValid());
    // After the death, calls fail at once with the invalid-connection error instead of being sent.
    EXPECT_EQ(guardedFailure([&] { alerter->call(QStringLiteral("updateUsers")); }).name(),
              QString::fromLatin1(hvchannel::kInvalidConnectionError));
    // The pause gives a second notification time to arrive; the count must stay at exactly one.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(deaths, 1);
}

// The daemon's death handler clears fields that its service threads guard
// with their own locks; a thread holding such a lock must still be able to
// open a connection while the handler waits for it.
TEST_F(ChannelTest, LookupNeverWaitsForADeathHandler) {
    NameServerTarget nameServer;
    auto pnsService = serveAlerterNameServer(nameServer);
    ASSERT_TRUE(pnsService);
    auto client = startAlerterClient();
    ASSERT_TRUE(client);
    auto alerter = link<BRSAlerterProtocolAdaptor>("BRSAlerterServerForDaemon");
    ASSERT_TRUE(alerter);
    // Shared with the handler, which may still be leaving the lock when the
    // test ends.
    auto fieldsLock = std::make_shared<std::mutex>();
    // Shared for the same reason as the lock: the handler may outlive this stack frame.
    auto handlerEntered = std::make_shared<std::atomic<bool>>(false);
    alerter->setDeathHandler([fieldsLock, handlerEntered] {
        *handlerEntered = true;
        std::lock_guard lock(*fieldsLock);
    });

    // The test holds the lock before the kill, so the handler blocks on it right after setting
    // handlerEntered.
    std::unique_lock lock(*fieldsLock);
    client->signal(SIGKILL);
    ASSERT_TRUE(waitFor([&] { return handlerEntered->load(); }, 5s));
    // This lookup runs while the handler is blocked on a lock held by this thread. If lookup
    // waited for the handler, neither could go on, and waitFor-free code here would hang.
    auto pns = link<BRSDaemonPNSProtocolAdaptor>("BRSDaemonPNSServerForAlerter");
    // Released only after the lookup has returned, so the handler can finish.
    lock.unlock();
    ASSERT_TRUE(pns);
    EXPECT_EQ(pns->call<QString>(QStringLiteral("getNameServer")),
              QString::fromStdString(buses.systemAddress()));
}

TEST_F(ChannelTest, InvalidatedServiceIsADeathAndItsNameIsFreeAgain) {
    StatusTarget target(CallLog().recorder(), 0);
    auto service = HVService::registerService(HVRegistry::daemonRegistry(), kStatusService,
                                              BRSDaemonStatusProtocolAdaptor::staticMetaObject,
                                              &target, authorizer, HVRetryPolicy::single());
    ASSERT_TRUE(service);
    auto status = link<BRSDaemonStatusProtocolAdaptor>("BRSDaemonServerForStatusItem");
    ASSERT_TRUE(status);
    std::atomic<bool> died{false};
    status->setDeathHandler([&] { died = true; });

    // invalidate is seen by the link as a death: its handler runs and a new lookup of the name
    // fails.
    service->invalidate();
    EXPECT_TRUE(waitFor([&] { return died.load(); }, 5s));
    EXPECT_FALSE(link<BRSDaemonStatusProtocolAdaptor>("BRSDaemonServerForStatusItem"));
    // Registering the same name with the same target succeeds again, so invalidate released the
    // name.
    auto again = HVService::registerService(HVRegistry::daemonRegistry(), kStatusService,
                                            BRSDaemonStatusProtocolAdaptor::staticMetaObject,
                                            &target, authorizer, HVRetryPolicy::single());
    EXPECT_TRUE(again);
}

TEST_F(ChannelTest, TakenNameWithASingleTryFailsAtOnce) {
    auto peer = startDaemonPeer();
    ASSERT_TRUE(peer);
    StatusTarget target(CallLog().recorder(), 0);
    const auto start = std::chrono::steady_clock::now();
    // One try and a long pause: no pause follows the last try.
    const HVRetryPolicy oneTry{1, std::chrono::seconds(30)};
    auto service = HVService::registerService(HVRegistry::daemonRegistry(), kStatusService,
                                              BRSDaemonStatusProtocolAdaptor::staticMetaObject,
                                              &target, authorizer, oneTry);
    EXPECT_FALSE(service);
    // Far below the 30 s pause: with one try, no pause is taken at all.
    EXPECT_LT(since(start), 15s);
    EXPECT_TRUE(log.waitForText("Could not register com.halvorn.BRSDaemonServerForStatusItem on " +
                                buses.systemAddress() + " after 1 tries"));
    // The peer's service still answers: the failed registration took nothing.
    auto status = link<BRSDaemonStatusProtocolAdaptor>("BRSDaemonServerForStatusItem");
    ASSERT_TRUE(status);
    EXPECT_EQ(status->call<uchar>(QStringLiteral("checkStatusUser"), QStringLiteral("alice")), 1);
}

TEST_F(ChannelTest, ABusThatCannotBeReachedGetsEveryTry) {
    StatusTarget target(CallLog().recorder(), 0);
    // A socket path inside the test root on which no bus listens, so every connection attempt
    // fails.
    const QString address = QStringLiteral("unix:path=") + QString::fromStdString(root.real("/no-bus"));
    const auto start = std::chrono::steady_clock::now();
    // Three tries, 200 ms apart.
    auto service = HVService::registerService(HVRegistry::atAddress(address), kStatusService,
                                              BRSDaemonStatusProtocolAdaptor::staticMetaObject,
                                              &target, authorizer, HVRetryPolicy{3, 200ms});
    EXPECT_FALSE(service);
    EXPECT_GE(since(start), 400ms);  // two pauses between three tries
    // Each of the three tries logs its own connection failure, so exactly three such lines must
    // appear.
    EXPECT_TRUE(waitFor([&] {
        const auto texts = log.texts();
        return std::count_if(texts.begin(), texts.end(), [&](const std::string& text) {
                   return text.starts_with("Could not connect to the bus at " + address.toStdString());
               }) == 3;
    }));
}

TEST_F(ChannelTest, TargetLackingAProtocolMethodIsNotRegistered) {
    NameServerTarget wrongTarget;  // has getNameServer only
    auto service = HVService::registerService(HVRegistry::daemonRegistry(), kStatusService,
                                              BRSDaemonStatusProtocolAdaptor::staticMetaObject,
                                              &wrongTarget, authorizer, HVRetryPolicy::single());
    // The check against the protocol happens before the name is taken, so nothing is left on the
    // bus.
    EXPECT_FALSE(service);
    // Matched by its start, since the rest of the line names what the target lacks.
    EXPECT_TRUE(log.waitForContaining("Could not register BRSDaemonServerForStatusItem: its target lacks"));
    EXPECT_FALSE(link<BRSDaemonStatusProtocolAdaptor>("BRSDaemonServerForStatusItem"));
}

TEST_F(ChannelTest, EveryArgumentTypeKeepsItsCodeAcrossTheBus) {
    EchoTarget target;
    auto service = HVService::registerService(HVRegistry::daemonRegistry(),
                                              QStringLiteral("TestTypes"),
                                              TestTypesProtocolAdaptor::staticMetaObject, &target,
                                              authorizer, HVRetryPolicy::single());
    ASSERT_TRUE(service);
    auto echo = link<TestTypesProtocolAdaptor>("TestTypes");
    ASSERT_TRUE(echo);

    // Eight bytes with a zero byte, 0xff and 0x80, so the data must not be cut at the zero byte or
    // changed by a text encoding.
    const QByteArray data("\x00\xff\x80 data", 8);
    EXPECT_EQ(echo->call<QByteArray>(QStringLiteral("echoData"), data), data);
    // Empty data must come back empty.
    EXPECT_EQ(echo->call<QByteArray>(QStringLiteral("echoData"), QByteArray()), QByteArray());
    const QList<QByteArray> dataList{data, QByteArray(), QByteArray("x")};
    EXPECT_EQ(echo->call<QList<QByteArray>>(QStringLiteral("echoDataList"), dataList), dataList);
    const QStringList strings{QStringLiteral("Zoë"), QString(), QStringLiteral("ボブ")};
    EXPECT_EQ(echo->call<QStringList>(QStringLiteral("echoStrings"), strings), strings);
    // The int extremes, including the most negative value, written as -0x7fffffff - 1 to keep the
    // literal an int.
    const QList<int> numbers{-1, 0, 0x7fffffff, -0x7fffffff - 1};
    EXPECT_EQ(echo->call<QList<int>>(QStringLiteral("echoNumbers"), numbers), numbers);
    // A date with a fractional second must come back without rounding.
    const QList<double> dates{1.7e9 + 0.25};
    EXPECT_EQ(echo->call<QList<double>>(QStringLiteral("echoDates"), dates), dates);
    EXPECT_EQ(echo->call<QList<double>>(QStringLiteral("echoDates"), QList<double>()),
              QList<double>());
    // Each unsigned type at its maximum, a negative int and a negative double; the target prints
    // the double with three decimals.
    EXPECT_EQ(echo->call<QString>(QStringLiteral("echoScalars"), uchar(255), ushort(65535),
                                  0xffffffffu, -2, -0.5, QStringLiteral("ü")),
              QStringLiteral("255 65535 4294967295 -2 -0.500 ü"));
    // Numbers of another type are converted when the protocol's type holds them.
    EXPECT_EQ(echo->call<QString>(QStringLiteral("echoScalars"), true, 80, 7, 3, 1, QStringLiteral("a")),
              QStringLiteral("1 80 7 3 1.000 a"));
    // The listing member takes the listing's two parts as separate arguments and returns the whole
    // structure, which is compared field by field.
    const BRSAppListing listing{{data, QByteArray("rule")}, {1u, 0xfffffffeu}};
    EXPECT_EQ(echo->call<BRSAppListing>(QStringLiteral("listing"), listing.rules, listing.staleFileIds),
              listing);
}
