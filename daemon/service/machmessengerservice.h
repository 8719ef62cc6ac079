// The root object behind the daemon's six services: every member of
// BRSDaemonProtocol, BRSDaemonStatusProtocol and BRSDaemonPNSProtocol as an
// invokable with the member's name, forwarding to MachMessenger. Each
// service's protocol checker admits only its own protocol's members, and
// calls arrive on the service's thread.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include "brsdbustypes.h"

namespace brs::daemon {

// A forward declaration is enough here, because the service only keeps a reference to the
// messenger and the .cpp files that call into it include its header.
class MachMessenger;

// One QObject carries every invokable, and each body reaches daemon state only through messenger_.
// Flags arrive as uchar and are read as any nonzero value meaning true.
class MachMessengerService : public QObject {
    Q_OBJECT
public:
    // The messenger is held by reference, not copied or owned, so it must outlive this service and
    // every thread that can still call into it.
    explicit MachMessengerService(MachMessenger& messenger) : messenger_(messenger) {}

    // Clients' announcements, call-backs, logs and the registry.
    Q_INVOKABLE QString getNameServer();
    // Announcements carry no arguments and return nothing; the messenger decides what each one
    // changes.
    Q_INVOKABLE void alerterIsClosingNotification();
    Q_INVOKABLE void alerterIsRunningNotification();
    Q_INVOKABLE void clearAppLog();
    Q_INVOKABLE void clearFirewallLog();
    Q_INVOKABLE void prefsIsRunningNotification();
    Q_INVOKABLE void updateStatusItemState();

    // The rest of the protocols, defined by area in the service_*.cpp files.
    Q_INVOKABLE BRSAppListing getAppListing();
    Q_INVOKABLE QList<QByteArray> getAppChecksum();
    Q_INVOKABLE QList<QByteArray> getICMPInputRuleListing();
    Q_INVOKABLE QList<QByteArray> getICMPOutputRuleListing();
    Q_INVOKABLE QList<QByteArray> getTCPInputRuleListing();
    Q_INVOKABLE QList<QByteArray> getTCPOutputRuleListing();
    Q_INVOKABLE QList<QByteArray> getUDPInputRuleListing();
    Q_INVOKABLE QList<QByteArray> getUDPOutputRuleListing();
    Q_INVOKABLE QList<QStringList> getAlertUserList();
    Q_INVOKABLE QList<double> getLogFlushDate();
    // The reply is whatever list the free function of the same name in the daemon namespace builds
    // from the messenger.
    Q_INVOKABLE QList<int> returnReponseStatus();
    // Replaces the rule set, application rules and policies together. policies is a flat list of
    // selector and value pairs, and the reply is empty on success or holds a refusal kind and
    // index.
    Q_INVOKABLE QList<int> applyRuleSet_appRules_policies(const QList<QByteArray> &rules,
                                                          const QList<QByteArray> &appRules,
                                                          const QList<int> &policies);
    Q_INVOKABLE QString getCurrentLocation();
    Q_INVOKABLE int getAppPolicy();
    Q_INVOKABLE int getAppSystemPolicy();
    Q_INVOKABLE int getClassicState();
    Q_INVOKABLE int getFirewallActivePolicy();
    Q_INVOKABLE int getICMPInputPolicy();
    Q_INVOKABLE int getICMPOutputPolicy();
    Q_INVOKABLE int getIPFWPolicy();
    Q_INVOKABLE int getLoopbackPolicy();
    Q_INVOKABLE int getTCPInputPolicy();
    Q_INVOKABLE int getTCPOutputPolicy();
    Q_INVOKABLE int getUDPInputPolicy();
    Q_INVOKABLE int getUDPOutputPolicy();
    // Per-user queries take the user name as text and answer with a uchar drawn from the settings
    // file through AlertUsers.
    Q_INVOKABLE uchar checkStatusUser(const QString &user);
    Q_INVOKABLE uchar getAlertKeepFrontStatusForUser(const QString &user);
    Q_INVOKABLE uchar getExportOnLogFlush();
    Q_INVOKABLE uchar getFloodStatus();
    Q_INVOKABLE uchar getLogFlushMode();
    Q_INVOKABLE uchar isAuthorizedUser(const QString &user);
    // add and refreshPrefs arrive as uchar and are passed on as booleans, so 2 acts like 1. The
    // rule itself is an opaque byte record.
    Q_INVOKABLE uchar processAppRule_add_refreshPrefs(const QByteArray &rule, uchar add, uchar refreshPrefs);
    Q_INVOKABLE uchar processRule_add_refreshPrefs(const QByteArray &rule, uchar add, uchar refreshPrefs);
    Q_INVOKABLE uchar replaceAppRule_withRule(const QByteArray &oldRule, const QByteArray &newRule);
    Q_INVOKABLE uchar replaceRule_withRule(const QByteArray &oldRule, const QByteArray &newRule);
    // The stealth status travels as a whole uint, not as a flag, both here and in
    // setStealthStatus.
    Q_INVOKABLE uint getStealthStatus();
    // The flood threshold is a ushort, so values above 65535 cannot be carried in either
    // direction.
    Q_INVOKABLE ushort getThresholdValue();
    Q_INVOKABLE void addNewAuthorizedUser_add(const QString &user, uchar add);
    Q_INVOKABLE void checkForInvalidApps();
    Q_INVOKABLE void clearIgnoreListForUser(const QString &user);
    Q_INVOKABLE void newLocationNotice();
    Q_INVOKABLE void processNewAlertUser_add(const QString &user, uchar add);
    Q_INVOKABLE void setAlerterKeepFront_forUser(uchar on, const QString &user);
    Q_INVOKABLE void setAppPolicy(int policy);
    Q_INVOKABLE void setAppSystemPolicy(uchar on);
    // status is a flag, while seconds and action pass through to setAutoRespondStatus unchanged.
    Q_INVOKABLE void setAutoRespondStatus_withTime_withAction(uchar status, int seconds, int action);
    Q_INVOKABLE void setClassicState(uchar on);
    Q_INVOKABLE void setExportOnLogFlush(uchar on);
    Q_INVOKABLE void setFirewallActivePolicy(int policy);
    Q_INVOKABLE void setFirewallActivePolicyAlerter(int policy);
    Q_INVOKABLE void setFloodCheckStatus(uchar on);
    Q_INVOKABLE void setICMPInputDefault(int policy);
    Q_INVOKABLE void setICMPOutputDefault(int policy);
    Q_INVOKABLE void setIPFWCompat(uchar on);
    Q_INVOKABLE void setLogFlushMode(uchar mode);
    Q_INVOKABLE void setLoopbackStatus(uchar on);
    Q_INVOKABLE void setNewFloodThreshold(ushort threshold);
    Q_INVOKABLE void setStatusMode_forUser(uchar on, const QString &user);
    Q_INVOKABLE void setStealthStatus(uint status);
    Q_INVOKABLE void setTCPInputDefault(int policy);
    Q_INVOKABLE void setTCPOutputDefault(int policy);
    Q_INVOKABLE void setUDPInputDefault(int policy);
    Q_INVOKABLE void setUDPOutputDefault(int policy);
    // Like checkForInvalidApps, this takes no arguments and returns nothing to the caller.
    Q_INVOKABLE void validateApplications();

private:
    // Non-owning. All state these invokables read or change lives behind this reference.
    MachMessenger& messenger_;
};

}  // namespace brs::daemon
