/*
 * Presents the daemon's message service calls, each one a thin method over messenger_. Seven of
 * them (the name-server query, the alerter and prefs notices, the two log clears and the
 * status-item update) pass straight to the messenger method of the same name and return its result
 * where there is one. Every other method hands its own name, as a string, to messenger_.notServed
 * and then answers a fixed default: an empty list, string or listing, or 0. Their arguments are
 * left unnamed, so none of them is read.
 */
#include "machmessengerservice.h"

#include "machmessenger.h"

namespace brs::daemon {

// Returns the messenger's answer unchanged, so an empty QString from it reaches the caller as is.
QString MachMessengerService::getNameServer() {
    return messenger_.getNameServer();
}

// The alerter's closing and running notices are forwarded with no arguments and no reply; any
// state they change lives in the messenger.
void MachMessengerService::alerterIsClosingNotification() {
    messenger_.alerterIsClosingNotification();
}

void MachMessengerService::alerterIsRunningNotification() {
    messenger_.alerterIsRunningNotification();
}

// The two clear calls only forward; which file is emptied, and any locking around it, is decided
// inside the messenger.
void MachMessengerService::clearAppLog() {
    messenger_.clearAppLog();
}

void MachMessengerService::clearFirewallLog() {
    messenger_.clearFirewallLog();
}

// Forwarded like the alerter notices; the prefs side has no closing counterpart among these calls.
void MachMessengerService::prefsIsRunningNotification() {
    messenger_.prefsIsRunningNotification();
}

void MachMessengerService::updateStatusItemState() {
    messenger_.updateStatusItemState();
}

// From here on every call is answered locally. The string literal passed to notServed matches the
// method's own name, so notServed is told exactly which call arrived, and the listing returned is
// a value-initialized BRSAppListing.
BRSAppListing MachMessengerService::getAppListing() {
    messenger_.notServed("getAppListing");
    return {};
}

// The checksum and rule listings answer an empty QList<QByteArray>, so a caller iterating the
// reply sees zero entries.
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

// Empty as well: a list of string lists with no users in it.
QList<QStringList> MachMessengerService::getAlertUserList() {
    messenger_.notServed("getAlertUserList");
    return {};
}

// An empty QList<double>: no date value reaches the caller here, even though LogFlusher keeps one
// in date_.
QList<double> MachMessengerService::getLogFlushDate() {
    messenger_.notServed("getLogFlushDate");
    return {};
}

QList<int> MachMessengerService::returnReponseStatus() {
    messenger_.notServed("returnReponseStatus");
    return {};
}

// An empty QString stands for the location.
QString MachMessengerService::getCurrentLocation() {
    messenger_.notServed("getCurrentLocation");
    return {};
}

// Every int policy getter below answers 0 whatever policy is in force, so a 0 from these calls
// says nothing about the firewall.
int MachMessengerService::getAppPolicy() {
    messenger_.notServed("getAppPolicy");
    return 0;
}

int MachMessengerService::getAppSystemPolicy() {
    messenger_.notServed("getAppSystemPolicy");
    return 0;
}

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

// The QString argument is unnamed and never read; the uchar answer is 0 for any user passed in.
uchar MachMessengerService::checkStatusUser(const QString &) {
    messenger_.notServed("checkStatusUser");
    return 0;
}

uchar MachMessengerService::getAlertKeepFrontStatusForUser(const QString &) {
    messenger_.notServed("getAlertKeepFrontStatusForUser");
    return 0;
}

// Answers 0 without consulting LogFlusher::getExportOnLogFlush, which gives 1 when export is on.
uchar MachMessengerService::getExportOnLogFlush() {
    messenger_.notServed("getExportOnLogFlush");
    return 0;
}

uchar MachMessengerService::getFloodStatus() {
    messenger_.notServed("getFloodStatus");
    return 0;
}

uchar MachMessengerService::getLogFlushMode() {
    messenger_.notServed("getLogFlushMode");
    return 0;
}

uchar MachMessengerService::isAuthorizedUser(const QString &) {
    messenger_.notServed("isAuthorizedUser");
    return 0;
}

// Both rule-processing calls drop the rule bytes and the two flag bytes and answer 0.
uchar MachMessengerService::processAppRule_add_refreshPrefs(const QByteArray &, uchar, uchar) {
    messenger_.notServed("processAppRule_add_refreshPrefs");
    return 0;
}

uchar MachMessengerService::processRule_add_refreshPrefs(const QByteArray &, uchar, uchar) {
    messenger_.notServed("processRule_add_refreshPrefs");
    return 0;
}

// The replace calls ignore both the old and the new rule bytes.
uchar MachMessengerService::replaceAppRule_withRule(const QByteArray &, const QByteArray &) {
    messenger_.notServed("replaceAppRule_withRule");
    return 0;
}

uchar MachMessengerService::replaceRule_withRule(const QByteArray &, const QByteArray &) {
    messenger_.notServed("replaceRule_withRule");
    return 0;
}

// Zero in the method's own width: uint here, ushort for the threshold below.
uint MachMessengerService::getStealthStatus() {
    messenger_.notServed("getStealthStatus");
    return 0;
}

ushort MachMessengerService::getThresholdValue() {
    messenger_.notServed("getThresholdValue");
    return 0;
}

// The void calls from here on have no reply value at all: notServed is their only action and every
// argument is discarded.
void MachMessengerService::addNewAuthorizedUser_add(const QString &, uchar) {
    messenger_.notServed("addNewAuthorizedUser_add");
}

void MachMessengerService::checkForInvalidApps() {
    messenger_.notServed("checkForInvalidApps");
}

void MachMessengerService::clearIgnoreListForUser(const QString &) {
    messenger_.notServed("clearIgnoreListForUser");
}

void MachMessengerService::newLocationNotice() {
    messenger_.notServed("newLocationNotice");
}

void MachMessengerService::processNewAlertUser_add(const QString &, uchar) {
    messenger_.notServed("processNewAlertUser_add");
}

void MachMessengerService::setAlerterKeepFront_forUser(uchar, const QString &) {
    messenger_.notServed("setAlerterKeepFront_forUser");
}

void MachMessengerService::setAppPolicy(int) {
    messenger_.notServed("setAppPolicy");
}

void MachMessengerService::setAppSystemPolicy(uchar) {
    messenger_.notServed("setAppSystemPolicy");
}

void MachMessengerService::setAutoRespondStatus_withTime_withAction(uchar, int, int) {
    messenger_.notServed("setAutoRespondStatus_withTime_withAction");
}

void MachMessengerService::setClassicState(uchar) {
    messenger_.notServed("setClassicState");
}

// LogFlusher::setExportOnLogFlush is not called from here.
void MachMessengerService::setExportOnLogFlush(uchar) {
    messenger_.notServed("setExportOnLogFlush");
}

void MachMessengerService::setFirewallActivePolicy(int) {
    messenger_.notServed("setFirewallActivePolicy");
}

void MachMessengerService::setFirewallActivePolicyAlerter(int) {
    messenger_.notServed("setFirewallActivePolicyAlerter");
}

void MachMessengerService::setFloodCheckStatus(uchar) {
    messenger_.notServed("setFloodCheckStatus");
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

// Likewise LogFlusher::setLogFlushMode is not called, so this method itself computes no flush date
// and starts no timer.
void MachMessengerService::setLogFlushMode(uchar) {
    messenger_.notServed("setLogFlushMode");
}

void MachMessengerService::setLoopbackStatus(uchar) {
    messenger_.notServed("setLoopbackStatus");
}

void MachMessengerService::setNewFloodThreshold(ushort) {
    messenger_.notServed("setNewFloodThreshold");
}

void MachMessengerService::setStatusMode_forUser(uchar, const QString &) {
    messenger_.notServed("setStatusMode_forUser");
}

void MachMessengerService::setStealthStatus(uint) {
    messenger_.notServed("setStealthStatus");
}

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

// validateApplications takes no arguments; like checkForInvalidApps above, it only reports its
// name to notServed.
void MachMessengerService::validateApplications() {
    messenger_.notServed("validateApplications");
}

}  // namespace brs::daemon
