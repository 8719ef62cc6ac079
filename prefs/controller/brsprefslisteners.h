// The pane's three call-back services in the daemon's registry. Each name
// is served on its own thread by a BRSPrefsListener that never touches the
// interface: it forwards every call-back to the controller on the main
// thread, waiting until the main thread has finished for the messages that
// refresh state and returning at once for the others.
#pragma once

#include <QtCore/QObject>
#include <array>
#include <memory>

#include "hvdaemonauthorizer.h"
#include "hvservice.h"

class BRSPrefsListener : public QObject {
    Q_OBJECT
public:
    // mainThreadTarget: the controller, living on the main thread; it
    // outlives the listener's service.
    explicit BRSPrefsListener(QObject* mainThreadTarget) : target_(mainThreadTarget) {}

    // BRSPrefsProtocol, all one-way, run on the service's thread.
    Q_INVOKABLE void refreshTCPList() { waitFor("refreshTCPTable"); }
    Q_INVOKABLE void refreshUDPList() { waitFor("refreshUDPTable"); }
    Q_INVOKABLE void refreshICMPList() { waitFor("refreshICMPTable"); }
    Q_INVOKABLE void refreshAppListDaemonSecondary() { waitFor("refreshAppTable"); }
    Q_INVOKABLE void refreshTCPListAlerter() { waitFor("refreshTCPTable"); }
    Q_INVOKABLE void refreshUDPListAlerter() { waitFor("refreshUDPTable"); }
    Q_INVOKABLE void refreshICMPListAlerter() { waitFor("refreshICMPTable"); }
    Q_INVOKABLE void refreshAppListAlerter() { waitFor("refreshAppTable"); }
    Q_INVOKABLE void updateFirewallStatusAlerter() { waitFor("updateFirewallStatus"); }
    Q_INVOKABLE void updateStatusItemState() { post("updateStatusItemStateMain"); }
    // The daemon changed the application table itself: the pane's copy is
    // stale before it is shown again.
    Q_INVOKABLE void refreshAppListDaemon() { waitFor("refreshAppTableFromDaemon"); }
    Q_INVOKABLE void updateForNewLocation() { waitFor("updateLocation"); }
    Q_INVOKABLE void flushLogs() { post("flushLogFileAction"); }

private:
    void waitFor(const char* member);
    void post(const char* member);
    QObject* target_;
};

class BRSPrefsListeners {
public:
    // The three names, listener 1, 2 and 3.
    static const std::array<const char*, 3> kServiceNames;
    // What is logged when a name could not be registered.
    static const std::array<const char*, 3> kFailureTexts;

    BRSPrefsListeners(QObject* mainThreadTarget, const HVDaemonAuthorizer& authorizer,
                      HVRetryPolicy policy);
    ~BRSPrefsListeners();

    // Registers the three names in the daemon's registry, which
    // "BRSDaemonPNSServerForPrefs" names (asked on each of the policy's
    // tries), one after the other in the order above, and returns when each
    // is registered or has given up (logged). False when any gave up: it
    // receives nothing until the next registration.
    bool registerAll();
    // Drops the three names. The main thread's events are served while the
    // services end, so a listener waiting for the main thread finishes.
    void dropAll();
    bool isRegistered(int listener) const { return services_.at(listener) != nullptr; }

private:
    std::array<std::unique_ptr<BRSPrefsListener>, 3> listeners_;
    std::array<std::unique_ptr<HVService>, 3> services_;
    HVDaemonAuthorizer authorizer_;
    HVRetryPolicy policy_;
};
