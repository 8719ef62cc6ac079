/*
 * Decides whether the daemon may send a call-back to a bus name. listFor maps the name to a user
 * list, admits asks the bus for the name's owner, and admitsOwner checks that owner's uid against
 * the list and, through decide, the ActiveSession callback. Each (list, uid) answer is cached in
 * answers_ under mutex_ for kAnswerLifetime, so decide runs only on a miss or a stale entry.
 * Refusals go through refusals_, which decides whether a given owner and name is logged this time.
 */
#include "callbackowners.h"

#include "hvservicelink.h"
#include "syslogger.h"

namespace brs::daemon {
namespace {

// Wording for the refusal log line; the empty string is reached only by a value outside the three
// enumerators.
const char* describe(UserList list) {
    switch (list) {
        case UserList::Authorized:
            return "an authorized user";
        case UserList::Alert:
            return "an alert user";
        case UserList::Status:
            return "a status user";
    }
    return "";
}

}  // namespace

CallbackOwners::CallbackOwners(const CallerClasses& classes, ActiveSession activeSession)
    : classes_(classes), activeSession_(std::move(activeSession)) {}

// Names not matched here return nullopt, which both admits and admitsOwner treat as open to any
// owner.
std::optional<UserList> CallbackOwners::listFor(const QString& serviceName) {
    if (serviceName == QLatin1String("BRSAlerterServerForDaemon") ||
        serviceName == QLatin1String("BRSAlerterServerForDaemonPrefs") ||
        serviceName == QLatin1String("BRSAlerterFloodServer")) {
        return UserList::Alert;
    }
    // The log hand-off: its receiver empties the logs (or never does).
    if (serviceName == QLatin1String("BRSPrefsServerForDaemonLog")) return UserList::Authorized;
    if (serviceName == QLatin1String("BRSStatusItemServerForDaemonPrefs")) return UserList::Status;
    return std::nullopt;
}

bool CallbackOwners::admits(const HVServiceLink& link) {
    // Unrestricted names skip the owner lookup entirely.
    if (!listFor(link.serviceName())) return true;
    const std::optional<HVCaller> owner = link.ownerCredentials();
    // An owner the bus cannot report is refused, and its log throttle is keyed by kUnknownSender
    // instead of a uid.
    if (!owner) {
        if (refusals_.shouldLog(HVRefusalLog::kUnknownSender, link.serviceName().toStdString())) {
            logMessage("BRSDaemon: Not sending to %s: the bus does not know its owner\n",
                       qPrintable(link.serviceName()));
        }
        return false;
    }
    return admitsOwner(link.serviceName(), owner->uid);
}

bool CallbackOwners::admitsOwner(const QString& serviceName, uint32_t uid) {
    const std::optional<UserList> list = listFor(serviceName);
    // Administrators bypass both the cache and the list check.
    if (!list || classes_.isAdministrator(uid)) return true;
    const auto now = std::chrono::steady_clock::now();
    bool admitted = false;
    bool known = false;
    {
        std::lock_guard lock(mutex_);
        auto found = answers_.find({*list, uid});
        // A cached answer is reused only while younger than kAnswerLifetime; one stored at time t
        // serves calls up to just before t plus one second.
        if (found != answers_.end() && now - found->second.second < kAnswerLifetime) {
            admitted = found->second.first;
            known = true;
        }
    }
    // decide runs without the lock because it reads the settings and may ask logind, so concurrent
    // misses can both decide and the last store wins.
    if (!known) {
        admitted = decide(*list, uid);
        std::lock_guard lock(mutex_);
        answers_[{*list, uid}] = {admitted, now};
    }
    // Cached refusals are logged too; refusals_ throttles repeats per uid and name.
    if (!admitted && refusals_.shouldLog(uid, serviceName.toStdString())) {
        logMessage("BRSDaemon: Not sending to %s: its owner, uid %u, is not %s with an active "
                   "session\n",
                   qPrintable(serviceName), uid, describe(*list));
    }
    return admitted;
}

bool CallbackOwners::decide(UserList list, uint32_t uid) const {
    if (!classes_.inList(uid, list)) return false;
    // With no callback, or a nullopt answer when logind is absent, value_or(true) admits any
    // listed user regardless of sessions.
    const std::optional<bool> active = activeSession_ ? activeSession_(uid) : std::nullopt;
    return active.value_or(true);
}

}  // namespace brs::daemon
