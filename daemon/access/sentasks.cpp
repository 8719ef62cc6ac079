/*
 * Keeps, per uid, a deque of the asks sent with their send times. remember appends a new ask and
 * trims the deque; takeAnswer and takeAppAnswer search for an unexpired ask whose rebuilt rule
 * matches the answer and remove it. Every operation runs under mutex_, and matching compares
 * encoded records byte for byte.
 */
#include "sentasks.h"

#include "records/askanswers.h"
#include "records/codes.h"

namespace brs::daemon {

void SentAsks::remember(uint32_t uid, const brisel_message_entry& event, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    std::deque<Sent>& asks = sent_[uid];
    // Trims from the front only: expired asks there are dropped, and when 256 are held the oldest
    // is dropped before the push, so the deque never exceeds kMaxPerAccount.
    while (!asks.empty() && (asks.size() >= kMaxPerAccount || now - asks.front().at >= kLifetime)) {
        asks.pop_front();
    }
    asks.push_back({event, now});
}

template <typename Matches>
bool SentAsks::take(uint32_t uid, Clock::time_point now, Matches matches) {
    std::lock_guard lock(mutex_);
    auto found = sent_.find(uid);
    if (found == sent_.end()) return false;
    std::deque<Sent>& asks = found->second;
    for (auto ask = asks.begin(); ask != asks.end(); ++ask) {
        // Expired asks further back are skipped here rather than removed; a later remember trims
        // them once they reach the front.
        if (now - ask->at < kLifetime && matches(ask->event)) {
            asks.erase(ask);
            // A uid whose deque becomes empty is erased, so the map keeps no idle accounts.
            if (asks.empty()) sent_.erase(found);
            return true;
        }
    }
    return false;
}

bool SentAsks::takeAnswer(uint32_t uid, const rule_entry& rule, Clock::time_point now) {
    // The answer's own choices: allow or deny, the expiry and the comment.
    const bool allow = (rule.flags & RULE_ALLOW) != 0;
    const auto sent = encodeRecord(rule);
    return take(uid, now, [&](const brisel_message_entry& event) {
        // Only packet asks qualify here; application alerts are matched by takeAppAnswer.
        if (!(event.flags & EVT_ASK) || (event.flags & EVT_APP)) return false;
        return encodeRecord(ruleFromAskAnswer(event, allow, rule.expires, rule.comment.str())) == sent;
    });
}

bool SentAsks::takeAppAnswer(uint32_t uid, const app_rule_entry& rule, Clock::time_point now) {
    const auto sent = encodeRecord(rule);
    return take(uid, now, [&](const brisel_message_entry& event) {
        // An app answer must equal, byte for byte, the rule built from the event.
        return (event.flags & EVT_APP) && encodeRecord(appRuleFromEvent(event)) == sent;
    });
}

}  // namespace brs::daemon
