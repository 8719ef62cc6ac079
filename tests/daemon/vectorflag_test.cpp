#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/systemversion.h"
#include "platform/vectorunit.h"
#include "worker.h"

namespace brs::daemon {
namespace {

// Only a system before 10.3 uses the vector variant, and only with the
// vector unit; 10.3 and later never do, whatever the processor.
TEST(VectorFlag, FollowsTheSystemVersionAndTheProcessor) {
    struct Case {
        const char* version;  // nullptr: no override
        bool expected;
    } cases[] = {
        {"1028", hasVectorUnit()},
        {"102F", hasVectorUnit()},
        {"1030", false},
        {"1039", false},
        {nullptr, false},  // the behaviour switches count as later than 10.2
    };
    for (const Case& c : cases) {
        if (c.version) {
            setenv(kSystemVersionVariable, c.version, 1);
        } else {
            unsetenv(kSystemVersionVariable);
        }
        EXPECT_EQ(decideVectorFlag(), c.expected) << (c.version ? c.version : "none");
    }
    unsetenv(kSystemVersionVariable);
}

}  // namespace
}  // namespace brs::daemon
