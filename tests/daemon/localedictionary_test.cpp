#include <gtest/gtest.h>

#include "localedictionary.h"

namespace brs::daemon {
namespace {

TEST(DaemonTimeFormat, TwelveHourFormatsGainAnAmPmMark) {
    struct Case {
        const char* format;
        const char* expected;
    } cases[] = {
        {"%I:%M:%S", "%I:%M:%S %p"},      // 12-hour hour, no mark
        {"%l:%M", "%l:%M %p"},            // 12-hour hour without padding
        {"%I:%M:%S %p", "%I:%M:%S %p"},   // mark already there
        {"%H:%M:%S", "%H:%M:%S"},         // 24-hour only
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(daemonTimeFormat(c.format), c.expected) << c.format;
}

}  // namespace
}  // namespace brs::daemon
