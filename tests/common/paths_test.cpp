/*
 * Tests the root path: it comes from an explicit setting, then the root variable, then "/", and
 * real paths are joined under it. It can also be derived from a worker's executable path, and a
 * --root argument is taken out of argv. Before each test the fixture clears both sources, so every
 * test starts at "/". Afterwards it restores the variable exactly as it was, whether unset or set.
 */
#include "paths.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace brs::paths {
namespace {

class PathsTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv(kRootVariable);
        // nullopt records that the variable was unset, so TearDown can tell unset apart from set
        // to some value.
        saved_ = old ? std::optional<std::string>(old) : std::nullopt;
        unsetenv(kRootVariable);
        setRoot("");
    }
    void TearDown() override {
        setRoot("");
        if (saved_) setenv(kRootVariable, saved_->c_str(), 1);
        else unsetenv(kRootVariable);
    }
    std::optional<std::string> saved_;
};

TEST_F(PathsTest, RootComesFromExplicitThenEnvironmentThenSlash) {
    EXPECT_EQ(root(), "/");
    EXPECT_TRUE(isRealRoot());
    EXPECT_EQ(real(kControlDevice), "/run/briselx/brsk0");
    setenv(kRootVariable, "", 1);
    EXPECT_EQ(root(), "/");
    // Trailing slashes are dropped: "/tmp/r//" becomes "/tmp/r".
    setenv(kRootVariable, "/tmp/r//", 1);
    EXPECT_EQ(root(), "/tmp/r");
    EXPECT_EQ(real(kFirewallLog), "/tmp/r/var/log/briselx/brsfirewall.log");
    // The variable is still set here, so this shows an explicit root outranks it.
    setRoot("/srv/other/");
    EXPECT_EQ(real("var/x"), "/srv/other/var/x");
    EXPECT_FALSE(isRealRoot());
}

TEST_F(PathsTest, WorkerRootFromItsExecutable) {
    EXPECT_EQ(rootFromWorkerExecutable("/tmp/r/usr/lib/briselx/BRSDaemon"), "/tmp/r");
    EXPECT_EQ(rootFromWorkerExecutable("/usr/lib/briselx/BRSDaemon"), "/");
    // An executable outside the expected path under a root gives "", not a guess.
    EXPECT_EQ(rootFromWorkerExecutable("/usr/sbin/BRSDaemon"), "");
    EXPECT_EQ(rootFromExecutable("/tmp/r/usr/sbin/brsfilehelper", "/usr/sbin/brsfilehelper"),
              "/tmp/r");
    EXPECT_EQ(rootFromExecutable("/tmp/r/bin/brsfilehelper", "/usr/sbin/brsfilehelper"), "");
}

TEST_F(PathsTest, RootArgumentIsTakenOutOfArgv) {
    char prog[] = "prog", flag[] = "--root", value[] = "/tmp/x", other[] = "-d";
    char* argv[] = {prog, flag, value, other, nullptr};
    int argc = 4;
    // Both the flag and its value are removed, leaving prog and -d: argc drops from 4 to 2 and
    // argv[2] becomes null.
    ASSERT_TRUE(takeRootArgument(argc, argv));
    EXPECT_EQ(argc, 2);
    EXPECT_STREQ(argv[1], "-d");
    EXPECT_EQ(argv[2], nullptr);
    EXPECT_EQ(root(), "/tmp/x");

    char* missing[] = {prog, flag, nullptr};
    int argc2 = 2;
    // --root with no value after it is refused.
    EXPECT_FALSE(takeRootArgument(argc2, missing));
}

}  // namespace
}  // namespace brs::paths
