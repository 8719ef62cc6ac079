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
#include "user_session_system.h"
#include "paths.h"

namespace brs::test {

inline QApplication& statusItemApp() {
    QApplication& app = offscreenApp("statusitem_tests");
    brsRegisterDBusTypes();
    return app;
}

class StatusItemSystem : public UserSessionSystem {
public:
    StatusItemSystem()
        : UserSessionSystem([] { statusItemApp(); }, "wheel:x:0:\nstaff:x:20:tester\n") {
        std::filesystem::create_directories(system().root().real(paths::kPrefsDir));
        stageResources(BRS_STATUSITEM_RESOURCES_DIR, paths::kStatusItemBundle);
    }

    QString bundlePath() {
        return QString::fromStdString(system().root().real(paths::kStatusItemBundle));
    }

    void makeStatusUser(bool on) {
        auto pane = daemonLink();
        pane->call(QStringLiteral("setStatusMode_forUser"), uchar(on ? 1 : 0),
                   QStringLiteral("tester"));
        pane->call<int>(QStringLiteral("getFirewallActivePolicy"));  // after the one-way call
    }
    bool callbackNameOnBus() {
        for (const auto& name : system().busNames()) {
            if (name == "com.halvorn.BRSStatusItemServerForDaemonPrefs") return true;
        }
        return false;
    }
};

}  // namespace brs::test
