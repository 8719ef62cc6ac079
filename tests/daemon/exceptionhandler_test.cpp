#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

#include "hvchannelexception.h"
#include "machmessenger.h"
#include "paths.h"
#include "syslogger.h"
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
    struct Case {
        void (*raise)();
        const char* name;
    } cases[] = {
        {[] { throw std::runtime_error("boom"); }, "std::runtime_error"},
        {[] { throw MyOwnFailure{}; }, "brs::daemon::(anonymous namespace)::MyOwnFailure"},
        {[] { throw HVChannelException("com.halvorn.Error.Authentication", "refused"); },
         "com.halvorn.Error.Authentication"},
    };
    // The log socket is read without a thread: a thread busy at the fork
    // (with the previous child's message) could leave a lock the child needs
    // held, and the child would hang. The child's message waits in the socket.
    const int log = bindLogSocket(root.real(paths::kLogSocket));
    ASSERT_GE(log, 0);
    for (const Case& c : cases) {
        EXPECT_EXIT(
            {
                installUncaughtExceptionHandler();
                // Raised on a thread of its own, as on a listener thread:
                // nothing there catches it.
                std::thread(c.raise).join();
            },
            ::testing::ExitedWithCode(255), "");
        const std::string expected = std::string("BRSDaemon: A general exception occurred of type ") + c.name;
        std::string received;
        pollfd ready{log, POLLIN, 0};
        while (received.find(expected) == std::string::npos && poll(&ready, 1, 10000) == 1) {
            char message[2048];
            const ssize_t n = recv(log, message, sizeof message, 0);
            if (n <= 0) break;
            received.append(message, static_cast<std::size_t>(n)).push_back('\n');
        }
        EXPECT_NE(received.find(expected), std::string::npos) << c.name << " got: " << received;
    }
    close(log);
}

}  // namespace
}  // namespace brs::daemon
