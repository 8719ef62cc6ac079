/*
 * Builds the plain-text configuration report. brsReadReportConfiguration asks the daemon, one
 * member at a time, for the six rule listings, the policy words, the stealth status and the
 * application listing. It decodes the records and orders the application rules through the given
 * order function. brsConfigurationReportText then renders that configuration section by section
 * through brsReportRuleLine and brsReportAppRuleLine, ending every line with a carriage return.
 * brsAppRulesByProgramName takes the same arguments the order function is called with.
 */
#include "notation/configreport.h"

#include <QtCore/QFileInfo>
#include <QtCore/QSysInfo>
#include <algorithm>
#include <string>

#include "brsdbustypes.h"
#include "hvdaemonclient.h"
#include "notation/rulenotation.h"
#include "records/codes.h"
#include "syslogger.h"

namespace {

using brs::app_rule_entry;
using brs::rule_entry;

// The report's addresses always use the untranslated words ("any").
const brs::NotationWords& reportWords() {
    // Built once on first use and shared by every report line.
    static const brs::NotationWords words;
    return words;
}

QString ports(brs::port_pair pair) { return QStringLiteral("%1-%2").arg(pair.low).arg(pair.high); }

// A fixed-width text field as text, never read past its width.
template <std::size_t N>
QString fieldText(const brs::TextField<N>& field) {
    return QString::fromUtf8(field.str());
}

// Ask is possible only for the TCP incoming default, and only with its POLICY_ASK bit set;
// otherwise POLICY_ALLOW picks Allow or Deny. Keep state is listed only for incoming defaults. A
// TCP-in word with the ask and log bits gives "Ask, Log\r".
QString defaultsLine(int32_t word, bool incoming, bool tcpIncoming) {
    QString action;
    if (tcpIncoming && (word & brs::POLICY_ASK) != 0) {
        action = QStringLiteral("Ask");
    } else {
        action = (word & brs::POLICY_ALLOW) != 0 ? QStringLiteral("Allow") : QStringLiteral("Deny");
    }
    QString line = action;
    if (word & brs::POLICY_ALERT) line += QStringLiteral(", Alert");
    if (word & brs::POLICY_LOG) line += QStringLiteral(", Log");
    if (incoming && (word & brs::POLICY_KEEP_STATE)) line += QStringLiteral(", Keep state");
    return line + QLatin1Char('\r');
}

QString onOff(bool on) { return on ? QStringLiteral("On") : QStringLiteral("Off"); }

QString stealthText(uint32_t word) {
    // The log bit only matters when POLICY_STEALTH is set: a word with just POLICY_STEALTH_LOG
    // still reads "Off".
    if ((word & brs::POLICY_STEALTH) == 0) return QStringLiteral("Off");
    return (word & brs::POLICY_STEALTH_LOG) != 0 ? QStringLiteral("ON w/Log")
                                                 : QStringLiteral("On w/o Log");
}

// The rules of a listing member, decoded; nullopt when the daemon could
// not be asked.
std::optional<std::vector<rule_entry>> listing(HVDaemonClient& daemon, const char* member) {
    auto records = daemon.call<QList<QByteArray>>(QLatin1String(member));
    if (!records) return std::nullopt;
    std::vector<rule_entry> rules;
    for (const QByteArray& data : *records) {
        auto rule = brs::decodeRecord<rule_entry>(std::span<const uint8_t>(
            reinterpret_cast<const uint8_t*>(data.constData()), static_cast<size_t>(data.size())));
        // A record that decodeRecord rejects is logged with its byte count and skipped, so one bad
        // record does not fail the whole listing.
        if (rule) {
            rules.push_back(*rule);
        } else {
            brs::logMessage("BRSPrefs: %s returned a record of %lld bytes", member,
                            static_cast<long long>(data.size()));
        }
    }
    return rules;
}

// Appends, so the input and output listings of one protocol share one vector, input rules first.
// Returns false when the daemon could not be asked.
bool appendListing(HVDaemonClient& daemon, const char* member, std::vector<rule_entry>& to) {
    auto rules = listing(daemon, member);
    if (!rules) return false;
    to.insert(to.end(), rules->begin(), rules->end());
    return true;
}

}  // namespace

QString brsReportRuleLine(const rule_entry& r, bool tcp) {
    QString action;
    // RULE_ALLOW is checked before RULE_ASK, and Ask is shown only for TCP. A UDP or ICMP rule
    // with only RULE_ASK reads Deny.
    if (r.flags & brs::RULE_ALLOW) {
        action = QStringLiteral("Allow");
    } else if (tcp && (r.flags & brs::RULE_ASK)) {
        action = QStringLiteral("Ask");
    } else {
        action = QStringLiteral("Deny");
    }
    QString options;
    if (r.flags & brs::RULE_ALERT) options += QStringLiteral(", alert");
    if (r.flags & brs::RULE_LOG) options += QStringLiteral(", log");
    if (r.flags & brs::RULE_KEEP_STATE) options += QStringLiteral(", keep state");
    // The interface name is shown only when RULE_IFACE is set; otherwise the line says "all".
    const QString device =
        (r.flags & brs::RULE_IFACE) ? fieldText(r.interface_name) : QStringLiteral("all");
    // Each option text starts with ", ", so a rule with only its log bit set ends in "with options
    // , log (comment)". The unit number is written directly after the device name.
    return action +
           QStringLiteral(" %1:%2 to %3:%4 %5 via %6%7 expiring %8 with options %9 (%10)\r")
               .arg(brs::createStringFromIPAndMask(r.src_mask, r.src_addr, reportWords()),
                    ports(r.src_port),
                    brs::createStringFromIPAndMask(r.dst_mask, r.dst_addr, reportWords()),
                    ports(r.dst_port),
                    (r.flags & brs::RULE_IN) ? QStringLiteral("in") : QStringLiteral("out"), device,
                    QString::number(r.unit), QString::number(r.expires), options,
                    brs::commentText(r.comment));
}

QString brsReportAppRuleLine(const app_rule_entry& r) {
    // A rule for all users is reported with user -1 instead of its stored uid.
    const int32_t user = (r.flags & brs::APP_ALL_USERS) ? -1 : r.uid;
    return QStringLiteral("%1 %2 for user %3 to %4 with options %5%6\r")
        .arg((r.flags & brs::APP_ALLOW) ? QStringLiteral("Allow") : QStringLiteral("Deny"),
             fieldText(r.app_path), QString::number(user),
             brs::createStringFromIPAndMask(r.mask, r.addr, reportWords()),
             (r.flags & brs::APP_ALERT) ? QStringLiteral(", Alert") : QString(),
             (r.flags & brs::APP_LOG) ? QStringLiteral(", Log") : QString());
}

QString brsConfigurationReportText(const BRSReportConfiguration& c) {
    QString text = QStringLiteral("----BEGIN REPORT-----\r\r");
    text += QStringLiteral("Firewall is%1 active\r\r")
                .arg(c.firewallActive ? QString() : QStringLiteral(" not"));
    text += QStringLiteral("--TCP RULES--\r");
    for (const rule_entry& r : c.tcpRules) text += brsReportRuleLine(r, true);
    text += QStringLiteral("\r\r--UDP RULES--\r");
    for (const rule_entry& r : c.udpRules) text += brsReportRuleLine(r, false);
    text += QStringLiteral("\r\r--ICMP RULES--\r");
    for (const rule_entry& r : c.icmpRules) text += brsReportRuleLine(r, false);
    text += QStringLiteral("\r\r--TCP IN DEFAULTS--\r") + defaultsLine(c.tcpIn, true, true);
    text += QStringLiteral("\r\r--TCP OUT DEFAULTS--\r") + defaultsLine(c.tcpOut, false, false);
    text += QStringLiteral("\r\r--UDP IN DEFAULTS--\r") + defaultsLine(c.udpIn, true, false);
    text += QStringLiteral("\r\r--UDP OUT DEFAULTS--\r") + defaultsLine(c.udpOut, false, false);
    text += QStringLiteral("\r\r--ICMP IN DEFAULTS--\r") + defaultsLine(c.icmpIn, true, false);
    text += QStringLiteral("\r\r--ICMP OUT DEFAULTS--\r") + defaultsLine(c.icmpOut, false, false);
    text += QStringLiteral("\r\r--SETTINGS--\r");
    text += QStringLiteral("loopback %1, ipfw %2, stealth %3\r")
                .arg(onOff(c.loopback), onOff(c.ipfw), stealthText(c.stealth));
    text += QStringLiteral("\r\r--APP RULES--\r");
    for (const app_rule_entry& r : c.appRules) text += brsReportAppRuleLine(r);
    text += QStringLiteral("\r\r--APP DEFAULTS--\r");
    // Only the allow, alert and log bits of appPolicy are shown here; System and Classic come from
    // their own daemon words.
    QString defaults =
        (c.appPolicy & brs::POLICY_ALLOW) ? QStringLiteral("Allow") : QStringLiteral("Deny");
    if (c.appPolicy & brs::POLICY_ALERT) defaults += QStringLiteral(", Alert");
    if (c.appPolicy & brs::POLICY_LOG) defaults += QStringLiteral(", Log");
    if (c.appSystem) defaults += QStringLiteral(", System");
    if (c.classic) defaults += QStringLiteral(", Classic");
    text += defaults + QLatin1Char('\r');
    text += QStringLiteral("\r\r--VERSIONS--\r");
    // brsReadReportConfiguration fills osVersion but not version, so version holds whatever the
    // caller's configuration carries.
    text += QStringLiteral("Brisel X 2 Version: %1\r").arg(c.version);
    text += QStringLiteral("Mac OS X Version: %1\r").arg(c.osVersion);
    text += QStringLiteral("\r\r----END REPORT----\r");
    return text;
}

std::vector<app_rule_entry> brsAppRulesByProgramName(std::vector<app_rule_entry> rules,
                                                      bool defaultAllows) {
    // Applications in the order the daemon first names them, then sorted
    // by name (stable, so equal names keep that order).
    std::vector<std::string> paths;
    for (const app_rule_entry& r : rules) {
        const std::string path = r.app_path.str();
        // Duplicate paths are dropped, keeping each path's first appearance.
        if (std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(path);
    }
    // Paths are compared by file name alone, ignoring case, so two paths whose file names differ
    // only in case compare equal and keep their first-seen order.
    std::stable_sort(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) {
        return QFileInfo(QString::fromStdString(a))
                   .fileName()
                   .compare(QFileInfo(QString::fromStdString(b)).fileName(), Qt::CaseInsensitive) <
               0;
    });
    std::vector<app_rule_entry> ordered;
    for (const std::string& path : paths) {
        const auto begin = ordered.size();
        for (const app_rule_entry& r : rules) {
            if (r.app_path.str() == path) ordered.push_back(r);
        }
        // Within one application's block, the rules whose allow bit matches the default come
        // first, each group keeping its order. With defaultAllows true, an application's Deny,
        // Allow, Deny becomes Allow, Deny, Deny.
        std::stable_partition(ordered.begin() + static_cast<std::ptrdiff_t>(begin), ordered.end(),
                              [&](const app_rule_entry& r) {
                                  return ((r.flags & brs::APP_ALLOW) != 0) == defaultAllows;
                              });
    }
    return ordered;
}

std::optional<BRSReportConfiguration> brsReadReportConfiguration(HVDaemonClient& daemon,
                                                                const BRSAppRuleOrder& order) {
    BRSReportConfiguration c;
    // Any failed listing ends the read with nullopt; the || chain stops there, so later listings
    // are not asked for.
    if (!appendListing(daemon, "getTCPInputRuleListing", c.tcpRules) ||
        !appendListing(daemon, "getTCPOutputRuleListing", c.tcpRules) ||
        !appendListing(daemon, "getUDPInputRuleListing", c.udpRules) ||
        !appendListing(daemon, "getUDPOutputRuleListing", c.udpRules) ||
        !appendListing(daemon, "getICMPInputRuleListing", c.icmpRules) ||
        !appendListing(daemon, "getICMPOutputRuleListing", c.icmpRules)) {
        return std::nullopt;
    }
    struct Word {
        const char* member;
        int32_t* to;
    };
    int32_t active = 0, loopback = 0, ipfw = 0, system = 0, classic = 0;
    // Each entry pairs a daemon member with the word that receives its answer. The loop asks for
    // all twelve in order and returns nullopt at the first failure.
    const Word words[] = {{"getFirewallActivePolicy", &active},
                          {"getTCPInputPolicy", &c.tcpIn},
                          {"getTCPOutputPolicy", &c.tcpOut},
                          {"getUDPInputPolicy", &c.udpIn},
                          {"getUDPOutputPolicy", &c.udpOut},
                          {"getICMPInputPolicy", &c.icmpIn},
                          {"getICMPOutputPolicy", &c.icmpOut},
                          {"getLoopbackPolicy", &loopback},
                          {"getIPFWPolicy", &ipfw},
                          {"getAppPolicy", &c.appPolicy},
                          {"getAppSystemPolicy", &system},
                          {"getClassicState", &classic}};
    for (const Word& w : words) {
        auto value = daemon.call<int>(QLatin1String(w.member));
        if (!value) return std::nullopt;
        *w.to = *value;
    }
    auto stealth = daemon.call<uint>(QStringLiteral("getStealthStatus"));
    auto apps = daemon.call<BRSAppListing>(QStringLiteral("getAppListing"));
    if (!stealth || !apps) return std::nullopt;
    // The firewall counts as active when its word is 0. ipfw is on only for exactly 1, while
    // loopback, system and classic are on for any nonzero word.
    c.firewallActive = active == 0;
    c.loopback = loopback != 0;
    c.ipfw = ipfw == 1;
    c.appSystem = system != 0;
    c.classic = classic != 0;
    c.stealth = *stealth;
    std::vector<app_rule_entry> appRules;
    for (const QByteArray& data : apps->rules) {
        auto rule = brs::decodeRecord<app_rule_entry>(std::span<const uint8_t>(
            reinterpret_cast<const uint8_t*>(data.constData()), static_cast<size_t>(data.size())));
        // Application records that fail to decode are dropped without a log message, unlike rule
        // records.
        if (rule) appRules.push_back(*rule);
    }
    // The order function gets whether the application default allows, taken from the POLICY_ALLOW
    // bit of appPolicy.
    c.appRules = order(std::move(appRules), (c.appPolicy & brs::POLICY_ALLOW) != 0);
    c.osVersion = QSysInfo::prettyProductName();
    return c;
}

