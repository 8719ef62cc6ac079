// The service object in the test process, against the driver and a private
// bus: its kept connections under deaths that race with their use.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "brsalerterprotocol_adaptor.h"
#include "daemon_system.h"
#include "fake_alerter.h"
#include "hvservice.h"
#include "log.h"
#include "machmessenger.h"
#include "records/codes.h"
#include "worker.h"

namespace brs::daemon {
namespace {

using namespace std::chrono_literals;

// The alert application comes and goes while the packet loop keeps sending
// to it: a send may hold the link while its death drops it. Every send must
// either reach an alerter or fail as a channel error; none may touch a
// freed link (the sanitizer builds check that).
TEST(MachMessengerConnections, AlerterComingAndGoingWhileEventsAreSent) {
    test::DaemonSystem system;
    test::ensureQtApplication();
    DriverAccess access;
    openDriverDevices(access);
    readSystemCallNumbers(access);
    EventLog log([] { FAIL() << "a log did not open"; });
    log.openLogs();
    MachMessenger messenger(access, log, [] { FAIL() << "a service did not register"; });

    std::atomic<bool> done{false};
    std::atomic<int> received{0};
    std::thread alerters([&] {
        for (int round = 0; round < 15; ++round) {
            test::FakeAlerter alerter;
            auto service = HVService::registerService(
                messenger.pnServer(), QStringLiteral("BRSAlerterServerForDaemon"),
                BRSAlerterProtocolAdaptor::staticMetaObject, &alerter, messenger.authorizer(),
                HVRetryPolicy::single());
            ASSERT_TRUE(service);
            messenger.alerterIsRunningNotification();
            std::this_thread::sleep_for(20ms);
            service->invalidate();
            received += static_cast<int>(alerter.alerts().size());
        }
        done = true;
    });

    brisel_message_entry entry;
    entry.flags = EVT_ALERT | EVT_ASK | EVT_TCP;
    long sent = 0;
    while (!done) {
        messenger.sendPacketInfoToAlert(entry);
        ++sent;
    }
    alerters.join();
    EXPECT_GT(sent, 0);
    EXPECT_GT(received.load(), 0);
}

}  // namespace
}  // namespace brs::daemon
