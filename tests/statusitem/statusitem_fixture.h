// The status item in the test process against the whole daemon side in a
// temporary root: the private system bus, the driver, the daemon, the
// stand-in logind with the user's session, and the status item's bundle
// images staged where it looks for them.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <QtCore/QCoreApplication>
#include <QtWidgets/QApplication>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "brsdaemonprotocol_adaptor.h"
#include "brsdbustypes.h"
#include "brsstatusitem.h"
#include "daemon_system.h"
#include "fake_system_services.h"
#include "hvservicelink.h"
#include "offscreen_app.h"
#include "paths.h"

namespace brs::test {

inline QApplication& statusItemApp() {
    QApplication& app = offscreenApp("statusitem_tests");
    brsRegisterDBusTypes();
    return app;
}

class StatusItemSystem {
public:
    StatusItemSystem() : services_(system_.busAddress()) {
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        unsetenv("XDG_RUNTIME_DIR");
        system_.root().writeFile("/etc/passwd", "tester:x:" + std::to_string(getuid()) + ":" +
                                                    std::to_string(getgid()) +
                                                    ":Tester:/Users/tester:/bin/sh\n");
        system_.root().writeFile("/etc/group", "wheel:x:0:\nstaff:x:20:tester\n");
        std::filesystem::create_directories(system_.root().real("/Users/tester"));
        std::filesystem::create_directories(system_.root().real(paths::kPrefsDir));
        services_.addSession("1", getuid(), "tester");
        setenv("XDG_SESSION_ID", "1", 1);
        namespace fs = std::filesystem;
        const std::string resources = bundlePath().toStdString() + "/Contents/Resources";
        fs::create_directories(resources);
        for (const auto& entry : fs::directory_iterator(BRS_STATUSITEM_RESOURCES_DIR)) {
            fs::copy_file(entry.path(), resources + "/" + entry.path().filename().string(),
                          fs::copy_options::overwrite_existing);
        }
    }
    ~StatusItemSystem() {
        if (supervisor_ > 0) stopDaemon();
    }

    DaemonSystem& system() { return system_; }
    FakeSystemServices& services() { return services_; }
    QString bundlePath() const {
        return QString::fromStdString(system_.root().real(paths::kStatusItemBundle));
    }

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

    // The configuration window's connection to the daemon.
    std::shared_ptr<HVServiceLink> paneLink() {
        return HVServiceLink::lookup(
            HVRegistry::atAddress(QString::fromStdString(system_.busAddress())),
            QStringLiteral("BRSDaemonServerForPrefs"), BRSDaemonProtocolAdaptor::staticMetaObject,
            HVDaemonAuthorizer(system_.key()));
    }
    void makeStatusUser(bool on) {
        auto pane = paneLink();
        pane->call(QStringLiteral("setStatusMode_forUser"), uchar(on ? 1 : 0),
                   QStringLiteral("tester"));
        pane->call<int>(QStringLiteral("getFirewallActivePolicy"));  // after the one-way call
    }
    bool callbackNameOnBus() {
        for (const auto& name : system_.busNames()) {
            if (name == "com.halvorn.BRSStatusItemServerForDaemonPrefs") return true;
        }
        return false;
    }

private:
    struct AppFirst {
        AppFirst() { statusItemApp(); }
    } appFirst_;
    DaemonSystem system_;
    FakeSystemServices services_;
    pid_t supervisor_ = -1;
};

}  // namespace brs::test
