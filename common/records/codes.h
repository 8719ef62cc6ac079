// Flag words, policy bits, selectors and result codes shared by the driver,
// the daemon and every client.
#pragma once

#include <cstdint>

namespace brs {

// Event flag word (brisel_message_entry::flags).
inline constexpr int32_t EVT_ASK = 0x00000001;
inline constexpr int32_t EVT_LOG = 0x00000002;
inline constexpr int32_t EVT_TCP = 0x00000004;
inline constexpr int32_t EVT_UDP = 0x00000008;
inline constexpr int32_t EVT_ICMP = 0x00000010;
inline constexpr int32_t EVT_DENIED = 0x00000080;
inline constexpr int32_t EVT_ALLOWED = 0x00000100;
inline constexpr int32_t EVT_ALERT = 0x00000200;
inline constexpr int32_t EVT_OUTBOUND = 0x00000800;
inline constexpr int32_t EVT_NO_DISPATCH = 0x00004000;
inline constexpr int32_t EVT_RULE_EXPIRED = 0x00008000;
inline constexpr int32_t EVT_APP = 0x00020000;
inline constexpr int32_t EVT_INFO = 0x00100000;
inline constexpr int32_t EVT_STEALTH = 0x00200000;
inline constexpr int32_t EVT_APPS_CHANGED = 0x00400000;

// Rule flag word (rule_entry::flags).
inline constexpr int32_t RULE_ASK = 0x00000001;
inline constexpr int32_t RULE_LOG = 0x00000002;
inline constexpr int32_t RULE_TCP = 0x00000004;
inline constexpr int32_t RULE_UDP = 0x00000008;
inline constexpr int32_t RULE_ICMP = 0x00000010;
inline constexpr int32_t RULE_IN = 0x00000020;
inline constexpr int32_t RULE_OUT = 0x00000040;
inline constexpr int32_t RULE_DENY = 0x00000080;
inline constexpr int32_t RULE_ALLOW = 0x00000100;
inline constexpr int32_t RULE_ALERT = 0x00000200;
inline constexpr int32_t RULE_IFACE = 0x00002000;
inline constexpr int32_t RULE_KEEP_STATE = 0x00080000;

// Application rule flag word (app_rule_entry::flags).
inline constexpr int32_t APP_LOG = 0x00000002;
inline constexpr int32_t APP_DENY = 0x00000080;
inline constexpr int32_t APP_ALLOW = 0x00000100;
inline constexpr int32_t APP_ALERT = 0x00000200;
inline constexpr int32_t APP_ALL_USERS = 0x00040000;

// Policy word bits.
inline constexpr int32_t POLICY_ASK = 0x01;
inline constexpr int32_t POLICY_LOG = 0x02;
inline constexpr int32_t POLICY_DENY = 0x04;
inline constexpr int32_t POLICY_ALLOW = 0x08;
inline constexpr int32_t POLICY_ALERT = 0x10;
inline constexpr int32_t POLICY_KEEP_STATE = 0x20;
inline constexpr int32_t POLICY_STEALTH = 0x40;
inline constexpr int32_t POLICY_STEALTH_LOG = 0x80;

// Policy selectors: policies, switches and the tables of the statistics call.
inline constexpr int SEL_TCP_IN = 2;
inline constexpr int SEL_TCP_OUT = 3;
inline constexpr int SEL_TCP_ASK_IN = 4;
inline constexpr int SEL_TCP_ASK_OUT = 5;  // the driver's own; no process reads or sets it
inline constexpr int SEL_UDP_IN = 6;
inline constexpr int SEL_UDP_OUT = 7;
inline constexpr int SEL_ICMP_IN = 8;
inline constexpr int SEL_ICMP_OUT = 9;
inline constexpr int SEL_APPS = 10;
inline constexpr int SEL_APP_POLICY = 11;
inline constexpr int SEL_FIREWALL_OFF = 12;
inline constexpr int SEL_LOOPBACK = 13;
inline constexpr int SEL_APP_SYSTEM = 14;
inline constexpr int SEL_FLOOD_INFO = 15;
inline constexpr int SEL_IPFW = 16;
inline constexpr int SEL_CLASSIC = 17;

inline constexpr int kFirstRuleTable = SEL_TCP_IN;
inline constexpr int kLastRuleTable = SEL_ICMP_OUT;
inline bool isRuleTableSelector(int sel) {
    return sel >= kFirstRuleTable && sel <= kLastRuleTable && sel != SEL_TCP_ASK_OUT;
}

// Results of the daemon's rule and application rule operations.
inline constexpr uint8_t kRuleDone = 0;
inline constexpr uint8_t kRuleDuplicate = 1;
inline constexpr uint8_t kRuleFailed = 2;

// The TCP flag bit the flood detector looks at.
inline constexpr int32_t TCP_FLAG_SYN = 0x02;

}  // namespace brs
