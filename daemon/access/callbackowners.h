// Who may receive the daemon's call-backs. Every local user may own the
// clients' call-back names on the bus, so before the daemon sends to one it
// asks the bus which account owns it: the alert application's names must be
// owned by an alert user, the pane's log hand-off by an authorized user, the
// status item's name by a status user (administrators always qualify), and,
// where logind runs, by a user with an active session. A name owned by
// anyone else gets nothing, and one log line a minute per owner and name.
#pragma once

#include <QtCore/QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "callerclasses.h"

class HVServiceLink;

namespace brs::daemon {

class CallbackOwners {
public:
    // Whether the account has an active login session; nullopt when no
    // logind answers (sessions then do not restrict).
    using ActiveSession = std::function<std::optional<bool>(uint32_t uid)>;
    // How long one answer about an owner is reused: every alert asks, and
    // the answer costs a settings read and a question to logind.
    static constexpr std::chrono::seconds kAnswerLifetime{1};

    CallbackOwners(const CallerClasses& classes, ActiveSession activeSession);

    // The list whose users may own the call-back name serviceName; nullopt
    // for names any owner may have.
    static std::optional<UserList> listFor(const QString& serviceName);

    // Whether the owner of link may receive serviceName's call-backs.
    bool admits(const HVServiceLink& link);
    bool admitsOwner(const QString& serviceName, uint32_t uid);

private:
    bool decide(UserList list, uint32_t uid) const;

    const CallerClasses& classes_;
    ActiveSession activeSession_;
    HVRefusalLog refusals_;
    std::mutex mutex_;
    std::map<std::pair<UserList, uint32_t>,
             std::pair<bool, std::chrono::steady_clock::time_point>>
        answers_;
};

}  // namespace brs::daemon
