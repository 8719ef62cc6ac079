// A user program's kept client connection to one of the daemon's services,
// with the program's message authenticator. The key is read from the driver
// at creation (key 0, after the driver client's log line, when the device
// cannot be opened) and anew before each connection, because a restarted
// driver may use a new key. While the daemon is unreachable a timer retries
// every 5 seconds on the owner's thread. Every call of
// this class is made on the thread that created it.
#pragma once

#include <QtCore/QString>

#include <chrono>
#include <functional>
#include <memory>

#include "hvdaemonauthorizer.h"
#include "hvservicelink.h"

class QObject;
class QTimer;

class HVDaemonConnection {
public:
    struct Options {
        QString serviceName;             // "BRSDaemonServerForAlerter", ...
        const QMetaObject* protocol;     // BRSDaemonProtocolAdaptor::staticMetaObject
        QString announcement;            // sent on every connect ("alerterIsRunningNotification");
                                         // empty: none
        std::chrono::milliseconds retryInterval = std::chrono::seconds(5);
    };
    explicit HVDaemonConnection(Options options);
    ~HVDaemonConnection();
    HVDaemonConnection(const HVDaemonConnection&) = delete;
    HVDaemonConnection& operator=(const HVDaemonConnection&) = delete;

    // The key read from the driver and the authenticator made with it.
    quint32 key() const { return key_; }
    const HVDaemonAuthorizer& authorizer() const { return *authorizer_; }

    // The connection, or null while the daemon is unreachable.
    std::shared_ptr<HVServiceLink> link() const { return link_; }
    bool isConnected() const { return link_ != nullptr; }

    // The connect procedure: when the service is registered, reads the key
    // anew (the key-renewed handler runs), looks the service up and sends
    // the announcement with the daemon's answer requested; a refused or
    // failed announcement is logged and drops the connection again, so the
    // retry timer tries anew.
    // True when connected afterwards (also when it already was).
    bool connectToDaemon();

    // Reads the key anew and makes the authenticator with it; the
    // key-renewed handler runs.
    void renewKey();
    // Called by every connect procedure after the key was read anew, with
    // the old and the new key; the program re-registers what depends on
    // the key there.
    void setKeyRenewedHandler(std::function<void(quint32 oldKey, quint32 newKey)> handler);
    // Called on the owner's thread whenever a connect procedure succeeded.
    void setConnectedHandler(std::function<void()> handler);

    // Starts the 5-second retry timer; paused, it does nothing.
    void startRetryTimer();
    void setPaused(bool paused) { paused_ = paused; }
    // One tick of the timer: nothing while paused; else the connect procedure.
    void checkDaemonConnection();

    // Sends farewell (when connected and not empty) inside the guard, then
    // drops the connection.
    void disconnectFromDaemon(const QString& farewell);

    // Reads the driver's key (0 when the device cannot be opened).
    static quint32 readKey();

private:
    void attach(std::shared_ptr<HVServiceLink> link);

    Options options_;
    quint32 key_ = 0;
    std::unique_ptr<HVDaemonAuthorizer> authorizer_;
    std::shared_ptr<HVServiceLink> link_;
    std::unique_ptr<QObject> context_;  // receives the death notices on the owner's thread
    QTimer* timer_ = nullptr;
    bool paused_ = false;
    std::function<void(quint32, quint32)> keyRenewed_;
    std::function<void()> connected_;
};
