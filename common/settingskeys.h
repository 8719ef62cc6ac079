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

}  // namespace brs::settings
