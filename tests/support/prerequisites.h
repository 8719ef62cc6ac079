// Tests that need a program the test script installs (openssl, ...). Run
// alone, a test whose prerequisite is missing is skipped; run by test.sh,
// which installed every prerequisite first (and says so with
// BRS_REQUIRE_PREREQUISITES=1), the same absence is a failure, so a broken
// installation never passes as a run with a few skips.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace brs::test {

inline bool prerequisitesRequired() {
    const char* value = std::getenv("BRS_REQUIRE_PREREQUISITES");
    return value != nullptr && *value != '\0' && std::string_view(value) != "0";
}

}  // namespace brs::test

// Ends the test: skipped, or failed when the prerequisites are required.
#define BRS_SKIP_WITHOUT_PREREQUISITE(what)                                                   \
    do {                                                                                      \
        if (::brs::test::prerequisitesRequired()) {                                           \
            FAIL() << (what) << ": missing, though the test script installed it";            \
        }                                                                                     \
        GTEST_SKIP() << (what) << ": missing";                                                \
    } while (false)
