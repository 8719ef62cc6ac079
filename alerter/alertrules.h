// What the alert windows show and the rules their answers make: the text
// forms of addresses, masks, port pairs and protocols, the rule an ask
// answer becomes, the application rule a reversed application alert
// becomes, and how auto-respond answers each kind of alert.
#pragma once

#include <cstdint>
#include <string>

#include "records/askanswers.h"
#include "records/records.h"

namespace brs::alerter {

// The codes the alert windows end their sessions with.
namespace code {
inline constexpr int kAskAllow = 0;
inline constexpr int kAskDeny = 1;
inline constexpr int kAskUntilDate = 2;
inline constexpr int kAskIgnore = 3;
inline constexpr int kNoticeOK = 0;
inline constexpr int kAppDismiss = 0;
inline constexpr int kAppReverse = 1;
inline constexpr int kFloodIgnoreAlways = 0;
inline constexpr int kFloodDismiss = 1;
inline constexpr int kFloodIgnoreMinutes = 2;
// A session ended by the auto-respond timer.
inline constexpr int kAborted = -1001;
}  // namespace code

// The auto-respond action: 0 allow, 1 deny, anything else ignore.
int askAnswerForAutoRespond(int respondAction);
int appAnswerForAutoRespond(int respondAction, bool eventAllowed);

// The rules an answer makes (shared with the daemon, which checks them).
using brs::appRuleFromEvent;
using brs::ruleFromAskAnswer;
using brs::widenedPort;

// "%d" when high is 0, "%d-%d" unless the pair is 0-65535, else allText.
std::string portPairText(port_pair ports, const std::string& allText);
// An address shown with its mask bits: 8 "a.x.x.x", 16 "a.b.x.x", 24
// "a.b.c.x", 32 the whole address, anything else anyText.
std::string maskedAddressText(uint32_t address, uint16_t maskBits, const std::string& anyText);
// "TCP", "UDP" or "ICMP" by the first protocol bit, else unknownText.
std::string protocolWord(int32_t flags, const std::string& unknownText);

}  // namespace brs::alerter
