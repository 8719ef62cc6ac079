// The pane's controller: its shared state, its start, the connection to
// the daemon, the lock, the firewall pop-up, the pane's preferences, first
// run and the about buttons. Panels (one tab each, see brsprefspanel.h)
// work on this state and connect to its signals; the main-thread messages
// the call-back services forward (refreshTCPTable, updateLocation, ...)
// arrive here as slots and are passed on as signals.
#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>
#include <QtGui/QPixmap>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "brspanepreferences.h"
#include "brsprefsresources.h"
#include "records/records.h"
#include "devices/devicelist.h"
#include "hvauthorizationview.h"
#include "hvdaemonclient.h"
#include "hvservice.h"
#include "users/user_utils.h"

class QAction;
class QComboBox;
class QLabel;
class QUndoGroup;
class QUndoStack;
class QWidget;
class BRSPrefsPref;
class BRSPrefsListeners;
class BRSPrefsPanel;
class HVAuthorization;
class HVLoginSession;
enum class HVAuthorizationResult;

// What the program (or a test) sets before the controller is made.
struct BRSPrefsOptions {
    // How often each call-back name is requested before it gives up.
    HVRetryPolicy registration = HVRetryPolicy::standard();
    // From the first opening of the lock to the first-run question.
    std::chrono::milliseconds firstRunDelay{3000};
    // The update check: the update description, the download page (both
    // fixed at build time; empty hides the update controls) and how long a
    // check waits for the server.
    QString updateAddress = brsUpdateAddress();
    QString downloadAddress = brsDownloadAddress();
    std::chrono::milliseconds updateTimeout{30000};
};

class BRSPrefsController : public QObject, public HVAuthorizationViewDelegate {
    Q_OBJECT
public:
    // Creation: builds the shared state and registers the call-back
    // services; returns once all three are registered or have given up.
    explicit BRSPrefsController(BRSPrefsPref& window, BRSPrefsOptions options = {});
    ~BRSPrefsController() override;

    // The start contract: restorePreferences, then awakeFromNibFromAPI.
    void restorePreferences();
    void savePreferences();
    void awakeFromNibFromAPI();

    // ---- Shared state for the panels ----
    BRSPrefsPref& window() const { return window_; }
    // The daemon's "BRSDaemonServerForPrefs"; every call runs under the
    // daemon-failure guard (the "Error" alert, then no connection).
    HVDaemonClient& prefsToDaemonConnection() { return *prefsToDaemonConnection_; }
    const HVDaemonAuthorizer& authorizer() const { return authorizer_; }
    bool isAuthorized() const { return isAuthorized_; }
    // The daemon was missing at start: nothing else runs.
    bool isInert() const { return inert_; }
    bool usesAuthorizationView() const { return !pantherAuthView_.isNull(); }
    HVAuthorizationView* authorizationView() const;
    QWidget* mainwin() const { return mainwin_; }
    const QString& resourcePath() const { return resourcePath_; }
    const QString& alerterPath() const { return alerterPath_; }
    const std::string& userName() const { return userName_; }
    const brs::DeviceList& devices() const { return devices_; }
    const QStringList& tcpActions() const { return tcpActions_; }
    const QStringList& otherActions() const { return otherActions_; }
    const brs::users::AccountNameList& systemUsers() const { return systemUsers_; }
    const brs::users::AccountTable& userNamesAndIDs() const { return userNamesAndIDs_; }
    const QVariantMap& portInfoDict() const { return portInfoDict_; }
    const QVariantMap& icmpTypes() const { return icmpTypes_; }
    const BRSTimeFormats& timeFormats() const { return timeFormats_; }
    bool firstRun() const { return preferences_.firstRun; }
    std::optional<int64_t> updateCheckDate() const { return preferences_.lastUpdateDateNew; }
    void setUpdateCheckDate(int64_t seconds) { preferences_.lastUpdateDateNew = seconds; }
    // Shows the last update check's time (or that none has run) in the
    // about panel.
    void showUpdateCheckDate();
    bool appTableNeedsRefresh() const { return appTableNeedsRefresh_; }
    void setAppTableNeedsRefresh(bool on) { appTableNeedsRefresh_ = on; }
    // The undo manager of advancedViewMainTabView (rules, policies and
    // application rules) and that of the alert-users table. Both are emptied
    // when the lock closes; the first also when the location changes. The
    // window's Undo and Redo (Ctrl+Z, Ctrl+Shift+Z) act on the alert-users
    // stack while its tab is shown, else on the main one.
    QUndoStack& mainTabUndoStack() const { return *mainTabUndoStack_; }
    QUndoStack& alertsUsersUndoStack() const { return *alertsUsersUndoStack_; }
    // Images of the bundle's resources.
    QPixmap allowImage, allowStateImage, denyImage, askImage, inImage, outImage, alertImage,
        logImage, cautionImage, infoImage, criticalImage, closeImage, lockImage, unlockImage;

    // Process-wide: set while the login session is switched away; worker
    // threads (the log reader) stop reading while it is set.
    static bool freezeThreads() { return freezeThreads_.load(); }

    // The panels' context menus: Edit and Delete of the rule tables only
    // when the selected rule table has rows; the application outline's
    // Remove and Edit follow their buttons; every other item is enabled.
    bool validateMenuItem(const QAction* item) const;

    // HVAuthorizationViewDelegate (the add-on's lock control).
    void authorizationViewDidAuthorize(HVAuthorizationView* view) override;
    void authorizationViewDidDeauthorize(HVAuthorizationView* view) override;
    void authorizationViewRequestsAuthorization(HVAuthorizationView* view, const QString& right,
                                                std::function<void(bool)> answer) override;

public slots:
    // ---- Main-thread messages (the call-back services and worker threads) ----
    // Waiting: the sender blocks until these return.
    void updateFirewallStatus();
    void refreshAppTable();
    void refreshAppTableFromDaemon();
    void updateLocation();
    void updatePolicies();
    void refreshICMPTable();
    void refreshUDPTable();
    void refreshTCPTable();
    // One-way.
    void updateStatusItemStateMain();
    void setLogReadStatus(uchar status);
    void throwLogError();
    void flushLogFileAction();
    void updateAvailable(uchar available);
    void enabledFirewallLogButtons();
    void enabledAppLogButtons();
    void updateLogsAndEnabledButtons(uchar flag);

    // ---- Actions ----
    void mainViewAuthButtonAction();
    void mainViewStatusButtonAction(int index);
    void aboutUninstallAction();
    void advancedAboutAboutAction();
    void aboutSendFeedbackAction();
    void doFirstRun();
    // The login session became active or inactive: unfreeze or freeze, one
    // switch after the other.
    void sessionActiveChanged(bool active);
    // Registers the call-back names; a failure is logged.
    void registerListeners();
    void userSwitchedFreeze();
    void userSwitchedUnFreeze();

signals:
    // One signal per main-thread message; the panels that own the tables
    // and fields connect to them.
    void firewallStatusChanged(int activePolicy);
    void refreshAppTableRequested();
    void locationChanged(const QString& location);
    void updatePoliciesRequested();
    void refreshICMPTableRequested();
    void refreshUDPTableRequested();
    void refreshTCPTableRequested();
    void updateStatusItemStateRequested();
    void logReadStatusChanged(uchar status);
    void logErrorRequested();
    void flushLogFileRequested();
    void updateAvailableReceived(uchar available);
    void firewallLogButtonsRequested();
    void appLogButtonsRequested();
    void logsAndButtonsUpdateRequested(uchar flag);
    // Start and lock.
    void updateAlertsInfoRequested();
    void createServiceMenusRequested();
    void authorizationChanged(bool authorized);
    void updateCheckRequested();
    void setupAssistantRequested();
    // The uninstaller started: the host program ends.
    void hostTerminationRequested();
    // The session returned: the log tables start afresh.
    void logsReopenRequested();
    // Requests between panels (the log details open the editors): the rules
    // panel opens its sheet for a new rule filled from `prefill`; the
    // application panel opens its add sheet filled from `prefill`.
    void ruleSheetRequested(const brs::rule_entry& prefill);
    void appRuleSheetRequested(const brs::app_rule_entry& prefill);

private:
    void createState();
    void installPanels();
    void installUndo();
    // The alert users, the firewall state, the policies and every table,
    // read from the daemon anew (at the start and when the session returns).
    void refreshEverythingFromDaemon();
    void loadAuthorizationControl();
    void connectDaemon();
    bool lookForDaemon();
    void makeInert();
    void authorizeButtons();
    void deauthorizeButtons();
    void showInMainView(QWidget* content);
    void tellDaemonAuthorized(bool yes);
    void authorizationFinished(HVAuthorizationResult result);
    void showDaemonException(const HVChannelException& e);
    // A call the daemon refused: said so, the connection kept, the daemon's
    // state shown again.
    void showRefusal(const HVChannelException& e);
    QPixmap loadImage(const char* name) const;

    BRSPrefsPref& window_;
    BRSPrefsOptions options_;
    HVDaemonAuthorizer authorizer_;
    std::unique_ptr<HVDaemonClient> prefsToDaemonConnection_;
    std::unique_ptr<BRSPrefsListeners> listeners_;
    std::unique_ptr<HVAuthorization> authority_;
    std::unique_ptr<HVLoginSession> loginSession_;
    std::function<void(bool)> pendingAnswer_;
    QPointer<QWidget> pantherAuthView_;
    HVAuthorizationView* pantherAuthViewInterface_ = nullptr;
    QPointer<QWidget> mainwin_;
    QString resourcePath_;
    QString alerterPath_;
    std::string userName_;
    brs::DeviceList devices_;
    QStringList tcpActions_, otherActions_;
    brs::users::AccountNameList systemUsers_;
    brs::users::AccountTable userNamesAndIDs_;
    QVariantMap portInfoDict_;
    QVariantMap icmpTypes_;
    BRSTimeFormats timeFormats_;
    BRSPanePreferences preferences_;
    std::string preferencesPath_;
    std::vector<BRSPrefsPanel*> panels_;
    QUndoGroup* undoGroup_ = nullptr;
    QUndoStack* mainTabUndoStack_ = nullptr;
    QUndoStack* alertsUsersUndoStack_ = nullptr;
    bool isAuthorized_ = false;
    bool inert_ = false;
    bool started_ = false;
    bool appTableNeedsRefresh_ = false;
    bool frozen_ = false;
    bool sessionActive_ = true;
    bool switchingSession_ = false;
    static std::atomic<bool> freezeThreads_;
};
