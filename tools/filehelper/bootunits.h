// The Linux boot hook: the driver's and the daemon's systemd units, enabled
// and disabled with systemctl (with --root under a root other than "/", so
// a staged root is edited offline).
#pragma once

#include <string>
#include <vector>

namespace brs::filehelper {

inline constexpr const char* kBootUnits[] = {"BRSDriver.service", "BRSDaemon.service"};

// True when systemctl did it (status 0); failures are logged.
bool setBootUnitsEnabled(bool enabled);

// Runs program (looked up in PATH) with args and waits; its exit status,
// -1 when it could not be started or did not exit normally.
int runAndWait(const char* program, const std::vector<std::string>& args);

}  // namespace brs::filehelper
