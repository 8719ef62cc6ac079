// Every program answers --help and --version and starts nothing: no daemon
// detaches, no driver serves, no window opens, nothing is logged.
#include <gmock/gmock.h>

#include <filesystem>

#include "child_process.h"
#include "log_listener.h"
#include "paths.h"
#include "temp_root.h"

namespace brs {
namespace {

using ::testing::HasSubstr;

// One program under test: the name it must print after "usage: " and in its version line, and the
// path of its built binary.
struct Program {
    const char* name;
    const char* path;
};

class ProgramInfo : public ::testing::TestWithParam<Program> {};

TEST_P(ProgramInfo, AnswersHelpAndVersionWithoutStarting) {
    const Program& p = GetParam();
    test::TempRoot root;
    // The listener is bound at the root's log socket before either run, so any line a started
    // program sends to the log is caught by the check below.
    test::LogListener log(root.real(paths::kLogSocket));
    // BRS_ROOT points each program at the temporary root, and the offscreen Qt platform lets the
    // windowed programs run without a display.
    std::map<std::string, std::string> env{{"BRS_ROOT", root.path()},
                                           {"QT_QPA_PLATFORM", "offscreen"}};
    auto help = test::runProgram(p.path, {"--help"}, {}, env);
    EXPECT_EQ(help.status, 0) << help.output;
    EXPECT_THAT(help.output, HasSubstr(std::string("usage: ") + p.name));
    auto version = test::runProgram(p.path, {"--version"}, {}, env);
    EXPECT_EQ(version.status, 0) << version.output;
    // The whole output must be the name, one space, the built version and a newline, with nothing
    // before or after it.
    EXPECT_EQ(version.output, std::string(p.name) + " " + BRS_VERSION + "\n");
    // Had anything started, it would have logged or made its sockets.
    EXPECT_TRUE(log.texts().empty());
    EXPECT_FALSE(std::filesystem::exists(root.real(paths::kControlDevice)));
}

// Runs the test once for each program; the lambda names each instance after its program, so a
// failure reads as EveryProgram/ProgramInfo.AnswersHelpAndVersionWithoutStarting/BRSDaemon.
INSTANTIATE_TEST_SUITE_P(
    EveryProgram, ProgramInfo,
    ::testing::Values(Program{"BRSDaemon", BRSDAEMON_PATH}, Program{"BRSDriver", BRSDRIVER_PATH},
                      Program{"brsdriverctl", BRSDRIVERCTL_PATH}, Program{"oscheck", OSCHECK_PATH},
                      Program{"brslog", BRSLOG_PATH}, Program{"brsfilehelper", BRSFILEHELPER_PATH},
                      Program{"BRSUninstall", BRSUNINSTALL_PATH},
                      Program{"BRSStatusItem", BRSSTATUSITEM_PATH},
                      Program{"BRSAlerter", BRSALERTER_PATH}, Program{"BRSPrefs", BRSPREFS_PATH}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brs
