// The daemon's locale dictionary: the user defaults it formats dates with
// (the log flusher's archive names and lines), built once when the service
// object starts. A 12-hour time format without an AM/PM mark gets " %p"
// appended, so archived times are never ambiguous.
#pragma once

#include <string>
#include <string_view>

#include "platform/userlocale.h"

namespace brs::daemon {

// The time format as the daemon uses it.
std::string daemonTimeFormat(std::string_view timeFormat);

// Builds the process-wide dictionary from the user's locale defaults.
void buildLocaleDictionary();

// The dictionary; the system's defaults until buildLocaleDictionary ran.
const UserLocaleDefaults& localeDictionary();

}  // namespace brs::daemon
