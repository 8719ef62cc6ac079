// Keys of the alert application's per-user defaults that other programs
// edit: the daemon empties the ignore list on the pane's request.
#pragma once

namespace brs::alerterdefaults {

// The ignored flood and scan sources.
inline constexpr const char* kIgnoreList = "ignoreList";

}  // namespace brs::alerterdefaults
