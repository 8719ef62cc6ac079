// The asks the daemon sent to alert users' applications, so that an alert
// user who is not authorized adds only the rule that answers one of them:
// for a packet ask, the rule the alert application builds from it (allow or
// deny, with the comment and expiry the user chose); for an application
// alert, its reversal. Each ask is answered once and kept for a bounded
// time; the oldest are forgotten first.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>

#include "records/records.h"

namespace brs::daemon {

class SentAsks {
public:
    // How long an ask waits for its answer (an alert window may wait for
    // its user a while).
    static constexpr std::chrono::minutes kLifetime{15};
    // At most this many unanswered asks per account.
    static constexpr std::size_t kMaxPerAccount = 256;

    using Clock = std::chrono::steady_clock;

    // The ask (or application alert) event went to the application of uid.
    void remember(uint32_t uid, const brisel_message_entry& event, Clock::time_point now = Clock::now());
    // True, and the ask is forgotten, when rule answers an unexpired ask
    // sent to uid.
    bool takeAnswer(uint32_t uid, const rule_entry& rule, Clock::time_point now = Clock::now());
    bool takeAppAnswer(uint32_t uid, const app_rule_entry& rule, Clock::time_point now = Clock::now());

private:
    struct Sent {
        brisel_message_entry event;
        Clock::time_point at;
    };
    template <typename Matches>
    bool take(uint32_t uid, Clock::time_point now, Matches matches);

    std::mutex mutex_;
    std::map<uint32_t, std::deque<Sent>> sent_;
};

}  // namespace brs::daemon
