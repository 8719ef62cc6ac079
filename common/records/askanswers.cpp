/*
 * Turns a daemon event into the rule that answers it: flags come from the event's flag word, while
 * addresses, interface, unit, user and path are copied as they are. Only the low end of each event
 * port is used, and widenedPort widens it.
 */
#include "records/askanswers.h"

#include "records/codes.h"

namespace brs {

port_pair widenedPort(uint16_t port) {
    // 0xC000 is 49152, so a port of 50000 becomes any port while 80 stays {80, 80}.
    if (port >= 0xC000) return kAllPorts;
    return {port, port};
}

rule_entry ruleFromAskAnswer(const brisel_message_entry& event, bool allow, uint32_t expires,
                             const std::string& comment) {
    rule_entry rule;
    // TCP is tested first and wins when both bits are set; an event with neither bit becomes ICMP.
    const int32_t protocol = (event.flags & EVT_TCP)   ? RULE_TCP
                             : (event.flags & EVT_UDP) ? RULE_UDP
                                                       : RULE_ICMP;
    rule.flags = (allow ? RULE_ALLOW : RULE_DENY) | protocol | RULE_IN | RULE_IFACE;
    rule.src_mask = 32;
    rule.dst_mask = 32;
    rule.comment.set(comment);
    rule.src_port = widenedPort(event.src_port.low);
    rule.dst_port = widenedPort(event.dst_port.low);
    rule.unit = event.unit;
    rule.interface_name = event.interface_name;
    rule.expires = expires;
    rule.src_addr = event.src_addr;
    rule.dst_addr = event.dst_addr;
    return rule;
}

app_rule_entry appRuleFromEvent(const brisel_message_entry& event) {
    app_rule_entry rule;
    rule.app_path = event.app_path;
    // The rule reverses the event's outcome.
    rule.flags = (event.flags & EVT_ALLOWED) ? (APP_DENY | APP_LOG) : APP_ALLOW;
    rule.uid = static_cast<int32_t>(event.uid);
    rule.mask = 0;
    rule.addr = 0xFFFFFFFF;
    return rule;
}

}  // namespace brs
