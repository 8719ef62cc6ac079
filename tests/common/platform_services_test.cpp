// The login session and authorization clients against the stand-ins for
// logind and polkit on a private system bus.
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <unistd.h>

#include <optional>

#include "daemon_system.h"
#include "fake_system_services.h"
#include "hvregistry.h"
#include "platform/authorization.h"
#include "platform/loginsession.h"
#include "private_buses.h"
#include "temp_root.h"

namespace brs::test {
namespace {

// Runs the event loop until done() holds or 10 s have passed.
template <typename Done>
bool spinUntil(Done done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}

class PlatformServicesTest : public ::testing::Test {
protected:
    PlatformServicesTest() { ensureQtApplication(); }
    // One test sets XDG_SESSION_ID; unsetting it here means later tests look their session up by
    // pid.
    void TearDown() override { unsetenv("XDG_SESSION_ID"); }

    TempRoot root_;
    PrivateBuses buses_{root_};
};

TEST_F(PlatformServicesTest, WithoutLogindTheSessionIsActiveAndNothingRestarts) {
    // Only polkit is on the bus. Without logind the session counts as active with an empty path,
    // whether a user has an active session is unknown (nullopt, not false), and a reboot cannot be
    // asked for.
    FakeSystemServices services(buses_.systemAddress(), {.logind = false, .polkit = true});
    HVLoginSession session;
    EXPECT_TRUE(session.isActive());
    EXPECT_TRUE(session.sessionPath().isEmpty());
    EXPECT_EQ(hvUserHasActiveSession(getuid()), std::nullopt);
    EXPECT_FALSE(hvRebootMachine());
}

TEST_F(PlatformServicesTest, SessionFollowsActiveByIdAndByPid) {
    FakeSystemServices services(buses_.systemAddress());
    // Two sessions with leader 0: c1 active and c2 not.
    services.addSession("c1", 1000, "alice", 0, true);
    services.addSession("c2", 1001, "bob", 0, false);

    setenv("XDG_SESSION_ID", "c2", 1);
    // With XDG_SESSION_ID set to c2, the session is found by that id and starts inactive.
    HVLoginSession byId;
    EXPECT_FALSE(byId.isActive());
    std::vector<bool> seen;
    QObject::connect(&byId, &HVLoginSession::activeChanged, [&](bool active) { seen.push_back(active); });
    services.setSessionActive("c2", true);
    // activeChanged arrives through the event loop, so the test waits for each change before
    // making the next. The recorded true then false shows one signal per change.
    ASSERT_TRUE(spinUntil([&] { return seen.size() == 1; }));
    services.setSessionActive("c2", false);
    ASSERT_TRUE(spinUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
    EXPECT_FALSE(byId.isActive());

    unsetenv("XDG_SESSION_ID");
    HVLoginSession byPid;  // the first leader-0 session answers any pid
    // Without the id the session is looked up by pid and is c1, which is active.
    EXPECT_EQ(byPid.sessionPath(), QStringLiteral("/org/freedesktop/login1/session/c1"));
    EXPECT_TRUE(byPid.isActive());
}

TEST_F(PlatformServicesTest, UsersActiveSessionsAndReboot) {
    FakeSystemServices services(buses_.systemAddress());
    services.addSession("1", 1000, "alice", 0, false);
    services.addSession("2", 1000, "alice", 0, true);
    services.addSession("3", 1001, "bob", 0, false);
    // uid 1000 has an active session among its two, so the answer is true. 1001 has only an
    // inactive one and 1002 has none, so both are false rather than nullopt, since logind
    // answered.
    EXPECT_EQ(hvUserHasActiveSession(1000), true);
    EXPECT_EQ(hvUserHasActiveSession(1001), false);
    EXPECT_EQ(hvUserHasActiveSession(1002), false);
    // The reboot succeeds, and the logind side records exactly one call.
    EXPECT_TRUE(hvRebootMachine());
    EXPECT_EQ(services.rebootCalls(), 1);
}

struct AnswerCase {
    PolkitAnswer answer;
    HVAuthorizationResult expected;
};

TEST_F(PlatformServicesTest, ThisProcessIsAskedWithInteractionAndNeverBlocks) {
    FakeSystemServices services(buses_.systemAddress());
    // Polkit answers only after 300 ms, so checkThisProcess returning in under 300 ms shows the
    // question was sent without waiting. isAsking stays true until finished arrives.
    services.setPolkitDelay(std::chrono::milliseconds(300));
    // Each polkit answer maps to its own result; Cancelled stays distinct from Denied.
    for (const AnswerCase& c : {AnswerCase{PolkitAnswer::Yes, HVAuthorizationResult::Authorized},
                                AnswerCase{PolkitAnswer::No, HVAuthorizationResult::Denied},
                                AnswerCase{PolkitAnswer::Cancelled, HVAuthorizationResult::Cancelled}}) {
        services.setPolkitAnswer(getuid(), c.answer);
        HVAuthorization authorization;
        std::optional<HVAuthorizationResult> result;
        QObject::connect(&authorization, &HVAuthorization::finished,
                         [&](HVAuthorizationResult r) { result = r; });
        QElapsedTimer clock;
        clock.start();
        authorization.checkThisProcess();
        EXPECT_LT(clock.elapsed(), 300) << "the question must not wait for the answer";
        EXPECT_TRUE(authorization.isAsking());
        ASSERT_TRUE(spinUntil([&] { return result.has_value(); }));
        EXPECT_EQ(*result, c.expected);
        EXPECT_FALSE(authorization.isAsking());
    }
    const auto checks = services.polkitChecks();
    ASSERT_EQ(checks.size(), 3u);
    EXPECT_EQ(checks[0].subjectKind, "unix-process");
    EXPECT_EQ(checks[0].uid, getuid());
    EXPECT_EQ(checks[0].actionId, kBriselAdminAction);
    // In polkit's CheckAuthorization, flag 1 allows user interaction; the bus-name check below
    // expects 0.
    EXPECT_EQ(checks[0].flags, 1u);
}

TEST_F(PlatformServicesTest, BusNameIsAskedWithoutInteractionAndFailsClosed) {
    // The daemon registry's client connection is both the bus used and, through its unique name,
    // the subject asked about.
    const QDBusConnection bus = HVRegistry::daemonRegistry().clientConnection();
    {
        // The services live only inside this block, so the calls after it find no polkit on the
        // bus.
        FakeSystemServices services(buses_.systemAddress());
        services.setPolkitAnswer(getuid(), PolkitAnswer::Yes);
        EXPECT_EQ(hvCheckBusNameAuthorization(bus, bus.baseService(), QString::fromLatin1(kBriselAdminAction)),
                  HVAuthorizationResult::Authorized);
        const auto checks = services.polkitChecks();
        ASSERT_EQ(checks.size(), 1u);
        EXPECT_EQ(checks[0].subjectKind, "system-bus-name");
        EXPECT_EQ(checks[0].uid, getuid());
        EXPECT_EQ(checks[0].flags, 0u);
    }
    // No authority on the bus: refused.
    EXPECT_EQ(hvCheckBusNameAuthorization(bus, bus.baseService(), QString::fromLatin1(kBriselAdminAction)),
              HVAuthorizationResult::Denied);
    // Without polkit, the process check also ends in Denied, delivered through finished.
    HVAuthorization authorization;
    std::optional<HVAuthorizationResult> result;
    QObject::connect(&authorization, &HVAuthorization::finished, [&](HVAuthorizationResult r) { result = r; });
    authorization.checkThisProcess();
    ASSERT_TRUE(spinUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, HVAuthorizationResult::Denied);
}

}  // namespace
}  // namespace brs::test
