/*
 * Pins how a kernel release string becomes a hex-digit system version, and how an environment
 * override takes precedence over it. A bad override gives no running version, while the behaviour
 * version falls back to a default.
 */
#include "platform/systemversion.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace brs {
namespace {

TEST(SystemVersion, KernelReleaseMapsToHexDigits) {
    struct Case {
        const char* release;
        std::optional<uint32_t> version;
    } cases[] = {
        {"6.1.0-18-amd64", 0x610},  {"5.15.90", 0x599}, {"10.2.8", 0x1028},
        {"4.19", 0x490},            {"3", 0x300},       {"", std::nullopt},
        {"linux", std::nullopt},
    };
    // Traced from the table: "6.1.0-18-amd64" gives 0x610, dropping the suffix after the third
    // number. "5.15.90" gives 0x599, so components after the first that are above 9 are held at 9.
    // Text without a leading number gives nullopt.
    for (const auto& c : cases) EXPECT_EQ(versionFromKernelRelease(c.release), c.version) << c.release;
}

TEST(SystemVersion, OverrideWinsAndBadOverrideIsNoVersion) {
    setenv(kSystemVersionVariable, "1028", 1);
    EXPECT_EQ(runningSystemVersion(), 0x1028u);
    EXPECT_FALSE(isPantherOrLater());
    setenv(kSystemVersionVariable, "0x1030", 1);
    EXPECT_EQ(behaviourSystemVersion(), 0x1030u);
    EXPECT_TRUE(isPantherOrLater());
    setenv(kSystemVersionVariable, "zz", 1);
    EXPECT_EQ(runningSystemVersion(), std::nullopt);
    EXPECT_EQ(behaviourSystemVersion(), kDefaultBehaviourVersion);
    // setenv changes the process environment for every later test, so the override is removed
    // before the last checks, which then run without one.
    unsetenv(kSystemVersionVariable);
    EXPECT_TRUE(isPantherOrLater());
    EXPECT_TRUE(runningSystemVersion().has_value());
}

}  // namespace
}  // namespace brs
