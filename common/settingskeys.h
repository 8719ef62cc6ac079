// Keys and defaults of the daemon's settings file. The daemon writes it;
// the alert application and the maintenance tool read it.
#pragma once

#include <cstdint>

namespace brs::settings {

inline constexpr const char* kFloodDetection = "floodDetection";
inline constexpr const char* kScanThreshold = "scanThreshold";
inline constexpr const char* kLastLocation = "lastLocation";
inline constexpr const char* kLogFlushMode = "logFlushMode";
inline constexpr const char* kLogExportOnFlush = "logExportOnFlush";
inline constexpr const char* kLogFlushDate = "logFlushDate";
inline constexpr const char* kAlertUsers = "alertUsers";
inline constexpr const char* kAuthUsers = "authUsers";
inline constexpr const char* kStatusUsers = "statusUsers";
inline constexpr const char* kKeepFrontDict = "keepFrontDict";
inline constexpr const char* kAutoRespondStatus = "autoRespondStatus";
inline constexpr const char* kAutoRespondTime = "autoRespondTime";
inline constexpr const char* kAutoRespondAction = "autoRespondAction";

inline constexpr uint16_t kDefaultScanThreshold = 30;

// The longest auto-respond wait: its milliseconds still fit a timer's
// 32-bit interval. Longer or negative times are taken as the nearest bound.
inline constexpr int64_t kMaxAutoRespondSeconds = 2147483;
constexpr int32_t boundedAutoRespondSeconds(int64_t seconds) {
    return static_cast<int32_t>(seconds < 0                        ? 0
                                : seconds > kMaxAutoRespondSeconds ? kMaxAutoRespondSeconds
                                                                   : seconds);
}

}  // namespace brs::settings
