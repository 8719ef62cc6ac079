// One rule as one line of text, as the command-line client reads and
// writes rules and as the configuration file holds them:
//
//   ACTION PROTO DIR from ADDR [port PORTS] to ADDR [port PORTS]
//          [log] [alert] [keep-state] [device IFACE] [until DATE]
//          [comment 'TEXT']
//
// ACTION is allow, deny or ask; PROTO tcp, udp or icmp; DIR in or out. ADDR
// is an address text of the rule notation (rulenotation.h): "any",
// "10.x.x.x", "10.0.0.1", "10.0.0.0/8". PORTS is "all", "P" or "P-Q"; an
// ICMP rule names its types on the source side with "type" instead of
// "port" and has no destination ports. A missing port clause means all
// ports (all types). IFACE is a kernel interface name ("eth0"). DATE is
// "YYYY-MM-DDTHH:MM[:SS]" in local time, or with a trailing "Z" in UTC.
// TEXT is single-quoted; a quote or backslash inside is written "\'" or
// "\\".
//
// Application rules:
//
//   ACTION 'PATH' [user all|UID|NAME] [to ADDR] [log] [alert]
//
// The checks are the rule sheet's: addresses and ports in the notation,
// asking only for incoming TCP, keep state only for incoming allow rules,
// no expiry date in the past.
#pragma once

#include <QtCore/QString>
#include <cstdint>
#include <optional>

#include "records/records.h"

namespace brs {

template <typename Record>
struct LineParse {
    std::optional<Record> record;
    QString error;  // what is wrong, when record is empty
};

// The rule of a line. now (seconds since 1970) is the moment expiry dates
// are checked against; 0 skips that check.
LineParse<rule_entry> parseRuleLine(const QString& line, uint32_t now = 0);
// The line of a rule; parseRuleLine gives the same rule back (counters and
// links aside).
QString ruleLineText(const rule_entry& rule);

LineParse<app_rule_entry> parseAppRuleLine(const QString& line);
QString appRuleLineText(const app_rule_entry& rule);

// The fields a line stands for: counters, links and the driver's own
// fields cleared, so two records of the same rule compare equal.
rule_entry ruleLineFields(rule_entry rule);
app_rule_entry appRuleLineFields(app_rule_entry rule);

// Exact address text: the notation's short form where it stands for the
// same address and mask, "A.B.C.D/M" otherwise.
QString exactAddressText(uint16_t maskBits, uint32_t address);

}  // namespace brs
