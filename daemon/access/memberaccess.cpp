/*
 * Holds the member-to-rule table and the DaemonAccess policy that applies it to incoming calls.
 * ruleFor looks a member up in a hash built once from kTable. admits refuses members without a
 * line, admits Everyone members from any sender, and passes the other rules to decide. decide
 * tries, in order, administrator, OwnAuthorization, authorized user and then the rule's own
 * narrower grant. AskAnswer grants consume a matching entry in the shared SentAsks, and adding an
 * account under OwnAuthorization also needs the AdminGrant callback.
 */
#include "memberaccess.h"

#include <QtCore/QHash>

#include <array>

#include "syslogger.h"
#include "users/accounts.h"

namespace brs::daemon {
namespace {

using enum MemberRule;

// A new member of a daemon protocol gets its line here; the access test
// fails for a member without one.
constexpr std::array kTable = {
    // Announcements and notices.
    MemberAccess{"alerterIsRunningNotification", AlerterAnnouncement},
    MemberAccess{"alerterIsClosingNotification", AlerterAnnouncement},
    MemberAccess{"prefsIsRunningNotification", Everyone},
    MemberAccess{"updateStatusItemState", Everyone},
    MemberAccess{"getNameServer", Everyone},
    // Rules and application rules.
    MemberAccess{"processRule_add_refreshPrefs", AskAnswer},
    MemberAccess{"replaceRule_withRule", Administrators},
    MemberAccess{"processAppRule_add_refreshPrefs", AskAnswer},
    MemberAccess{"replaceAppRule_withRule", Administrators},
    MemberAccess{"applyRuleSet_appRules_policies", Administrators},
    MemberAccess{"getTCPInputRuleListing", Everyone},
    MemberAccess{"getTCPOutputRuleListing", Everyone},
    MemberAccess{"getUDPInputRuleListing", Everyone},
    MemberAccess{"getUDPOutputRuleListing", Everyone},
    MemberAccess{"getICMPInputRuleListing", Everyone},
    MemberAccess{"getICMPOutputRuleListing", Everyone},
    MemberAccess{"getAppListing", Everyone},
    MemberAccess{"getAppChecksum", Everyone},
    // Re-checks the applications' files: changes what the driver marks stale.
    MemberAccess{"validateApplications", Administrators},
    // Only tells the pane when the driver has stale applications.
    MemberAccess{"checkForInvalidApps", Everyone},
    // Default policies and switches.
    MemberAccess{"getTCPInputPolicy", Everyone},
    MemberAccess{"getTCPOutputPolicy", Everyone},
    MemberAccess{"getUDPInputPolicy", Everyone},
    MemberAccess{"getUDPOutputPolicy", Everyone},
    MemberAccess{"getICMPInputPolicy", Everyone},
    MemberAccess{"getICMPOutputPolicy", Everyone},
    MemberAccess{"setTCPInputDefault", Administrators},
    MemberAccess{"setTCPOutputDefault", Administrators},
    MemberAccess{"setUDPInputDefault", Administrators},
    MemberAccess{"setUDPOutputDefault", Administrators},
    MemberAccess{"setICMPInputDefault", Administrators},
    MemberAccess{"setICMPOutputDefault", Administrators},
    MemberAccess{"getIPFWPolicy", Everyone},
    MemberAccess{"setIPFWCompat", Administrators},
    MemberAccess{"getLoopbackPolicy", Everyone},
    MemberAccess{"setLoopbackStatus", Administrators},
    MemberAccess{"getStealthStatus", Everyone},
    MemberAccess{"setStealthStatus", Administrators},
    MemberAccess{"getClassicState", Everyone},
    MemberAccess{"setClassicState", Administrators},
    MemberAccess{"getAppPolicy", Everyone},
    MemberAccess{"setAppPolicy", Administrators},
    MemberAccess{"getAppSystemPolicy", Everyone},
    MemberAccess{"setAppSystemPolicy", Administrators},
    MemberAccess{"getFirewallActivePolicy", Everyone},
    MemberAccess{"setFirewallActivePolicy", Administrators},
    MemberAccess{"setFirewallActivePolicyAlerter", StatusSwitch},
    // Auto-respond, flood detection, logs.
    MemberAccess{"setAutoRespondStatus_withTime_withAction", Administrators},
    MemberAccess{"returnReponseStatus", Everyone},
    MemberAccess{"setFloodCheckStatus", Administrators},
    MemberAccess{"getFloodStatus", Everyone},
    MemberAccess{"setNewFloodThreshold", Administrators},
    MemberAccess{"getThresholdValue", Everyone},
    MemberAccess{"clearFirewallLog", Administrators},
    MemberAccess{"clearAppLog", Administrators},
    MemberAccess{"setLogFlushMode", Administrators},
    MemberAccess{"getLogFlushMode", Everyone},
    MemberAccess{"getLogFlushDate", Everyone},
    MemberAccess{"setExportOnLogFlush", Administrators},
    MemberAccess{"getExportOnLogFlush", Everyone},
    // Locations: the notice only makes the daemon look at the system's
    // current location, as its own watch does.
    MemberAccess{"newLocationNotice", Everyone},
    MemberAccess{"getCurrentLocation", Everyone},
    // Users.
    MemberAccess{"processNewAlertUser_add", Administrators},
    MemberAccess{"getAlertUserList", Everyone},
    MemberAccess{"addNewAuthorizedUser_add", OwnAuthorization},
    MemberAccess{"isAuthorizedUser", Everyone},
    MemberAccess{"setStatusMode_forUser", Administrators},
    MemberAccess{"checkStatusUser", Everyone},
    MemberAccess{"clearIgnoreListForUser", Administrators},
    MemberAccess{"setAlerterKeepFront_forUser", Administrators},
    MemberAccess{"getAlertKeepFrontStatusForUser", Everyone},
};

// Built once, on first use, as a function-local static whose initialization C++ makes thread-safe;
// if a member appeared twice in kTable, QHash::insert would keep the later rule.
const QHash<QString, MemberRule>& rulesByMember() {
    static const QHash<QString, MemberRule> rules = [] {
        QHash<QString, MemberRule> byMember;
        for (const MemberAccess& line : kTable) byMember.insert(QString::fromLatin1(line.member), line.rule);
        return byMember;
    }();
    return rules;
}

// A missing argument counts as false; the argument is read as a uchar, so any nonzero byte, such
// as 1 or 255, counts as true.
bool argumentIsTrue(const HVIncomingCall& call, qsizetype index) {
    return call.arguments.size() > index && call.arguments[index].value<uchar>() != 0;
}

}  // namespace

// Exposes kTable itself, in table order, without going through the hash.
std::span<const MemberAccess> daemonMemberTable() {
    return kTable;
}

std::optional<MemberRule> ruleFor(const QString& member) {
    const auto& rules = rulesByMember();
    const auto found = rules.constFind(member);
    if (found == rules.constEnd()) return std::nullopt;
    return *found;
}

DaemonAccess::DaemonAccess(const CallerClasses& classes, AdminGrant adminGranted, SentAsks& asks)
    : classes_(classes), adminGranted_(std::move(adminGranted)), asks_(asks) {}

bool DaemonAccess::admits(const HVIncomingCall& call) {
    const std::optional<MemberRule> rule = ruleFor(call.member);
    // A member without a line is refused: nobody decided who may call it.
    if (rule && (*rule == Everyone || (call.caller && decide(call, *rule)))) return true;
    // Senders that have left the bus all share the kUnknownSender key, so they share one log
    // throttle per member.
    const uint32_t uid = call.caller ? call.caller->uid : HVRefusalLog::kUnknownSender;
    if (refusals_.shouldLog(uid, call.member.toStdString())) {
        if (call.caller) {
            logMessage("BRSDaemon: Refused %s from uid %u\n", qPrintable(call.member), uid);
        } else {
            logMessage("BRSDaemon: Refused %s from a sender that has left the bus\n",
                       qPrintable(call.member));
        }
    }
    return false;
}

// Precondition: call.caller is set, which admits checks before calling.
bool DaemonAccess::decide(const HVIncomingCall& call, MemberRule rule) const {
    const uint32_t uid = call.caller->uid;
    if (classes_.isAdministrator(uid)) return true;
    // Checked before the authorized-user test, so an authorized user who is not an administrator
    // still gets only the own-account rule for this member.
    if (rule == OwnAuthorization) return mayChangeAuthorization(call);
    // Authorized users pass every remaining rule: Administrators, AlerterAnnouncement, AskAnswer
    // and StatusSwitch.
    if (classes_.inList(uid, UserList::Authorized)) return true;
    switch (rule) {
        case AlerterAnnouncement:
            return classes_.inList(uid, UserList::Alert);
        // All four must hold: the alerter service, a true add flag, an alert user and an
        // unconsumed matching ask; a removal, with the flag false, is refused here.
        case AskAnswer:
            // processRule / processAppRule: (record, add, refreshPrefs).
            return call.serviceName == QLatin1String(kAlerterService) &&
                   argumentIsTrue(call, 1) && classes_.inList(uid, UserList::Alert) &&
                   answersAnAsk(call);
        case StatusSwitch:
            return call.serviceName == QLatin1String(kStatusItemService) &&
                   classes_.inList(uid, UserList::Status);
        // Administrators and any other rule end here as false for a caller who is neither
        // administrator nor authorized.
        default:
            return false;
    }
}

// The first argument holds the encoded record, and the member name picks the app or the packet
// format; a record that fails to decode is refused before any ask is consumed.
bool DaemonAccess::answersAnAsk(const HVIncomingCall& call) const {
    if (call.arguments.isEmpty()) return false;
    const QByteArray data = call.arguments[0].toByteArray();
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(data.constData()),
                                         static_cast<std::size_t>(data.size()));
    if (call.member == QLatin1String("processAppRule_add_refreshPrefs")) {
        const auto rule = decodeRecord<app_rule_entry>(bytes);
        // A successful take removes the ask, so repeating the same call is refused.
        return rule && asks_.takeAppAnswer(call.caller->uid, *rule);
    }
    const auto rule = decodeRecord<rule_entry>(bytes);
    return rule && asks_.takeAnswer(call.caller->uid, *rule);
}

bool DaemonAccess::mayChangeAuthorization(const HVIncomingCall& call) const {
    // (user name, add): the name must be the caller's own account.
    if (call.arguments.size() < 2) return false;
    // The name is resolved through the account database, and its uid must equal the caller's uid
    // as reported by the bus.
    const auto account = users::findAccount(call.arguments[0].toString().toStdString());
    if (!account || account->uid != call.caller->uid) return false;
    // Removing one's own account, with the add flag false, needs no authority; adding needs
    // AdminGrant, and is refused when no AdminGrant was given.
    if (!argumentIsTrue(call, 1)) return true;
    return adminGranted_ && adminGranted_(call);
}

}  // namespace brs::daemon
