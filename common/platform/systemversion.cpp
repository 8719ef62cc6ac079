/*
 * Maps a kernel release string to the hexadecimal version form, and lets BRS_SYSTEM_VERSION
 * replace it.
 */
#include "systemversion.h"

#include <sys/utsname.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string>

namespace brs {
namespace {

std::optional<uint32_t> overrideVersion(bool& present) {
    const char* env = std::getenv(kSystemVersionVariable);
    // An empty variable counts as unset. A set variable that is not hexadecimal gives nullopt with
    // present true, so a bad override can be told from none. "0x1039" and "1039" both give 0x1039.
    present = env != nullptr && *env != '\0';
    if (!present) return std::nullopt;
    std::string_view text(env);
    if (text.starts_with("0x") || text.starts_with("0X")) text.remove_prefix(2);
    uint32_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, 16);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
}

// Reads a decimal number at the front of text and drops it and one '.'.
std::optional<uint32_t> takeNumber(std::string_view& text) {
    uint32_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, 10);
    // A number too large for 32 bits also fails. When no number is left, as for the minor in "6",
    // the caller uses 0.
    if (ec != std::errc()) return std::nullopt;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    if (!text.empty() && text.front() == '.') text.remove_prefix(1);
    return v;
}

}  // namespace

std::optional<uint32_t> versionFromKernelRelease(std::string_view release) {
    auto major = takeNumber(release);
    if (!major || *major > 9999) return std::nullopt;
    uint32_t minor = takeNumber(release).value_or(0);
    uint32_t bugfix = takeNumber(release).value_or(0);
    // The major number keeps its decimal digits as hexadecimal digits.
    uint32_t hexMajor = 0;
    uint32_t shift = 0;
    // Each decimal digit becomes one hex digit: major 10 gives 0x10, so "10.2.8" becomes (0x10 <<
    // 8) | (2 << 4) | 8 = 0x1028. The shift == 0 test makes the loop run once for major 0.
    for (uint32_t m = *major; shift == 0 || m > 0; m /= 10, shift += 4) hexMajor |= (m % 10) << shift;
    return (hexMajor << 8) | (std::min(minor, 9u) << 4) | std::min(bugfix, 9u);
}

std::optional<uint32_t> runningSystemVersion() {
    bool present = false;
    auto forced = overrideVersion(present);
    // A set override wins even when it is invalid: nullopt is returned without reading the kernel.
    if (present) return forced;
    utsname u{};
    if (uname(&u) != 0) return std::nullopt;
    return versionFromKernelRelease(u.release);
}

uint32_t behaviourSystemVersion() {
    bool present = false;
    auto forced = overrideVersion(present);
    // Unlike runningSystemVersion, an invalid override falls back to the default here.
    return forced.value_or(kDefaultBehaviourVersion);
}

}  // namespace brs
