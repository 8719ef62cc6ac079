// The system version in the hexadecimal form the system compares
// (0x1028 is 10.2.8): the running kernel's release mapped to major, minor
// and bug-fix digits, overridable by BRS_SYSTEM_VERSION (hexadecimal).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace brs {

inline constexpr const char* kSystemVersionVariable = "BRS_SYSTEM_VERSION";
// "10.3 or later" is any version above this one.
inline constexpr uint32_t kLastJaguarVersion = 0x102F;
// What the behaviour switches see when nothing overrides it: later than 10.2.
inline constexpr uint32_t kDefaultBehaviourVersion = 0x1039;

// "6.1.0-18-amd64" -> 0x610: the major number in decimal digits, then the
// minor and bug-fix numbers as one digit each (capped at 9). nullopt when the
// release does not start with a number.
std::optional<uint32_t> versionFromKernelRelease(std::string_view release);

// BRS_SYSTEM_VERSION when set (nullopt when it is not hexadecimal), else the
// running kernel's release mapped as above.
std::optional<uint32_t> runningSystemVersion();

// The version the behaviour switches compare against: BRS_SYSTEM_VERSION
// when set and valid, else kDefaultBehaviourVersion.
uint32_t behaviourSystemVersion();
inline bool isPantherOrLater() { return behaviourSystemVersion() > kLastJaguarVersion; }

}  // namespace brs
