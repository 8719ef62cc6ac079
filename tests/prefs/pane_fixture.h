// The pane against the whole daemon side in a temporary root: the private
// system bus, the driver, the daemon, stand-ins for logind and polkit, the
// pane bundle's resources and add-on staged where the pane looks for them,
// and the pane itself (window and controller) in this process on Qt's
// offscreen platform. Alerts are answered as a person would, by clicking.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "brsdaemonprotocol_adaptor.h"
#include "brspanepreferences.h"
#include "brsprefscontroller.h"
#include "brsprefspref.h"
#include "daemon_system.h"
#include "fake_system_services.h"
#include "hvalertpanel.h"
#include "hvauthorizationview.h"
#include "hvservicelink.h"
#include "offscreen_app.h"
#include "user_session_system.h"
#include "paths.h"

namespace brs::test {

inline QApplication& paneApp() { return offscreenApp("prefs_tests"); }

struct SeenAlert {
    QString title;
    QString message;
};

// Answers every alert panel that opens: notes its texts and clicks its
// default button (or the alternate one when answerDefault is false).
class AlertAnswerer : public QObject {
public:
    AlertAnswerer() {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] { answer(); });
        timer_.start();
    }
    bool answerDefault = true;
    std::vector<SeenAlert> seen;

    int countTitled(const QString& title) const {
        int n = 0;
        for (const auto& alert : seen) n += alert.title == title ? 1 : 0;
        return n;
    }

private:
    void answer() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || box->objectName() != QLatin1String(kHVAlertPanelName)) return;
        seen.push_back({box->text(), box->informativeText()});
        const char* name =
            answerDefault || box->findChild<QPushButton*>(kHVAlertAlternateButtonName) == nullptr
                ? kHVAlertDefaultButtonName
                : kHVAlertAlternateButtonName;
        QTest::mouseClick(box->findChild<QPushButton*>(name), Qt::LeftButton);
    }
    QTimer timer_;
};

class PaneSystem : public UserSessionSystem {
public:
    PaneSystem()
        : UserSessionSystem([] { paneApp(); },
                            "wheel:x:0:\nstaff:x:20:tester\nadmin:x:80:tester\n") {
        system().root().makeParents(paths::kNetworkPreferences);
        system().root().writeFile(
            paths::kNetworkPreferences,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
            "<key>Sets</key><dict><key>H</key><dict><key>UserDefinedName</key>"
            "<string>Home</string></dict></dict><key>CurrentSet</key><string>/Sets/H</string>"
            "</dict></plist>\n");
        const std::string resources = stageResources(BRS_PREFS_RESOURCES_DIR, paths::kPrefPane);
        std::filesystem::copy_file(BRS_PANTHER_ADDITIONS_PATH,
                                   resources + "/" + std::string(kBRSPantherAdditionsFile),
                                   std::filesystem::copy_options::overwrite_existing);
        // The user has opened the pane before: no first-run question unless
        // a test forgets it.
        BRSPanePreferences done;
        done.firstRun = true;
        writePanePreferences(panePreferencesPath(), done);
    }
    void forgetFirstRun() { std::filesystem::remove(panePreferencesPath()); }
    ~PaneSystem() {
        pane_.reset();
        window_.reset();
    }

    BRSPrefsController& pane() { return *pane_; }
    BRSPrefsPref& window() { return *window_; }
    AlertAnswerer& alerts() { return alerts_; }

    // Starts the daemon, opens the pane and unlocks it (polkit says yes);
    // false when the lock did not open.
    bool openUnlocked() {
        startDaemon();
        openPane();
        return unlocks();
    }
    // Creation and start, as the program does them.
    void openPane(BRSPrefsOptions options = {}) {
        createPane(options);
        pane_->restorePreferences();
        pane_->awakeFromNibFromAPI();
        window_->show();
    }
    // Creation only, without the start.
    void createPane(BRSPrefsOptions options = {}) {
        window_ = std::make_unique<BRSPrefsPref>();
        window_->resize(700, 600);
        pane_ = std::make_unique<BRSPrefsController>(*window_, options);
    }
    // Opens the lock as a person would, with polkit saying yes: whether it
    // opened, or (unlockPane) an exception when it stays closed.
    bool unlocks() {
        services().setPolkitAnswer(getuid(), PolkitAnswer::Yes);
        QTest::mouseClick(window_->findChild<QToolButton*>("pantherAuthViewButton"),
                          Qt::LeftButton);
        return serveUntil([&] { return pane_->isAuthorized(); });
    }
    void unlockPane() {
        if (!unlocks()) throw std::runtime_error("the lock did not open");
    }
    void closePane() {
        pane_.reset();
        window_.reset();
    }

    bool daemonRemembersUser() {
        auto link = daemonLink();
        return link && link->call<uchar>(QStringLiteral("isAuthorizedUser"),
                                         QString::fromStdString(userName())) != 0;
    }
    std::vector<std::string> paneNames() {
        std::vector<std::string> found;
        for (const auto& name : system().busNames()) {
            if (name.rfind("com.halvorn.BRSPrefsServerForDaemon", 0) == 0) found.push_back(name);
        }
        return found;
    }

private:
    AlertAnswerer alerts_;
    std::unique_ptr<BRSPrefsPref> window_;
    std::unique_ptr<BRSPrefsController> pane_;
};

}  // namespace brs::test
