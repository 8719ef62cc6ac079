/*
 * Checks the logging front end two ways. Messages logged under a set identity must arrive,
 * formatted, at a listener on the log socket path inside a temporary root. parseLogDatagram must
 * split a syslog-style datagram into its tag and its text. The datagram table pins the split rule,
 * including strings with no recognisable header.
 */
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
    // The format ends in a newline that the expected text two lines down lacks, so the newline
    // does not reach the listener's text.
    logMessage("BRSDaemon: Could not write packet log: %s\n", "No space left on device");
    logMessage("second %d", 2);
    ASSERT_TRUE(listener.waitForText("BRSDaemon: Could not write packet log: No space left on device"));
    ASSERT_TRUE(listener.waitForText("second 2"));
    EXPECT_EQ(listener.lines().front().ident, "BRSTest");
}

}  // namespace
}  // namespace brs

namespace brs {
namespace {

TEST(LogDatagram, SplitsTagAndTextOrKeepsAnyOtherFormWhole) {
    struct Case {
        const char* datagram;
        const char* ident;
        const char* text;
    } cases[] = {
        {"<29>Dec 12 13:24:05 BRSDaemon[31800]: Location changed from A to B", "BRSDaemon",
         "Location changed from A to B"},
        {"<29>Dec  2 01:02:03 BRSDriver[7]: text with ]: inside", "BRSDriver", "text with ]: inside"},
        {"<29>Dec 12 13:24:05 brslog[9]: ", "brslog", ""},
        {"no header at all", "", "no header at all"},
        {"odd ]: before [bracket", "", "odd ]: before [bracket"},
    };
    // Case two has "]: " inside its text and still splits at the tag's own "]: ". Case five has
    // "]: " before any "[" and keeps the whole string as text, with an empty ident.
    for (const Case& c : cases) {
        LogDatagram d = parseLogDatagram(c.datagram);
        EXPECT_EQ(d.ident, c.ident) << c.datagram;
        EXPECT_EQ(d.text, c.text) << c.datagram;
    }
}

}  // namespace
}  // namespace brs
