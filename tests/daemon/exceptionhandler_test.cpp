#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "hvchannelexception.h"
#include "log_listener.h"
#include "machmessenger.h"
#include "paths.h"
#include "temp_root.h"

namespace brs::daemon {
namespace {

struct MyOwnFailure {};

// An exception nobody catches is logged with its name and ends the process
// with -1 (in a child of the test).
TEST(UncaughtExceptionHandler, LogsTheExceptionsNameAndEndsWithMinusOne) {
    // The child must log to this root: forked, not started anew.
    GTEST_FLAG_SET(death_test_style, "fast");
    test::TempRoot root;
    root.makeParents(paths::kLogSocket);
    test::LogListener log(root.real(paths::kLogSocket));
    struct Case {
        void (*raise)();
        const char* name;
    } cases[] = {
        {[] { throw std::runtime_error("boom"); }, "std::runtime_error"},
        {[] { throw MyOwnFailure{}; }, "brs::daemon::(anonymous namespace)::MyOwnFailure"},
        {[] { throw HVChannelException("com.halvorn.Error.Authentication", "refused"); },
         "com.halvorn.Error.Authentication"},
    };
    for (const Case& c : cases) {
        EXPECT_EXIT(
            {
                installUncaughtExceptionHandler();
                // Raised on a thread of its own, as on a listener thread:
                // nothing there catches it.
                std::thread(c.raise).join();
            },
            ::testing::ExitedWithCode(255), "");
        EXPECT_TRUE(log.waitForText(std::string("BRSDaemon: A general exception occurred of type ") + c.name))
            << c.name;
    }
}

}  // namespace
}  // namespace brs::daemon
