// The configuration report's text: a plain-text summary of the whole
// firewall configuration in UTF-8 with carriage-return line ends, holding
// what the pane's panels show, read from the daemon as they read it: the
// rule tables, the default policies and switches, the application rules in
// the application outline's order and the application defaults. The pane
// writes it to the user's desktop; brsctl prints it.
#pragma once

#include <QtCore/QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "records/records.h"

class HVDaemonClient;

struct BRSReportConfiguration {
    bool firewallActive = true;
    // Each protocol's rules in table order: incoming, then outgoing.
    std::vector<brs::rule_entry> tcpRules, udpRules, icmpRules;
    // Default policy words.
    int32_t tcpIn = 0, tcpOut = 0, udpIn = 0, udpOut = 0, icmpIn = 0, icmpOut = 0;
    bool loopback = false;
    bool ipfw = false;
    uint32_t stealth = 0;
    // In the application outline's order.
    std::vector<brs::app_rule_entry> appRules;
    int32_t appPolicy = 0;
    bool appSystem = false;
    bool classic = false;
    QString version;    // the version of the program reporting
    QString osVersion;  // the operating system's
};

// The report's text.
QString brsConfigurationReportText(const BRSReportConfiguration& configuration);

// One rule's line: the action word, then addresses, ports, direction,
// device, expiry, options and comment. TCP rows may say "Ask".
QString brsReportRuleLine(const brs::rule_entry& rule, bool tcp);
QString brsReportAppRuleLine(const brs::app_rule_entry& rule);

// The application rules ordered by applications, by the name of their
// executable, case-insensitively; within one, the rules with the default
// action first, each group in the daemon's order. A program without the
// application outline (brsctl) reports in this order.
std::vector<brs::app_rule_entry> brsAppRulesByProgramName(std::vector<brs::app_rule_entry> rules,
                                                          bool defaultAllows);

// How a program orders the report's application rules (the pane: as its
// outline shows them).
using BRSAppRuleOrder =
    std::function<std::vector<brs::app_rule_entry>(std::vector<brs::app_rule_entry>, bool)>;

// The configuration from the daemon, all but the version; nullopt when it
// could not be read whole (the connection's failure handler has run).
std::optional<BRSReportConfiguration> brsReadReportConfiguration(
    HVDaemonClient& daemon, const BRSAppRuleOrder& order = brsAppRulesByProgramName);

