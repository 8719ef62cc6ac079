// The alert application's controller: the shared state of all alert
// windows and the program's start-up. It registers the three call-back
// services (flood, settings, daemon, one after the other) where the daemon
// finds them, keeps the client connection to the daemon (reconnected every
// 5 seconds with the key read anew), checks that its user is still an alert
// user, follows the user's session (services dropped while it is away),
// and ends the program in order: the daemon is told, the ignore list
// saved. Lives on the main thread; the services and the worker reach it
// only through the queues and queued calls.
#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <array>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "alertersettings.h"
#include "alertqueues.h"
#include "alertworker.h"
#include "calendarcontroller.h"
#include "devices/devicelist.h"
#include "hvdaemonconnection.h"
#include "hvservice.h"
#include "ignorelist.h"
#include "recentevents.h"

class QDialog;
class QTimer;
class HVLoginSession;

namespace brs {
class HostNameLookup;
}

namespace brs::alerter {

class BRSAlerterService;
class BRSAskWindow;
class BRSNoticeWindow;
class BRSRuleExpiredWindow;
class BRSAppWindow;
class BRSFloodWindow;
using brs::HostNameLookup;

// The services in the order they are registered.
inline constexpr std::array<const char*, 3> kAlerterServiceNames = {
    "BRSAlerterFloodServer", "BRSAlerterServerForDaemonPrefs", "BRSAlerterServerForDaemon"};

class Controller : public QObject, public CalendarControllerProtocol {
    Q_OBJECT
public:
    explicit Controller(QObject* parent = nullptr);
    ~Controller() override;

    // Creates the windows; the expiry picker's awake handler then calls
    // restorePreferences and awakeFromNibFromAPI, the program's start.
    void launch();
    // The windows alone, without starting (previews, tests).
    void createWindows();
    void restorePreferences() override;
    void awakeFromNibFromAPI() override;

    // The orderly end (signals, user checks, an unreachable daemon): tells
    // the daemon, saves the ignore list (once it was read at start-up),
    // empties the queues, ends the alert
    // on screen without acting on it and quits the event loop.
    void terminate();
    bool terminating() const { return terminating_; }
    // After the event loop ended: stops the worker.
    void shutdown();

    // Fast user switching: away drops the three services and holds the
    // worker; back registers them again, checks the user and reconnects.
    void userSwitchedFreeze();
    void userSwitchedUnFreeze();

    // Settings notices, on the main thread.
    void updateUsersMain();
    void updateAutoRespond();
    void checkCurrentUser(const std::vector<std::string>& users);

    // Shared state of the alert windows (main thread).
    int runModalAlert(QDialog& window);
    // A button's stop: with exactly Shift, Control and Alt held, first
    // empties every queue.
    void stopWithFlushCheck(QDialog& window, int code);
    bool isRunningAlert() const { return isRunningAlert_; }
    int respondAction() const { return autoRespond_.action; }
    const AutoRespondSettings& autoRespond() const { return autoRespond_; }
    bool keepFront() const { return keepFront_; }
    std::string deviceDescription(const brisel_message_entry& entry) const;
    HostNameLookup& hostLookup() { return *hostLookup_; }
    const QImage& allowImage() const { return allowImage_; }
    const QImage& denyImage() const { return denyImage_; }
    const QImage& floodOffImage() const { return floodOffImage_; }
    const QImage& floodOnImage() const { return floodOnImage_; }

    // The daemon: the connect procedure once when there is no connection;
    // true when connected.
    bool ensureDaemonConnection();
    bool daemonConnected() const { return daemon_->isConnected(); }
    // Sends a rule record with add 1, refreshPrefs 1; the daemon's result,
    // nullopt when the call failed.
    std::optional<uint8_t> sendRuleToDaemon(const char* member, const QByteArray& record);
    // An alert's answer: the rule is sent now when the daemon is reachable,
    // else kept (while the session is away or the daemon gone) and sent at
    // the next connection, in the order answered. failure is logged when
    // the daemon does not take it.
    void deliverRule(const char* member, const QByteArray& record, const char* failure);
    std::size_t undeliveredRules() const { return pendingRules_.size(); }

    AlertQueues& queues() { return queues_; }
    IgnoreList& ignoreList() { return ignoreList_; }
    const std::string& currentUserName() const { return currentUserName_; }
    std::string ignoreListPath() const;
    std::string settingsPath() const;

    BRSAskWindow& askWindow() { return *askWindow_; }
    BRSNoticeWindow& noticeWindow() { return *noticeWindow_; }
    BRSRuleExpiredWindow& ruleExpiredWindow() { return *ruleExpiredWindow_; }
    BRSAppWindow& appWindow() { return *appWindow_; }
    BRSFloodWindow& floodWindow() { return *floodWindow_; }

    // The worker's waiting calls, run on the main thread.
    void runGeneralAlert(const brisel_message_entry& entry);
    void runAppAlert(const brisel_message_entry& entry);
    void runFloodAlert(const brisel_message_entry& entry);
    void runScanAlert(const brisel_message_entry& entry);

signals:
    void started();

private:
    struct PendingRule {
        const char* member;
        QByteArray record;
        const char* failure;
    };
    void sendPendingRules();
    bool registerServices();
    void unregisterServices();
    void keyRenewed(quint32 oldKey, quint32 newKey);
    void present(AlertKind kind, const brisel_message_entry& entry);
    void keepInFront();
    void loadImages();

    std::unique_ptr<HVDaemonConnection> daemon_;
    std::unique_ptr<HVLoginSession> session_;
    std::unique_ptr<BRSAlerterService> service_;
    std::array<std::unique_ptr<HVService>, 3> services_;
    QString servicesRegistry_;
    RecentEventFilter filter_;
    AlertQueues queues_;
    FreezeGate freezeGate_;
    std::unique_ptr<AlertWorker> worker_;
    IgnoreList ignoreList_;
    DeviceList devices_;
    std::unique_ptr<HostNameLookup> hostLookup_;
    std::unique_ptr<BRSAskWindow> askWindow_;
    std::unique_ptr<BRSNoticeWindow> noticeWindow_;
    std::unique_ptr<BRSRuleExpiredWindow> ruleExpiredWindow_;
    std::unique_ptr<BRSAppWindow> appWindow_;
    std::unique_ptr<BRSFloodWindow> floodWindow_;
    QImage allowImage_, denyImage_, floodOffImage_, floodOnImage_;
    QPointer<QDialog> runningWindow_;
    std::vector<std::string> authorizedUsers_;
    std::deque<PendingRule> pendingRules_;
    std::string currentUserName_;
    AutoRespondSettings autoRespond_{false, 5, 0};
    bool keepFront_ = true;
    bool isRunningAlert_ = false;
    bool started_ = false;
    bool frozen_ = false;
    bool terminating_ = false;
    bool ignoreListRead_ = false;  // only a list that was read is saved
};

}  // namespace brs::alerter
