/*
 * Checks the bounded text helpers. hv_inet_ntoa_r writes a 32-bit address most significant byte
 * first. hv_strerror_r and hv_strerror give the same text, cut to fit the buffer and always
 * terminated.
 */
#include "hvutil.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace {

TEST(HvInetNtoa, FirstByteFirstAndBounded) {
    char buf[16];
    // 0x0A000102 is read from its top byte down: 10, 0, 1, 2.
    hv_inet_ntoa_r(0x0A000102, buf, sizeof buf);
    EXPECT_STREQ(buf, "10.0.1.2");
    char small[6];
    hv_inet_ntoa_r(0xFFFFFFFF, small, sizeof small);
    EXPECT_STREQ(small, "255.2");
}

TEST(HvStrerror, AlwaysTerminatedWithin40Bytes) {
    struct Case {
        int errnum;
        const char* expected;
    } cases[] = {
        {ENOENT, "No such file or directory"},
        {0, "Success"},
        {100000, "Unknown error 100000"},
        {-1, "Unknown error -1"},
    };
    for (const auto& c : cases) {
        char buf[40];
        // Filling with 'x' means a missing terminator would make the string comparison fail.
        std::memset(buf, 'x', sizeof buf);
        hv_strerror_r(c.errnum, buf, sizeof buf);
        EXPECT_STREQ(buf, c.expected);
        EXPECT_EQ(hv_strerror(c.errnum), c.expected);
    }
    // A text longer than the buffer is cut to 39 bytes and terminated.
    char buf[40];
    std::memset(buf, 'x', sizeof buf);
    hv_strerror_r(ESHUTDOWN, buf, sizeof buf);  // 45 characters
    EXPECT_STREQ(buf, "Cannot send after transport endpoint sh");
    EXPECT_EQ(hv_strerror(ESHUTDOWN), "Cannot send after transport endpoint sh");
    char tiny[10];
    hv_strerror_r(ENOENT, tiny, sizeof tiny);
    // Ten bytes hold nine characters and the terminator.
    EXPECT_STREQ(tiny, "No such f");
}

}  // namespace
