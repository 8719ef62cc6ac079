// The daemon tests that wait out the registration retries.
#include "daemon_test_fixture.h"

namespace brs::test {
namespace {

using namespace std::chrono_literals;

TEST_F(DaemonTest, SecondWorkerFailsToRegisterAfterItsTries) {
    startDaemon();
    const pid_t second = system_.startWorker();
    // Ten tries two seconds apart.
    auto status = system_.waitForExit(second, 40s);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(static_cast<int8_t>(WEXITSTATUS(*status)), -1);
    EXPECT_TRUE(system_.log().waitForText("BRSDaemon: Could not register Alerter server connection"));
    // The first daemon still serves.
    EXPECT_EQ(system_.busNames().size(), kDaemonServiceNames.size());
}

}  // namespace
}  // namespace brs::test
