// The status item: a tray icon showing whether the firewall filters (the
// "on" or "off" image), with a three-item menu that switches filtering and
// opens the configuration window. It is a client of the daemon: it reads
// and switches the firewall state through "BRSDaemonServerForStatusItem" and
// registers "BRSStatusItemServerForDaemonPrefs" on the daemon's registry, so
// the daemon tells it when the configuration window changed the state. It
// runs only for the daemon's status users. A daemon that restarts is found
// again every 5 seconds (the key read anew); while the login session is
// switched away its connections are closed.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtGui/QIcon>
#include <chrono>
#include <memory>
#include <string>

class QAction;
class QMenu;
class QSystemTrayIcon;
class QTimer;
class HVDaemonConnection;
class HVLoginSession;
class HVService;

// The root object of "BRSStatusItemServerForDaemonPrefs": called on the
// service's thread, it hands the notice to the status item's thread.
class BRSStatusItemService : public QObject {
    Q_OBJECT
public:
    explicit BRSStatusItemService(QObject& item) : item_(item) {}
    Q_INVOKABLE void updateStatusDisplayState();

private:
    QObject& item_;
};

class BRSStatusItem : public QObject {
    Q_OBJECT
public:
    struct Options {
        std::chrono::milliseconds retryInterval = std::chrono::seconds(5);
    };
    explicit BRSStatusItem(Options options);
    BRSStatusItem() : BRSStatusItem(Options{}) {}
    ~BRSStatusItem() override;

    // The start: false when the status item must not run (no daemon, the
    // user is no status user, or the call-back name is taken); both
    // connections are closed then. bundlePath holds the images.
    bool initWithBundle(const QString& bundlePath);
    // The orderly end: the call-back name goes, the daemon is told
    // (updateStatusItemState), the connections close.
    void willUnload();

    QMenu* menu() const { return statusMenu_.get(); }
    QAction* statusMenuItem() const { return statusMenuItem_; }
    QAction* openMenuItem() const { return openMenuItem_; }
    QSystemTrayIcon* trayIcon() const { return tray_; }
    const QIcon& statusOnImage() const { return statusOnImage_; }
    const QIcon& statusOffImage() const { return statusOffImage_; }
    bool isConnected() const;
    bool isRegistered() const;

public slots:
    bool startConnections();
    void closeConnections();
    void notifyPrefsOfState();
    void createStatusMenu();
    void updateStatusDisplayState();
    void statusMenuItemAction();
    void statusMenuItemOpenAction();
    void userSwitchedFreeze();
    void userSwitchedUnFreeze();

private:
    bool registerService();
    bool checkStatusUser();
    // The call-back name goes, the daemon is told, the connections close.
    void withdraw();
    void reconnected();
    void keyRenewed(quint32 oldKey, quint32 newKey);
    void showState(int activePolicy);
    void showTrayWhenAvailable();

    Options options_;
    std::unique_ptr<HVDaemonConnection> statusToDaemonConnection_;
    std::unique_ptr<BRSStatusItemService> service_;
    std::unique_ptr<HVService> daemonToStatusConnection_;
    std::unique_ptr<HVLoginSession> session_;
    std::unique_ptr<QMenu> statusMenu_;
    QAction* statusMenuItem_ = nullptr;
    QAction* openMenuItem_ = nullptr;
    QSystemTrayIcon* tray_ = nullptr;
    QTimer* trayWatch_ = nullptr;
    QIcon statusOnImage_, statusOffImage_;
    std::string userName_;
    bool started_ = false;
    bool frozen_ = false;
};
