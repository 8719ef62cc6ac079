#include "syslogger.h"

#include <gtest/gtest.h>

#include "log_listener.h"
#include "paths.h"
#include "temp_root.h"

namespace brs {
namespace {

TEST(Syslog, MessagesUnderARootReachItsLogSocketExactly) {
    test::TempRoot root;
    test::LogListener listener(root.real(paths::kLogSocket));
    setLogIdentity("BRSTest");
    logMessage("BRSDaemon: Could not write packet log: %s\n", "No space left on device");
    logMessage("second %d", 2);
    ASSERT_TRUE(listener.waitForText("BRSDaemon: Could not write packet log: No space left on device"));
    ASSERT_TRUE(listener.waitForText("second 2"));
    EXPECT_EQ(listener.lines().front().ident, "BRSTest");
}

}  // namespace
}  // namespace brs
