// Runs the real oscheck program and checks its exit status and output.
#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <array>
#include <cstdio>
#include <string>

#include "platform/systemversion.h"

namespace {

struct Outcome {
    int status;
    std::string output;
};

// Runs oscheck through the shell with BRS_SYSTEM_VERSION set to version, or removed from the
// environment when version is null; collects standard output and gives -1 as status when the
// program didn't exit normally.
Outcome runOscheck(const std::string& args, const char* version) {
    std::string cmd = std::string(version ? "BRS_SYSTEM_VERSION=" : "env -u BRS_SYSTEM_VERSION") +
                      (version ? version : "") + " " + OSCHECK_PATH + " " + args;
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    std::array<char, 256> buf{};
    while (p && fgets(buf.data(), buf.size(), p)) out += buf.data();
    int rc = p ? pclose(p) : -1;
    return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, out};
}

// Status 0 means the version lies in [first, second): 1028 against 1020 1030 gives 0, 1030 against
// the same bounds gives 1, and equal bounds match nothing here; the other rows pin how bad or
// extra words and a bad version are taken, with nothing printed.
TEST(Oscheck, RangesOnGivenVersions) {
    struct Case {
        const char* version;
        const char* args;
        int status;
    } cases[] = {
        {"1028", "1020 1030", 0}, {"1030", "1020 1030", 1}, {"1030", "1030 1040", 0},
        {"1039", "1030 1040", 0}, {"1030", "1030 1030", 1}, {"1028", "1030 1030", 1},
        {"1028", "1020 zz", 1},   {"1028", "0x1020 0x1030", 0}, {"1028", "zz 1030", 0},
        {"1028", "1020 1030 ignored", 0}, {"1028", "ffffffff 1030", 0},
        {"nothex", "0 ffff", 1},
    };
    for (const auto& c : cases) {
        auto o = runOscheck(c.args, c.version);
        EXPECT_EQ(o.status, c.status) << c.version << ": " << c.args;
        EXPECT_EQ(o.output, "") << c.args;
    }
}

// One bound or none prints this exact line and exits 1.
TEST(Oscheck, TooFewArgumentsComplain) {
    for (const char* args : {"", "1020"}) {
        auto o = runOscheck(args, "1028");
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.output, "No enough args\n");
    }
}

TEST(Oscheck, UsesTheRunningKernelWithoutOverride) {
    utsname u{};
    ASSERT_EQ(uname(&u), 0);
    auto v = brs::versionFromKernelRelease(u.release);
    ASSERT_TRUE(v);
    char range[64];
    // The running kernel's version v is printed in hex like the table's bounds, so v v+1 must
    // match and v+1 v+2 must not.
    std::snprintf(range, sizeof range, "%x %x", *v, *v + 1);
    EXPECT_EQ(runOscheck(range, nullptr).status, 0);
    std::snprintf(range, sizeof range, "%x %x", *v + 1, *v + 2);
    EXPECT_EQ(runOscheck(range, nullptr).status, 1);
}

}  // namespace
