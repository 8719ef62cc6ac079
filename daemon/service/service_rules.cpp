// The daemon protocol's rules, application rules, policies and switches,
// and the auto-respond settings.
#include "autorespond.h"
#include "machmessenger.h"
#include "machmessengerservice.h"
#include "records/codes.h"
#include "rulemanagement.h"

namespace brs::daemon {

// Each member builds a short-lived RuleManagement around the messenger for one call, so this
// object keeps no rule state between calls.
BRSAppListing MachMessengerService::getAppListing() {
    return RuleManagement(messenger_).appListing();
}

QList<QByteArray> MachMessengerService::getAppChecksum() {
    return RuleManagement(messenger_).appChecksum();
}

QList<QByteArray> MachMessengerService::getTCPInputRuleListing() {
    // The TCP input table is tables 2 and 4 together (plain, then asking).
    return RuleManagement(messenger_).ruleListing({SEL_TCP_IN, SEL_TCP_ASK_IN});
}

// The remaining listings each read a single selector.
QList<QByteArray> MachMessengerService::getTCPOutputRuleListing() {
    return RuleManagement(messenger_).ruleListing({SEL_TCP_OUT});
}

QList<QByteArray> MachMessengerService::getUDPInputRuleListing() {
    return RuleManagement(messenger_).ruleListing({SEL_UDP_IN});
}

QList<QByteArray> MachMessengerService::getUDPOutputRuleListing() {
    return RuleManagement(messenger_).ruleListing({SEL_UDP_OUT});
}

QList<QByteArray> MachMessengerService::getICMPInputRuleListing() {
    return RuleManagement(messenger_).ruleListing({SEL_ICMP_IN});
}

QList<QByteArray> MachMessengerService::getICMPOutputRuleListing() {
    return RuleManagement(messenger_).ruleListing({SEL_ICMP_OUT});
}

// The call is qualified with daemon:: because an unqualified call inside this member would find
// the member itself first and recurse.
QList<int> MachMessengerService::returnReponseStatus() {
    return daemon::returnReponseStatus(messenger_);
}

// Policies are read by selector, and each matching setter below writes the same selector; for
// example, SEL_APP_POLICY is used here and in setAppPolicy.
int MachMessengerService::getAppPolicy() {
    return RuleManagement(messenger_).policy(SEL_APP_POLICY);
}

int MachMessengerService::getAppSystemPolicy() {
    return RuleManagement(messenger_).policy(SEL_APP_SYSTEM);
}

int MachMessengerService::getClassicState() {
    return RuleManagement(messenger_).policy(SEL_CLASSIC);
}

// The active policy is read through the SEL_FIREWALL_OFF selector, while setting it goes through
// setFirewallActivePolicy.
int MachMessengerService::getFirewallActivePolicy() {
    return RuleManagement(messenger_).policy(SEL_FIREWALL_OFF);
}

int MachMessengerService::getIPFWPolicy() {
    return RuleManagement(messenger_).policy(SEL_IPFW);
}

int MachMessengerService::getLoopbackPolicy() {
    return RuleManagement(messenger_).policy(SEL_LOOPBACK);
}

// TCP input has its own query, matching the listing that spans two tables, instead of
// policy(SEL_TCP_IN).
int MachMessengerService::getTCPInputPolicy() {
    return RuleManagement(messenger_).tcpInputPolicy();
}

int MachMessengerService::getTCPOutputPolicy() {
    return RuleManagement(messenger_).policy(SEL_TCP_OUT);
}

int MachMessengerService::getUDPInputPolicy() {
    return RuleManagement(messenger_).policy(SEL_UDP_IN);
}

int MachMessengerService::getUDPOutputPolicy() {
    return RuleManagement(messenger_).policy(SEL_UDP_OUT);
}

int MachMessengerService::getICMPInputPolicy() {
    return RuleManagement(messenger_).policy(SEL_ICMP_IN);
}

int MachMessengerService::getICMPOutputPolicy() {
    return RuleManagement(messenger_).policy(SEL_ICMP_OUT);
}

// The stealth status is read through its own method, not through a selector.
uint MachMessengerService::getStealthStatus() {
    return RuleManagement(messenger_).stealthStatus();
}

uchar MachMessengerService::processRule_add_refreshPrefs(const QByteArray& rule, uchar add,
                                                         uchar refreshPrefs) {
    // Only zero counts as false for add and refreshPrefs. RuleManagement's answer goes back to the
    // client as a uchar.
    return RuleManagement(messenger_).processRule(rule, add != 0, refreshPrefs != 0);
}

// The old and new rules are passed on as raw byte records; finding the old one is left to
// RuleManagement.
uchar MachMessengerService::replaceRule_withRule(const QByteArray& oldRule, const QByteArray& newRule) {
    return RuleManagement(messenger_).replaceRule(oldRule, newRule);
}

uchar MachMessengerService::processAppRule_add_refreshPrefs(const QByteArray& rule, uchar add,
                                                            uchar refreshPrefs) {
    // Flag handling is the same as in processRule_add_refreshPrefs, applied to application rules.
    return RuleManagement(messenger_).processAppRule(rule, add != 0, refreshPrefs != 0);
}

uchar MachMessengerService::replaceAppRule_withRule(const QByteArray& oldRule,
                                                    const QByteArray& newRule) {
    return RuleManagement(messenger_).replaceAppRule(oldRule, newRule);
}

void MachMessengerService::validateApplications() {
    RuleManagement(messenger_).validateApplications();
}

void MachMessengerService::checkForInvalidApps() {
    RuleManagement(messenger_).checkForInvalidApps();
}

// The TCP input default uses a dedicated setter, pairing with tcpInputPolicy, rather than
// setPolicy with a selector.
void MachMessengerService::setTCPInputDefault(int policy) {
    RuleManagement(messenger_).setTCPInputDefault(policy);
}

void MachMessengerService::setTCPOutputDefault(int policy) {
    // The other defaults each write one selector, the same one their getters read.
    RuleManagement(messenger_).setPolicy(SEL_TCP_OUT, policy);
}

void MachMessengerService::setUDPInputDefault(int policy) {
    RuleManagement(messenger_).setPolicy(SEL_UDP_IN, policy);
}

void MachMessengerService::setUDPOutputDefault(int policy) {
    RuleManagement(messenger_).setPolicy(SEL_UDP_OUT, policy);
}

void MachMessengerService::setICMPInputDefault(int policy) {
    RuleManagement(messenger_).setPolicy(SEL_ICMP_IN, policy);
}

void MachMessengerService::setICMPOutputDefault(int policy) {
    RuleManagement(messenger_).setPolicy(SEL_ICMP_OUT, policy);
}

void MachMessengerService::setAppPolicy(int policy) {
    RuleManagement(messenger_).setPolicy(SEL_APP_POLICY, policy);
}

// Switches take a bool: a uchar of 0 turns one off, and any other value turns it on.
void MachMessengerService::setAppSystemPolicy(uchar on) {
    RuleManagement(messenger_).setSwitch(SEL_APP_SYSTEM, on != 0);
}

void MachMessengerService::setClassicState(uchar on) {
    RuleManagement(messenger_).setSwitch(SEL_CLASSIC, on != 0);
}

void MachMessengerService::setIPFWCompat(uchar on) {
    RuleManagement(messenger_).setSwitch(SEL_IPFW, on != 0);
}

void MachMessengerService::setLoopbackStatus(uchar on) {
    RuleManagement(messenger_).setSwitch(SEL_LOOPBACK, on != 0);
}

// The uint is passed through whole, in the same form getStealthStatus returns it.
void MachMessengerService::setStealthStatus(uint status) {
    RuleManagement(messenger_).setStealthStatus(status);
}

void MachMessengerService::setFirewallActivePolicy(int policy) {
    // The plain and Alerter variants go to separate RuleManagement methods.
    RuleManagement(messenger_).setFirewallActivePolicy(policy);
}

void MachMessengerService::setFirewallActivePolicyAlerter(int policy) {
    RuleManagement(messenger_).setFirewallActivePolicyAlerter(policy);
}

void MachMessengerService::setAutoRespondStatus_withTime_withAction(uchar status, int seconds,
                                                                    int action) {
    // Auto-respond is outside RuleManagement: a free function takes the messenger, the flag as a
    // bool, and the time and action unchanged.
    setAutoRespondStatus(messenger_, status != 0, seconds, action);
}

}  // namespace brs::daemon
