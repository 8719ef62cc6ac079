// A private system bus and a private session bus for one test, each a
// dbus-daemon with the configuration in packaging/dbus, listening under the
// test's root prefix. While the object lives, this process's
// DBUS_SYSTEM_BUS_ADDRESS and DBUS_SESSION_BUS_ADDRESS name them; both
// daemons are ended by their pids when it goes.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "child_process.h"
#include "temp_root.h"

namespace brs::test {

class PrivateBuses {
public:
    // Throws std::runtime_error when a bus does not come up within 10 s.
    // systemConfig replaces packaging/dbus/private-system-bus.conf.
    explicit PrivateBuses(const TempRoot& root, const std::string& systemConfig = {});
    ~PrivateBuses();
    PrivateBuses(const PrivateBuses&) = delete;
    PrivateBuses& operator=(const PrivateBuses&) = delete;

    const std::string& systemAddress() const { return systemAddress_; }
    const std::string& sessionAddress() const { return sessionAddress_; }
    // The environment a program started by the test needs to use these
    // buses and the test's root.
    std::map<std::string, std::string> environment() const;

    ChildProcess& systemBus() { return *systemBus_; }
    ChildProcess& sessionBus() { return *sessionBus_; }

private:
    std::string rootPath_;
    std::unique_ptr<ChildProcess> systemBus_;
    std::unique_ptr<ChildProcess> sessionBus_;
    std::string systemAddress_;
    std::string sessionAddress_;
    std::map<std::string, std::string> savedEnvironment_;
};

// packaging/dbus in the source tree (BRS_SOURCE_DIR when CTest sets it).
std::string dbusConfigDir();

}  // namespace brs::test
