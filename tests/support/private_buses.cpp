/*
 * Starts the two dbus-daemon processes of PrivateBuses and points this process's bus variables at
 * them while the object lives. Each daemon listens on a socket inside the test root and prints its
 * address, which startBus reads back from the daemon's output. The constructor then saves any
 * previous values, and the destructor puts them back before the daemons end.
 */
#include "private_buses.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace brs::test {
namespace {

constexpr const char* kSystemVariable = "DBUS_SYSTEM_BUS_ADDRESS";
constexpr const char* kSessionVariable = "DBUS_SESSION_BUS_ADDRESS";

// Starts dbus-daemon on a socket at socketPath and waits for the address it
// prints once it listens.
std::unique_ptr<ChildProcess> startBus(const std::string& config, const std::string& socketPath,
                                       std::string& address) {
    // A fresh root has no folder for the socket yet, so it is created first.
    std::filesystem::create_directories(std::filesystem::path(socketPath).parent_path());
    auto bus = std::make_unique<ChildProcess>(
        "/usr/bin/dbus-daemon",
        std::vector<std::string>{"--config-file=" + config, "--nofork", "--print-address",
                                 "--address=unix:path=" + socketPath});
    // Also ends the wait when the daemon has exited, so a failure shows at once instead of after
    // the whole timeout. The address is only taken once its line has ended, from "unix:" up to the
    // newline.
    const bool up = waitFor([&] {
        if (!bus->running()) return true;  // failed: its output says why
        const std::string out = bus->output();
        const auto start = out.find("unix:");
        const auto end = out.find('\n', start);
        if (start == std::string::npos || end == std::string::npos) return false;
        address = out.substr(start, end - start);
        return true;
    });
    // A daemon that exited makes the wait succeed with no address; the empty address turns that
    // into a throw.
    if (!up || address.empty()) {
        throw std::runtime_error("dbus-daemon with " + config + " did not start: " + bus->output());
    }
    return bus;
}

}  // namespace

std::string dbusConfigDir() {
    const char* source = std::getenv("BRS_SOURCE_DIR");
    // Without BRS_SOURCE_DIR, the source folder compiled into the tests is used.
    return std::string(source ? source : BRS_DEFAULT_SOURCE_DIR) + "/packaging/dbus";
}

PrivateBuses::PrivateBuses(const TempRoot& root, const std::string& systemConfig)
    : rootPath_(root.path()) {
    systemBus_ = startBus(systemConfig.empty() ? dbusConfigDir() + "/private-system-bus.conf"
                                               : systemConfig,
                          root.real("/var/run/dbus/system_bus_socket"), systemAddress_);
    sessionBus_ = startBus(dbusConfigDir() + "/private-session-bus.conf",
                           root.real("/tmp/session_bus_socket"), sessionAddress_);
    // Only variables that were set are saved; the destructor unsets the others.
    for (const char* variable : {kSystemVariable, kSessionVariable}) {
        const char* value = std::getenv(variable);
        if (value) savedEnvironment_[variable] = value;
    }
    setenv(kSystemVariable, systemAddress_.c_str(), 1);
    setenv(kSessionVariable, sessionAddress_.c_str(), 1);
}

// The variables are restored first, then the session daemon ends, then the system daemon.
PrivateBuses::~PrivateBuses() {
    for (const char* variable : {kSystemVariable, kSessionVariable}) {
        auto saved = savedEnvironment_.find(variable);
        if (saved == savedEnvironment_.end()) {
            unsetenv(variable);
        } else {
            setenv(variable, saved->second.c_str(), 1);
        }
    }
    // ChildProcess ends each daemon by its pid.
    sessionBus_.reset();
    systemBus_.reset();
}

// BRS_ROOT hands the test root to programs the test starts.
std::map<std::string, std::string> PrivateBuses::environment() const {
    return {{kSystemVariable, systemAddress_},
            {kSessionVariable, sessionAddress_},
            {"BRS_ROOT", rootPath_}};
}

}  // namespace brs::test
