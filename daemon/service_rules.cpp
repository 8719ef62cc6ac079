// The daemon protocol's rules, application rules, policies and switches,
// and the auto-respond settings.
#include "machmessengerservice.h"

#include "machmessenger.h"

namespace brs::daemon {

// Each member in this group hands its own protocol name to notServed and then returns a
// value-initialised result, here a default-constructed BRSAppListing.
BRSAppListing MachMessengerService::getAppListing() {
    messenger_.notServed("getAppListing");
    return {};
}

// List getters reply with an empty list, so the client receives no checksums or rule records.
QList<QByteArray> MachMessengerService::getAppChecksum() {
    messenger_.notServed("getAppChecksum");
    return {};
}

QList<QByteArray> MachMessengerService::getICMPInputRuleListing() {
    messenger_.notServed("getICMPInputRuleListing");
    return {};
}

QList<QByteArray> MachMessengerService::getICMPOutputRuleListing() {
    messenger_.notServed("getICMPOutputRuleListing");
    return {};
}

// The TCP input listing is empty like the rest; no selector or table is consulted.
QList<QByteArray> MachMessengerService::getTCPInputRuleListing() {
    messenger_.notServed("getTCPInputRuleListing");
    return {};
}

QList<QByteArray> MachMessengerService::getTCPOutputRuleListing() {
    messenger_.notServed("getTCPOutputRuleListing");
    return {};
}

QList<QByteArray> MachMessengerService::getUDPInputRuleListing() {
    messenger_.notServed("getUDPInputRuleListing");
    return {};
}

QList<QByteArray> MachMessengerService::getUDPOutputRuleListing() {
    messenger_.notServed("getUDPOutputRuleListing");
    return {};
}

// The status list comes back empty.
QList<int> MachMessengerService::returnReponseStatus() {
    messenger_.notServed("returnReponseStatus");
    return {};
}

// Policy getters return 0, whatever is stored in the settings or rule tables.
int MachMessengerService::getAppPolicy() {
    messenger_.notServed("getAppPolicy");
    return 0;
}

int MachMessengerService::getAppSystemPolicy() {
    messenger_.notServed("getAppSystemPolicy");
    return 0;
}

// The switch getters, such as classic state, IPFW and loopback, also return 0.
int MachMessengerService::getClassicState() {
    messenger_.notServed("getClassicState");
    return 0;
}

int MachMessengerService::getFirewallActivePolicy() {
    messenger_.notServed("getFirewallActivePolicy");
    return 0;
}

int MachMessengerService::getICMPInputPolicy() {
    messenger_.notServed("getICMPInputPolicy");
    return 0;
}

int MachMessengerService::getICMPOutputPolicy() {
    messenger_.notServed("getICMPOutputPolicy");
    return 0;
}

int MachMessengerService::getIPFWPolicy() {
    messenger_.notServed("getIPFWPolicy");
    return 0;
}

int MachMessengerService::getLoopbackPolicy() {
    messenger_.notServed("getLoopbackPolicy");
    return 0;
}

int MachMessengerService::getTCPInputPolicy() {
    messenger_.notServed("getTCPInputPolicy");
    return 0;
}

int MachMessengerService::getTCPOutputPolicy() {
    messenger_.notServed("getTCPOutputPolicy");
    return 0;
}

int MachMessengerService::getUDPInputPolicy() {
    messenger_.notServed("getUDPInputPolicy");
    return 0;
}

int MachMessengerService::getUDPOutputPolicy() {
    messenger_.notServed("getUDPOutputPolicy");
    return 0;
}

// Rule edits return 0 without looking at the rule bytes or the add and refreshPrefs flags, which
// is why those parameters are unnamed.
uchar MachMessengerService::processAppRule_add_refreshPrefs(const QByteArray &, uchar, uchar) {
    messenger_.notServed("processAppRule_add_refreshPrefs");
    return 0;
}

uchar MachMessengerService::processRule_add_refreshPrefs(const QByteArray &, uchar, uchar) {
    messenger_.notServed("processRule_add_refreshPrefs");
    return 0;
}

// Neither the old rule nor the new rule is examined, and the reply is 0.
uchar MachMessengerService::replaceAppRule_withRule(const QByteArray &, const QByteArray &) {
    messenger_.notServed("replaceAppRule_withRule");
    return 0;
}

uchar MachMessengerService::replaceRule_withRule(const QByteArray &, const QByteArray &) {
    messenger_.notServed("replaceRule_withRule");
    return 0;
}

// The stealth status reply is 0.
uint MachMessengerService::getStealthStatus() {
    messenger_.notServed("getStealthStatus");
    return 0;
}

// Setters and actions return nothing and change no state; reporting the member name is their only
// effect.
void MachMessengerService::checkForInvalidApps() {
    messenger_.notServed("checkForInvalidApps");
}

void MachMessengerService::setAppPolicy(int) {
    messenger_.notServed("setAppPolicy");
}

void MachMessengerService::setAppSystemPolicy(uchar) {
    messenger_.notServed("setAppSystemPolicy");
}

// The flag, the time in seconds and the action are all dropped.
void MachMessengerService::setAutoRespondStatus_withTime_withAction(uchar, int, int) {
    messenger_.notServed("setAutoRespondStatus_withTime_withAction");
}

void MachMessengerService::setClassicState(uchar) {
    messenger_.notServed("setClassicState");
}

// Both firewall active policy setters, the plain one and the Alerter one, are reported under their
// own names.
void MachMessengerService::setFirewallActivePolicy(int) {
    messenger_.notServed("setFirewallActivePolicy");
}

void MachMessengerService::setFirewallActivePolicyAlerter(int) {
    messenger_.notServed("setFirewallActivePolicyAlerter");
}

void MachMessengerService::setICMPInputDefault(int) {
    messenger_.notServed("setICMPInputDefault");
}

void MachMessengerService::setICMPOutputDefault(int) {
    messenger_.notServed("setICMPOutputDefault");
}

void MachMessengerService::setIPFWCompat(uchar) {
    messenger_.notServed("setIPFWCompat");
}

void MachMessengerService::setLoopbackStatus(uchar) {
    messenger_.notServed("setLoopbackStatus");
}

void MachMessengerService::setStealthStatus(uint) {
    messenger_.notServed("setStealthStatus");
}

// Default setters ignore the policy value for every protocol and direction.
void MachMessengerService::setTCPInputDefault(int) {
    messenger_.notServed("setTCPInputDefault");
}

void MachMessengerService::setTCPOutputDefault(int) {
    messenger_.notServed("setTCPOutputDefault");
}

void MachMessengerService::setUDPInputDefault(int) {
    messenger_.notServed("setUDPInputDefault");
}

void MachMessengerService::setUDPOutputDefault(int) {
    messenger_.notServed("setUDPOutputDefault");
}

// Application validation is reported by name only, and no application is checked.
void MachMessengerService::validateApplications() {
    messenger_.notServed("validateApplications");
}

}  // namespace brs::daemon
