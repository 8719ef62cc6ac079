// The daemon's rule and policy management for its clients: rule and
// application-rule changes under the location lock, listings from the
// driver's streams, default policies and switches, and the call-backs that
// tell the pane and the status item what changed. A light object: the
// service makes one per call.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>

#include <cstdint>
#include <initializer_list>

#include "brsdbustypes.h"
#include "drivercontrol.h"

namespace brs::daemon {

class MachMessenger;

// True when every data argument of member holds exactly one record of
// recordSize bytes. Otherwise the call is refused with one log line naming
// the member and the sizes received; nothing reaches the driver.
bool recordArgumentsFit(const char* member, std::size_t recordSize,
                        std::initializer_list<const QByteArray*> arguments);

class RuleManagement {
public:
    explicit RuleManagement(MachMessenger& messenger);

    // Rule changes: 0 done, 1 duplicate, 2 failure (also for a data argument
    // of the wrong size). With refreshPrefs an open pane is told: for rules
    // only after success, for application rules whatever the result.
    uint8_t processRule(const QByteArray& rule, bool add, bool refreshPrefs);
    uint8_t replaceRule(const QByteArray& oldRule, const QByteArray& newRule);
    uint8_t processAppRule(const QByteArray& rule, bool add, bool refreshPrefs);
    uint8_t replaceAppRule(const QByteArray& oldRule, const QByteArray& newRule);

    // The rules of the tables, in the driver's order, links cleared.
    QList<QByteArray> ruleListing(std::initializer_list<int> selectors);
    BRSAppListing appListing();
    // The application table's checksum; empty when the driver gives none.
    QList<QByteArray> appChecksum();
    void validateApplications();
    // When an application's executable changed, tells the pane (whether or
    // not one announced itself) to reload its application list.
    void checkForInvalidApps();

    int32_t policy(int selector);
    void setPolicy(int selector, int32_t word);
    // A switch is set to 1 for any non-zero argument.
    void setSwitch(int selector, bool on);
    int32_t tcpInputPolicy();
    void setTCPInputDefault(int32_t word);
    uint32_t stealthStatus();
    void setStealthStatus(uint32_t bits);

    // Firewall on and off. From the pane: the status item is told; from
    // the status item: the pane is told.
    void setFirewallActivePolicy(int32_t value);
    void setFirewallActivePolicyAlerter(int32_t value);

private:
    // Sends member one-way to the pane's "BRSPrefsServerForDaemonAlerter";
    // false when the call failed (the exception is logged).
    bool tellPane(const QString& member);

    MachMessenger& messenger_;
    DriverControl& driver_;
};

}  // namespace brs::daemon
