// The whole configuration of a running system as brsctl exports and
// applies it: rules and application rules (as lines of the rule notation),
// default policies, switches, the users the daemon knows and the log flush
// mode. A section or field left out of a file is not managed: apply leaves
// it as it is.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QJsonObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <map>
#include <optional>
#include <vector>

#include "records/records.h"

class BRSCtlDaemon;

struct BRSCtlConfiguration {
    // Each part is present when the configuration manages it.
    std::optional<std::vector<brs::rule_entry>> rules;
    std::optional<std::vector<brs::app_rule_entry>> appRules;
    // Policy words without the stealth bits, by field name ("tcpIn", ...).
    std::map<QString, int32_t> policies;
    // Switch values by field name ("stealth" holds the stealth bits).
    std::map<QString, int> switches;
    // Users by list ("alert", "authorized", "status"); alert users' keep-front
    // setting by name.
    std::map<QString, QStringList> users;
    std::map<QString, bool> keepFront;
    std::optional<int> logFlushMode;
};

// Everything the daemon holds.
BRSCtlConfiguration brsctlReadConfiguration(BRSCtlDaemon& daemon);

QJsonObject brsctlToJson(const BRSCtlConfiguration& c);
// The configuration of a file; BRSCtlError naming the field (and rule line)
// at fault. now is the moment rule expiry dates are checked against.
BRSCtlConfiguration brsctlFromJson(const QByteArray& text, const QString& fileName, uint32_t now);

// Whether applying wanted onto current changes anything.
bool brsctlDiffers(const BRSCtlConfiguration& current, const BRSCtlConfiguration& wanted);
// What applying wanted onto current changes, as "-" and "+" lines in the
// file's terms; empty when nothing.
QStringList brsctlDifferences(const BRSCtlConfiguration& current, const BRSCtlConfiguration& wanted);

// Makes the daemon's configuration equal to wanted where it differs from
// current: rules, application rules, policies and the switches the driver
// holds in one step, then the daemon's own settings.
void brsctlApply(BRSCtlDaemon& daemon, const BRSCtlConfiguration& current,
                 const BRSCtlConfiguration& wanted, const QString& fileName);

// A default policy: its field, how the daemon reads and sets it, its
// selector in a whole set, and whether it is incoming (keep state, stealth)
// and may ask.
struct BRSCtlPolicyField {
    const char* field;
    const char* getter;
    const char* setter;
    int selector;
    bool incoming;
    bool mayAsk;
};
extern const BRSCtlPolicyField kBRSCtlPolicyFields[7];

// A record's bytes as a D-Bus data argument.
template <typename Record>
QByteArray brsctlRecordData(const Record& record) {
    auto bytes = brs::encodeRecord(record);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// Stealth bits from "off", "on", "on-log"; nullopt for any other text.
std::optional<int> brsctlStealthBits(const QString& text);

// Policy words as text ("deny log", "ask alert keep-state") and back.
QString brsctlPolicyText(int32_t word);
std::optional<int32_t> brsctlPolicyWord(const QString& text, bool incoming, bool mayAsk);
// The rule listing members, in the order rules are listed and exported.
struct BRSCtlListing {
    const char* member;
    const char* protocol;  // "tcp", "udp", "icmp"
};
extern const BRSCtlListing kBRSCtlListings[6];
// The records as the daemon lists them (counters included).
std::vector<brs::rule_entry> brsctlRules(BRSCtlDaemon& daemon, const QString& protocol = {});
std::vector<brs::app_rule_entry> brsctlAppRules(BRSCtlDaemon& daemon);
