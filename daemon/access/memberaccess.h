// Who may call each member of the daemon's protocols: one table, consulted
// by the channel layer for every call before the service object sees it.
// The caller's account comes from the bus, never from the call's
// arguments; the connection key only proves that the caller runs on this
// machine, which every local account does.
#pragma once

#include <QtCore/QString>

#include <functional>
#include <optional>
#include <span>

#include "callerclasses.h"
#include "hvcaller.h"
#include "sentasks.h"

namespace brs::daemon {

// The services whose own clients get a little more than other callers.
inline constexpr const char* kAlerterService = "BRSDaemonServerForAlerter";
inline constexpr const char* kStatusItemService = "BRSDaemonServerForStatusItem";

enum class MemberRule {
    // Reading members, the name server and notices that change nothing.
    Everyone,
    // Changes to rules, policies, switches, logs, flood settings,
    // auto-respond, the user lists and users' files: administrators and
    // authorized users.
    Administrators,
    // The alert application's announcements: also alert users.
    AlerterAnnouncement,
    // Answers to an ask (a rule added on the alert application's service):
    // also alert users, for the answer to an ask the daemon sent them, once.
    // Removing a rule stays with the administrators.
    AskAnswer,
    // Switching filtering on or off from the status item's service: also
    // status users.
    StatusSwitch,
    // addNewAuthorizedUser:add: a caller adds only its own account, and
    // only when the authority grants it the administrator action; it
    // removes only its own account. Administrators add and remove anyone.
    OwnAuthorization,
};

struct MemberAccess {
    const char* member;  // the bus member name
    MemberRule rule;
};

// Every member of BRSDaemonProtocol, BRSDaemonStatusProtocol and
// BRSDaemonPNSProtocol, once.
std::span<const MemberAccess> daemonMemberTable();
// The member's rule; nullopt for a member the table does not know.
std::optional<MemberRule> ruleFor(const QString& member);

class DaemonAccess : public HVAccessPolicy {
public:
    // Whether the administrator action is granted to the call's sender (its
    // bus name as the subject, without interaction).
    using AdminGrant = std::function<bool(const HVIncomingCall&)>;

    // An alert user who is not authorized adds only the answer to an ask in
    // asks, once.
    DaemonAccess(const CallerClasses& classes, AdminGrant adminGranted, SentAsks& asks);

    // Refusals are logged as "BRSDaemon: Refused <member> from uid <uid>"
    // (or "from a sender that has left the bus"), at most once a minute per
    // caller and member. Only members open to everyone are admitted from a
    // sender the bus no longer knows.
    bool admits(const HVIncomingCall& call) override;

private:
    bool decide(const HVIncomingCall& call, MemberRule rule) const;
    bool mayChangeAuthorization(const HVIncomingCall& call) const;
    bool answersAnAsk(const HVIncomingCall& call) const;

    const CallerClasses& classes_;
    AdminGrant adminGranted_;
    SentAsks& asks_;
    HVRefusalLog refusals_;
};

}  // namespace brs::daemon
