// A user's session against the whole daemon side in a temporary root: the
// private system bus, the driver, the daemon (started on demand), the
// stand-ins for logind and polkit with the user's session "1", and the
// user's account "tester" in the root. The fixtures of the programs that run
// in a user's session (the pane, the status item) build on it.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <QtCore/QString>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "brsdaemonprotocol_adaptor.h"
#include "daemon_system.h"
#include "fake_system_services.h"
#include "hvservicelink.h"

namespace brs::test {

class UserSessionSystem {
public:
    // makeApp makes the program's QApplication before anything of Qt is
    // made; groups is the root's group file.
    UserSessionSystem(const std::function<void()>& makeApp, const std::string& groups)
        : appFirst_(makeApp), services_(system_.busAddress()) {
        // The call-back names go only to the daemon's bus.
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        unsetenv("XDG_RUNTIME_DIR");
        system_.root().writeFile("/etc/passwd", userName_ + ":x:" + std::to_string(getuid()) + ":" +
                                                    std::to_string(getgid()) +
                                                    ":Tester:/Users/tester:/bin/sh\n");
        system_.root().writeFile("/etc/group", groups);
        std::filesystem::create_directories(system_.root().real("/Users/tester"));
        services_.addSession("1", getuid(), userName_);
        setenv("XDG_SESSION_ID", "1", 1);
    }
    ~UserSessionSystem() {
        if (supervisor_ > 0) stopDaemon();
    }
    UserSessionSystem(const UserSessionSystem&) = delete;
    UserSessionSystem& operator=(const UserSessionSystem&) = delete;

    DaemonSystem& system() { return system_; }
    FakeSystemServices& services() { return services_; }
    const std::string& userName() const { return userName_; }

    // The daemon's supervisor, once its worker serves; throws when it does
    // not serve in time.
    void startDaemon() {
        supervisor_ = system_.startSupervisor();
        if (system_.waitForServingWorker(supervisor_, std::chrono::seconds(20)) <= 0) {
            throw std::runtime_error("the daemon did not start");
        }
    }
    void stopDaemon() {
        kill(supervisor_, SIGINT);
        system_.waitForExit(supervisor_, std::chrono::seconds(20));
        supervisor_ = -1;
    }

    // The configuration window's connection to the daemon, as another
    // client of the daemon would open it.
    std::shared_ptr<HVServiceLink> daemonLink() {
        return HVServiceLink::lookup(
            HVRegistry::atAddress(QString::fromStdString(system_.busAddress())),
            QStringLiteral("BRSDaemonServerForPrefs"), BRSDaemonProtocolAdaptor::staticMetaObject,
            HVDaemonAuthorizer(system_.key()));
    }

    // Copies a bundle's built resources into its Contents/Resources in the
    // root, where the program looks for them; the folder's real path.
    std::string stageResources(const std::string& builtResources, std::string_view bundle) {
        namespace fs = std::filesystem;
        const std::string resources = system_.root().real(std::string(bundle) + "/Contents/Resources");
        fs::create_directories(resources);
        for (const auto& entry : fs::directory_iterator(builtResources)) {
            fs::copy_file(entry.path(), resources + "/" + entry.path().filename().string(),
                          fs::copy_options::overwrite_existing);
        }
        return resources;
    }

private:
    struct AppFirst {
        explicit AppFirst(const std::function<void()>& make) { make(); }
    } appFirst_;
    DaemonSystem system_;
    FakeSystemServices services_;
    std::string userName_ = "tester";
    pid_t supervisor_ = -1;
};

}  // namespace brs::test
