// The rules an alert application makes from what the daemon sent it: the
// answer to an ask and the reversal of an application alert. The alert
// application builds them; the daemon builds the same to check that what an
// alert user sends is the answer to an ask it sent that user, nothing else.
#pragma once

#include <cstdint>
#include <string>

#include "records/records.h"

namespace brs {

// A port of the dynamic range (49152 and up) becomes any port; a lower one
// stays exact.
port_pair widenedPort(uint16_t port);

// The rule an ask answer makes: allow or deny, the event's protocol,
// inbound on the event's interface, exact addresses (32/32), widened ports,
// the comment (bounded to 100 bytes), expiry 0 for never.
rule_entry ruleFromAskAnswer(const brisel_message_entry& event, bool allow, uint32_t expires,
                             const std::string& comment);

// The application rule of a reversed application alert: the reported path
// exactly, allow for a denied event, deny and log for an allowed one, the
// event's user, any address.
app_rule_entry appRuleFromEvent(const brisel_message_entry& event);

}  // namespace brs
