/*
 * Converts the firewall configuration between the daemon's live state, a JSON file and per-part
 * text lines used for comparing. brsctlReadConfiguration fills every part of a BRSCtlConfiguration
 * from daemon calls. brsctlFromJson fills only the parts the file names and leaves the rest unset
 * or empty. flat turns one part into "SECTION TEXT" lines, limited to what the wanted side
 * manages; brsctlDiffers and brsctlDifferences compare through it. brsctlApply sends rules,
 * application rules, default policies and driver switches as one set, then changes flood, user and
 * log settings call by call; it expects current to come from brsctlReadConfiguration.
 */
#include "brsctlconfig.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QSet>
#include <algorithm>
#include <span>

#include "brsctldaemon.h"
#include "brsdbustypes.h"
#include "notation/ruleline.h"
#include "records/codes.h"
#include "users/accounts.h"

using brs::app_rule_entry;
using brs::rule_entry;

// Each entry gives the file field, the daemon getter, a setter name, the driver selector, and the
// incoming and mayAsk flags. Only tcpIn may ask. Only the three incoming fields accept keep-state
// and carry the stealth bits when applied. brsctlApply sends the words in this order.
const BRSCtlPolicyField kBRSCtlPolicyFields[7] = {
    {"tcpIn", "getTCPInputPolicy", "setTCPInputDefault", brs::SEL_TCP_IN, true, true},
    {"tcpOut", "getTCPOutputPolicy", "setTCPOutputDefault", brs::SEL_TCP_OUT, false, false},
    {"udpIn", "getUDPInputPolicy", "setUDPInputDefault", brs::SEL_UDP_IN, true, false},
    {"udpOut", "getUDPOutputPolicy", "setUDPOutputDefault", brs::SEL_UDP_OUT, false, false},
    {"icmpIn", "getICMPInputPolicy", "setICMPInputDefault", brs::SEL_ICMP_IN, true, false},
    {"icmpOut", "getICMPOutputPolicy", "setICMPOutputDefault", brs::SEL_ICMP_OUT, false, false},
    {"applications", "getAppPolicy", "setAppPolicy", brs::SEL_APP_POLICY, false, false},
};

// One daemon listing member for each protocol and direction. brsctlRules reads them in this order,
// so an empty protocol filter yields TCP, then UDP, then ICMP rules, with input before output.
const BRSCtlListing kBRSCtlListings[6] = {
    {"getTCPInputRuleListing", "tcp"},  {"getTCPOutputRuleListing", "tcp"},
    {"getUDPInputRuleListing", "udp"},  {"getUDPOutputRuleListing", "udp"},
    {"getICMPInputRuleListing", "icmp"}, {"getICMPOutputRuleListing", "icmp"},
};

namespace {

// Stealth lives inside the incoming policy words. Reading strips these bits from every policy and
// reads stealth on its own; applying ORs them back into the incoming words.
constexpr int32_t kStealthBits = brs::POLICY_STEALTH | brs::POLICY_STEALTH_LOG;

// The switches: on/off values, the flood sensitivity a number, stealth
// its bits. inSet: held by the driver and applied with the rules.
struct SwitchField {
    const char* field;
    int selector;  // 0 for switches of the daemon's own settings
};
// stealth has selector 0 yet belongs to the driver's set, because it travels inside the incoming
// policy words. floodDetection and floodSensitivity go through their own daemon calls.
constexpr SwitchField kSwitchFields[] = {
    {"stealth", 0},          {"loopback", brs::SEL_LOOPBACK}, {"systemProcesses", brs::SEL_APP_SYSTEM},
    {"ipfwCompatibility", brs::SEL_IPFW}, {"floodDetection", 0}, {"floodSensitivity", 0},
};

const char* const kUserLists[] = {"alert", "authorized", "status"};
// The index is the flush mode number exchanged with the daemon. Reading clamps the mode to 3, so
// it always indexes this table.
const char* const kFlushModes[] = {"never", "daily", "weekly", "monthly"};

template <typename Record>
std::optional<Record> recordOf(const QByteArray& data) {
    // The bytes are viewed in place and brs::decodeRecord decides. An empty optional means the
    // bytes were not a valid Record.
    return brs::decodeRecord<Record>(
        std::span(reinterpret_cast<const uint8_t*>(data.constData()), static_cast<size_t>(data.size())));
}

QString stealthText(int bits) {
    // STEALTH_LOG without STEALTH reads as off.
    if (!(bits & brs::POLICY_STEALTH)) return QStringLiteral("off");
    return (bits & brs::POLICY_STEALTH_LOG) ? QStringLiteral("on-log") : QStringLiteral("on");
}

// The message reads "brsctl: FILE: FIELD: WHAT". Being noreturn lets callers use it like a throw,
// as the refusal switch in brsctlApply does without breaks.
[[noreturn]] void fault(const QString& fileName, const QString& field, const QString& what) {
    throw BRSCtlError{QStringLiteral("brsctl: %1: %2: %3").arg(fileName, field, what)};
}

// Every key of object must be one of known; the first other one is named.
void onlyKnown(const QJsonObject& object, const QStringList& known, const QString& prefix,
               const QString& fileName) {
    // Keys are checked in the object's iteration order, so with several unknown keys the reported
    // one is the first met. The prefix gives the dotted path: "users." before key "admins" reports
    // "users.admins".
    for (auto it = object.begin(); it != object.end(); ++it)
        if (!known.contains(it.key()))
            fault(fileName, prefix + it.key(), QStringLiteral("unknown field"));
}

QStringList fieldNames(std::span<const BRSCtlPolicyField> fields) {
    QStringList names;
    for (const auto& f : fields) names << QLatin1String(f.field);
    return names;
}

QStringList lines(const std::vector<rule_entry>& rules) {
    QStringList out;
    for (const rule_entry& r : rules) out << brs::ruleLineText(r);
    return out;
}

QStringList lines(const std::vector<app_rule_entry>& rules) {
    QStringList out;
    for (const app_rule_entry& r : rules) out << brs::appRuleLineText(r);
    return out;
}

// The lines of a part of a configuration, each "SECTION TEXT".
QStringList flat(const BRSCtlConfiguration& c, const BRSCtlConfiguration& managed, const char* part) {
    // Only parts the managed configuration sets are listed, so a file naming just tcpIn yields one
    // policy line for either side. Rules, application rules and log need both sides to have them.
    // Switch values print as the file writes them: stealth as off/on/on-log, floodSensitivity as a
    // number, the rest as on/off.
    QStringList out;
    const QString p = QLatin1String(part);
    if (p == QLatin1String("rule") && managed.rules && c.rules) {
        for (const QString& l : lines(*c.rules)) out << QStringLiteral("rule ") + l;
    } else if (p == QLatin1String("application") && managed.appRules && c.appRules) {
        for (const QString& l : lines(*c.appRules)) out << QStringLiteral("application ") + l;
    } else if (p == QLatin1String("policy")) {
        for (const auto& [field, word] : managed.policies)
            if (c.policies.count(field)) out << QStringLiteral("policy %1 %2").arg(field, brsctlPolicyText(c.policies.at(field)));
    } else if (p == QLatin1String("switch")) {
        for (const auto& [field, value] : managed.switches) {
            if (!c.switches.count(field)) continue;
            const int v = c.switches.at(field);
            const QString text = field == QLatin1String("stealth")            ? stealthText(v)
                                 : field == QLatin1String("floodSensitivity") ? QString::number(v)
                                 : v                                          ? QStringLiteral("on")
                                                                              : QStringLiteral("off");
            out << QStringLiteral("switch %1 %2").arg(field, text);
        }
    } else if (p == QLatin1String("user")) {
        for (const auto& [list, names] : managed.users) {
            if (!c.users.count(list)) continue;
            for (const QString& name : c.users.at(list)) {
                QString line = QStringLiteral("user %1 %2").arg(list, name);
                // keep-front is part of the line, so toggling it shows up as one line removed and
                // one line added.
                if (list == QLatin1String("alert") && c.keepFront.count(name) && c.keepFront.at(name))
                    line += QStringLiteral(" keep-front");
                out << line;
            }
        }
        out.sort();  // the daemon keeps its lists in its own order
    } else if (p == QLatin1String("log") && managed.logFlushMode && c.logFlushMode) {
        out << QStringLiteral("logFlush %1").arg(QLatin1String(kFlushModes[*c.logFlushMode]));
    }
    return out;
}

// The order in which brsctlDiffers and brsctlDifferences walk the parts, and so the order of the
// printed differences.
constexpr const char* kParts[] = {"rule", "application", "policy", "switch", "user", "log"};

// Lines of a that b lacks, counting repeats.
QStringList missingFrom(const QStringList& a, const QStringList& b) {
    // This is a multiset difference. For a = [x, x, y] and b = [x], b's single x cancels one x of
    // a, so the result is [x, y].
    QHash<QString, int> count;
    for (const QString& l : b) ++count[l];
    QStringList out;
    for (const QString& l : a) {
        auto it = count.find(l);
        if (it != count.end() && *it > 0) {
            --*it;
        } else {
            out << l;
        }
    }
    return out;
}

// Whether applying wanted changes the part. Rules and application rules
// compare as records (a line reads back as exactly its record), so large
// rule sets are not turned into text only to be compared.
bool partDiffers(const BRSCtlConfiguration& current, const BRSCtlConfiguration& wanted, const char* part) {
    // current.rules and current.appRules are dereferenced without a check, so current must hold
    // them. Vector comparison counts order, so the same rules reordered differ. User lists go
    // through flat, which sorts them, so their order never counts.
    const QLatin1String p(part);
    if (p == QLatin1String("rule")) return wanted.rules && *wanted.rules != *current.rules;
    if (p == QLatin1String("application")) return wanted.appRules && *wanted.appRules != *current.appRules;
    return flat(current, wanted, part) != flat(wanted, wanted, part);
}

}  // namespace

// The inverse of stealthText; any other text gives nullopt.
std::optional<int> brsctlStealthBits(const QString& text) {
    if (text == QLatin1String("off")) return 0;
    if (text == QLatin1String("on")) return brs::POLICY_STEALTH;
    if (text == QLatin1String("on-log")) return brs::POLICY_STEALTH | brs::POLICY_STEALTH_LOG;
    return std::nullopt;
}

// ask wins over allow, and a word with neither is deny. Options follow in a fixed order:
// ASK|DENY|ALERT|LOG gives "ask alert log".
QString brsctlPolicyText(int32_t word) {
    QStringList words;
    words << ((word & brs::POLICY_ASK)     ? QStringLiteral("ask")
              : (word & brs::POLICY_ALLOW) ? QStringLiteral("allow")
                                           : QStringLiteral("deny"));
    if (word & brs::POLICY_ALERT) words << QStringLiteral("alert");
    if (word & brs::POLICY_LOG) words << QStringLiteral("log");
    if (word & brs::POLICY_KEEP_STATE) words << QStringLiteral("keep-state");
    return words.join(u' ');
}

// The inverse of brsctlPolicyText. The first word is the verdict and the rest are options;
// repeated or trailing spaces are ignored. ask is stored as ASK|DENY and is accepted only when
// mayAsk; keep-state only when incoming. A repeated option is harmless, since OR-ing twice changes
// nothing. "allow log" gives ALLOW|LOG; "ask" for udpIn gives nullopt.
std::optional<int32_t> brsctlPolicyWord(const QString& text, bool incoming, bool mayAsk) {
    const QStringList words = text.split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty()) return std::nullopt;
    int32_t word = 0;
    if (words[0] == QLatin1String("allow")) {
        word = brs::POLICY_ALLOW;
    } else if (words[0] == QLatin1String("deny")) {
        word = brs::POLICY_DENY;
    } else if (words[0] == QLatin1String("ask") && mayAsk) {
        word = brs::POLICY_ASK | brs::POLICY_DENY;
    } else {
        return std::nullopt;
    }
    for (const QString& option : words.mid(1)) {
        if (option == QLatin1String("alert")) {
            word |= brs::POLICY_ALERT;
        } else if (option == QLatin1String("log")) {
            word |= brs::POLICY_LOG;
        } else if (option == QLatin1String("keep-state") && incoming) {
            word |= brs::POLICY_KEEP_STATE;
        } else {
            return std::nullopt;
        }
    }
    return word;
}

// An empty protocol reads all six listings, while "tcp" reads just the two TCP ones. Every record
// must decode or the whole read throws, so a partial rule set is never returned.
std::vector<rule_entry> brsctlRules(BRSCtlDaemon& daemon, const QString& protocol) {
    std::vector<rule_entry> rules;
    for (const BRSCtlListing& listing : kBRSCtlListings) {
        if (!protocol.isEmpty() && protocol != QLatin1String(listing.protocol)) continue;
        const QList<QByteArray> listed = daemon.call<QList<QByteArray>>(listing.member);
        rules.reserve(rules.size() + static_cast<std::size_t>(listed.size()));
        for (const QByteArray& data : listed) {
            auto rule = recordOf<rule_entry>(data);
            if (!rule) throw BRSCtlError{QStringLiteral("brsctl: the daemon sent a damaged rule")};
            rules.push_back(*rule);
        }
    }
    return rules;
}

// The same all-or-nothing decoding as brsctlRules, over the single application listing.
std::vector<app_rule_entry> brsctlAppRules(BRSCtlDaemon& daemon) {
    std::vector<app_rule_entry> rules;
    for (const QByteArray& data : daemon.call<BRSAppListing>("getAppListing").rules) {
        auto rule = recordOf<app_rule_entry>(data);
        if (!rule) throw BRSCtlError{QStringLiteral("brsctl: the daemon sent a damaged application rule")};
        rules.push_back(*rule);
    }
    return rules;
}

// Every part is filled, which partDiffers and brsctlApply rely on. Rules and application rules are
// stored as ruleLineFields and appRuleLineFields return them: the form partDiffers compares
// against records parsed from a file's lines.
BRSCtlConfiguration brsctlReadConfiguration(BRSCtlDaemon& daemon) {
    BRSCtlConfiguration c;
    c.rules.emplace();
    for (const rule_entry& r : brsctlRules(daemon)) c.rules->push_back(brs::ruleLineFields(r));
    c.appRules.emplace();
    for (const app_rule_entry& r : brsctlAppRules(daemon)) c.appRules->push_back(brs::appRuleLineFields(r));
    for (const BRSCtlPolicyField& p : kBRSCtlPolicyFields)
        c.policies[QLatin1String(p.field)] = daemon.call<int>(p.getter) & ~kStealthBits;
    // Raw bits, not a boolean, so on and on-log stay distinct.
    c.switches[QStringLiteral("stealth")] = static_cast<int>(daemon.call<uint>("getStealthStatus"));
    c.switches[QStringLiteral("loopback")] = daemon.call<int>("getLoopbackPolicy") != 0;
    c.switches[QStringLiteral("systemProcesses")] = daemon.call<int>("getAppSystemPolicy") != 0;
    c.switches[QStringLiteral("ipfwCompatibility")] = daemon.call<int>("getIPFWPolicy") != 0;
    c.switches[QStringLiteral("floodDetection")] = daemon.call<uchar>("getFloodStatus") != 0;
    c.switches[QStringLiteral("floodSensitivity")] = daemon.call<ushort>("getThresholdValue");
    QStringList alert;
    // The daemon returns the alert users in several lists; they are joined in order, then each
    // name gets one keepFront query.
    for (const QStringList& list : daemon.call<QList<QStringList>>("getAlertUserList")) alert += list;
    for (const QString& name : alert)
        c.keepFront[name] = daemon.call<uchar>("getAlertKeepFrontStatusForUser", name) != 0;
    QStringList authorized, status;
    // Authorized and status membership is asked for each local account, two calls per account. So
    // only existing accounts appear, in the order the accounts are enumerated.
    brs::users::forEachAccount([&](const brs::users::Account& a) {
        const QString name = QString::fromStdString(a.name);
        if (daemon.call<uchar>("isAuthorizedUser", name)) authorized << name;
        if (daemon.checkStatusUser(name)) status << name;
        return true;
    });
    c.users[QStringLiteral("alert")] = alert;
    c.users[QStringLiteral("authorized")] = authorized;
    c.users[QStringLiteral("status")] = status;
    // The clamp keeps the mode a valid index into kFlushModes; a daemon value of 7 becomes 3,
    // "monthly".
    c.logFlushMode = std::min<int>(daemon.call<uchar>("getLogFlushMode"), 3);
    return c;
}

// Only the parts c has are written, so a configuration from brsctlReadConfiguration gives every
// section. Alert users become objects carrying keepFront and the other lists stay plain names, the
// shapes brsctlFromJson reads.
QJsonObject brsctlToJson(const BRSCtlConfiguration& c) {
    QJsonObject root;
    if (c.rules) root[QStringLiteral("rules")] = QJsonArray::fromStringList(lines(*c.rules));
    if (c.appRules) root[QStringLiteral("applicationRules")] = QJsonArray::fromStringList(lines(*c.appRules));
    QJsonObject policies;
    for (const auto& [field, word] : c.policies) policies[field] = brsctlPolicyText(word);
    if (!policies.isEmpty()) root[QStringLiteral("policies")] = policies;
    QJsonObject switches;
    for (const auto& [field, value] : c.switches) {
        if (field == QLatin1String("stealth")) {
            switches[field] = stealthText(value);
        } else if (field == QLatin1String("floodSensitivity")) {
            switches[field] = value;
        } else {
            switches[field] = value != 0;
        }
    }
    if (!switches.isEmpty()) root[QStringLiteral("switches")] = switches;
    QJsonObject users;
    for (const auto& [list, names] : c.users) {
        if (list == QLatin1String("alert")) {
            QJsonArray alert;
            for (const QString& name : names)
                alert.append(QJsonObject{{QStringLiteral("name"), name},
                                         {QStringLiteral("keepFront"), c.keepFront.count(name) && c.keepFront.at(name)}});
            users[list] = alert;
        } else {
            users[list] = QJsonArray::fromStringList(names);
        }
    }
    if (!users.isEmpty()) root[QStringLiteral("users")] = users;
    if (c.logFlushMode) root[QStringLiteral("logFlush")] = QLatin1String(kFlushModes[*c.logFlushMode]);
    return root;
}

namespace {

// Anything but an array of strings is refused, naming the bad element's index, as in "rules[2]".
QStringList stringArray(const QJsonValue& value, const QString& field, const QString& fileName) {
    if (!value.isArray()) fault(fileName, field, QStringLiteral("not a list"));
    QStringList out;
    const QJsonArray array = value.toArray();
    for (qsizetype i = 0; i < array.size(); ++i) {
        if (!array[i].isString())
            fault(fileName, QStringLiteral("%1[%2]").arg(field).arg(i), QStringLiteral("not a text"));
        out << array[i].toString();
    }
    return out;
}

bool boolean(const QJsonValue& value, const QString& field, const QString& fileName) {
    // There is no coercion: 0, 1 and "true" are all refused.
    if (!value.isBool()) fault(fileName, field, QStringLiteral("not true or false"));
    return value.toBool();
}

// Every name must belong to an existing account. An alert entry needs a string name, and keepFront
// defaults to false when absent. Only the lists the file names are set, so brsctlApply leaves an
// absent list untouched.
void readUsers(const QJsonObject& users, BRSCtlConfiguration& c, const QString& fileName) {
    onlyKnown(users, {QStringLiteral("alert"), QStringLiteral("authorized"), QStringLiteral("status")},
              QStringLiteral("users."), fileName);
    auto known = [&](const QString& name, const QString& field) {
        if (!brs::users::findAccount(name.toStdString()))
            fault(fileName, field, QStringLiteral("no account named \"%1\"").arg(name));
    };
    if (users.contains(QStringLiteral("alert"))) {
        const QJsonValue value = users[QStringLiteral("alert")];
        if (!value.isArray()) fault(fileName, QStringLiteral("users.alert"), QStringLiteral("not a list"));
        QStringList names;
        const QJsonArray array = value.toArray();
        for (qsizetype i = 0; i < array.size(); ++i) {
            const QString field = QStringLiteral("users.alert[%1]").arg(i);
            if (!array[i].isObject()) fault(fileName, field, QStringLiteral("not an object"));
            const QJsonObject user = array[i].toObject();
            onlyKnown(user, {QStringLiteral("name"), QStringLiteral("keepFront")}, field + u'.', fileName);
            if (!user[QStringLiteral("name")].isString())
                fault(fileName, field + QStringLiteral(".name"), QStringLiteral("missing"));
            const QString name = user[QStringLiteral("name")].toString();
            known(name, field + QStringLiteral(".name"));
            names << name;
            // A name listed twice keeps the keepFront of its last entry.
            c.keepFront[name] = user.contains(QStringLiteral("keepFront")) &&
                                boolean(user[QStringLiteral("keepFront")], field + QStringLiteral(".keepFront"), fileName);
        }
        c.users[QStringLiteral("alert")] = names;
    }
    for (const char* list : {"authorized", "status"}) {
        const QString key = QLatin1String(list);
        if (!users.contains(key)) continue;
        const QString field = QStringLiteral("users.") + key;
        QStringList names = stringArray(users[key], field, fileName);
        for (qsizetype i = 0; i < names.size(); ++i) known(names[i], QStringLiteral("%1[%2]").arg(field).arg(i));
        // The daemon lists these in account order; so does the file's comparison.
        c.users[key] = names;
    }
}

}  // namespace

// Parts missing from the file stay unset (rules, appRules, logFlushMode) or empty (the maps),
// which brsctlApply reads as "leave unchanged". now is passed to parseRuleLine for every rule
// line.
BRSCtlConfiguration brsctlFromJson(const QByteArray& text, const QString& fileName, uint32_t now) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    // A syntax error is located by offset, since no field has been read yet.
    if (error.error != QJsonParseError::NoError)
        fault(fileName, QStringLiteral("offset %1").arg(error.offset), error.errorString());
    if (!document.isObject()) fault(fileName, QStringLiteral("top level"), QStringLiteral("not an object"));
    const QJsonObject root = document.object();
    onlyKnown(root,
              {QStringLiteral("rules"), QStringLiteral("applicationRules"), QStringLiteral("policies"),
               QStringLiteral("switches"), QStringLiteral("users"), QStringLiteral("logFlush")},
              {}, fileName);
    BRSCtlConfiguration c;
    if (root.contains(QStringLiteral("rules"))) {
        const QStringList texts = stringArray(root[QStringLiteral("rules")], QStringLiteral("rules"), fileName);
        c.rules.emplace();
        for (qsizetype i = 0; i < texts.size(); ++i) {
            auto parsed = brs::parseRuleLine(texts[i], now);
            if (!parsed.record)
                fault(fileName, QStringLiteral("rules[%1] \"%2\"").arg(i).arg(texts[i]), parsed.error);
            c.rules->push_back(*parsed.record);
        }
    }
    if (root.contains(QStringLiteral("applicationRules"))) {
        const QString field = QStringLiteral("applicationRules");
        const QStringList texts = stringArray(root[field], field, fileName);
        c.appRules.emplace();
        for (qsizetype i = 0; i < texts.size(); ++i) {
            auto parsed = brs::parseAppRuleLine(texts[i]);
            if (!parsed.record)
                fault(fileName, QStringLiteral("%1[%2] \"%3\"").arg(field).arg(i).arg(texts[i]), parsed.error);
            c.appRules->push_back(*parsed.record);
        }
    }
    if (root.contains(QStringLiteral("policies"))) {
        if (!root[QStringLiteral("policies")].isObject())
            fault(fileName, QStringLiteral("policies"), QStringLiteral("not an object"));
        const QJsonObject policies = root[QStringLiteral("policies")].toObject();
        // All keys are checked before any value is parsed, so an unknown field is reported ahead
        // of a bad value.
        onlyKnown(policies, fieldNames(kBRSCtlPolicyFields), QStringLiteral("policies."), fileName);
        for (const BRSCtlPolicyField& p : kBRSCtlPolicyFields) {
            const QString key = QLatin1String(p.field);
            if (!policies.contains(key)) continue;
            // A non-string value is refused like bad text. The message lists what this field
            // accepts: for tcpIn "allow, deny, ask with alert, log, keep-state", for tcpOut
            // "allow, deny with alert, log".
            std::optional<int32_t> word =
                policies[key].isString() ? brsctlPolicyWord(policies[key].toString(), p.incoming, p.mayAsk)
                                         : std::nullopt;
            if (!word)
                fault(fileName, QStringLiteral("policies.") + key,
                      QStringLiteral("not a policy (allow, deny%1 with alert, log%2)")
                          .arg(p.mayAsk ? QStringLiteral(", ask") : QString(),
                               p.incoming ? QStringLiteral(", keep-state") : QString()));
            c.policies[key] = *word;
        }
    }
    if (root.contains(QStringLiteral("switches"))) {
        if (!root[QStringLiteral("switches")].isObject())
            fault(fileName, QStringLiteral("switches"), QStringLiteral("not an object"));
        const QJsonObject switches = root[QStringLiteral("switches")].toObject();
        QStringList names;
        for (const SwitchField& s : kSwitchFields) names << QLatin1String(s.field);
        onlyKnown(switches, names, QStringLiteral("switches."), fileName);
        for (const QString& key : names) {
            if (!switches.contains(key)) continue;
            const QString field = QStringLiteral("switches.") + key;
            const QJsonValue value = switches[key];
            if (key == QLatin1String("stealth")) {
                // A non-string value reads as empty text and is refused.
                std::optional<int> bits = brsctlStealthBits(value.toString());
                if (!bits) fault(fileName, field, QStringLiteral("not off, on or on-log"));
                c.switches[key] = *bits;
            } else if (key == QLatin1String("floodSensitivity")) {
                const double number = value.toDouble(-1);
                if (!value.isDouble() || number < 1 || number > 65535 || number != static_cast<int>(number))
                    fault(fileName, field, QStringLiteral("not a whole number from 1 to 65535"));
                c.switches[key] = static_cast<int>(number);
            } else {
                c.switches[key] = boolean(value, field, fileName);
            }
        }
    }
    if (root.contains(QStringLiteral("users"))) {
        if (!root[QStringLiteral("users")].isObject())
            fault(fileName, QStringLiteral("users"), QStringLiteral("not an object"));
        readUsers(root[QStringLiteral("users")].toObject(), c, fileName);
    }
    if (root.contains(QStringLiteral("logFlush"))) {
        // A non-string value reads as empty text, matches no mode and is refused; the matching
        // index becomes the mode number.
        const QString mode = root[QStringLiteral("logFlush")].toString();
        for (int i = 0; i < 4; ++i)
            if (mode == QLatin1String(kFlushModes[i])) c.logFlushMode = i;
        if (!c.logFlushMode) fault(fileName, QStringLiteral("logFlush"), QStringLiteral("not never, daily, weekly or monthly"));
    }
    return c;
}

bool brsctlDiffers(const BRSCtlConfiguration& current, const BRSCtlConfiguration& wanted) {
    // True as soon as one part differs; parts the wanted side leaves out never differ.
    return std::any_of(std::begin(kParts), std::end(kParts),
                       [&](const char* part) { return partDiffers(current, wanted, part); });
}

QStringList brsctlDifferences(const BRSCtlConfiguration& current, const BRSCtlConfiguration& wanted) {
    // partDiffers only screens each part; the text comparison then decides what is shown, so
    // records that differ while their lines match print nothing. Within a part, removed lines come
    // before added ones.
    QStringList out;
    for (const char* part : kParts) {
        if (!partDiffers(current, wanted, part)) continue;
        const QStringList now = flat(current, wanted, part);
        const QStringList then = flat(wanted, wanted, part);
        if (now == then) continue;
        // For current rules [A, B] and wanted [B, A], both lists come out empty, so the part
        // prints only its order line.
        const QStringList removed = missingFrom(now, then);
        const QStringList added = missingFrom(then, now);
        for (const QString& l : removed) out << QStringLiteral("- ") + l;
        for (const QString& l : added) out << QStringLiteral("+ ") + l;
        // The same rules in another order still change which rule decides.
        if (removed.isEmpty() && added.isEmpty()) out << QStringLiteral("~ %1 order").arg(QLatin1String(part));
    }
    return out;
}

// current must come from brsctlReadConfiguration, since every part of it is looked up without a
// check. The driver's set goes first as a single call, taken or refused whole. The daemon's own
// settings follow call by call, so a failure among them comes after the set was already applied.
void brsctlApply(BRSCtlDaemon& daemon, const BRSCtlConfiguration& current, const BRSCtlConfiguration& wanted,
                 const QString& fileName) {
    const QString what = QStringLiteral("change the configuration");
    // Checked before anything is sent, so a missing right changes nothing.
    daemon.requireChangeRight(what);
    // The driver's part: rules, application rules, default policies and the
    // switches it holds, as one whole set.
    bool setChanges = partDiffers(current, wanted, "rule") || partDiffers(current, wanted, "application") ||
                      partDiffers(current, wanted, "policy");
    // stealth counts with the driver's switches because it is sent inside the incoming policy
    // words.
    for (const SwitchField& s : kSwitchFields) {
        const QString key = QLatin1String(s.field);
        if ((s.selector != 0 || key == QLatin1String("stealth")) && wanted.switches.count(key) &&
            wanted.switches.at(key) != current.switches.at(key))
            setChanges = true;
    }
    if (setChanges) {
        QList<QByteArray> rules, apps;
        // The set is sent whole, so a part the file leaves out is resent as the daemon has it.
        const std::vector<rule_entry>& sentRules = wanted.rules ? *wanted.rules : *current.rules;
        for (const rule_entry& r : sentRules) rules << brsctlRecordData(r);
        for (const app_rule_entry& r : wanted.appRules.value_or(*current.appRules)) apps << brsctlRecordData(r);
        auto value = [](const std::map<QString, int>& m, const std::map<QString, int>& fallback, const char* key) {
            const QString k = QLatin1String(key);
            return m.count(k) ? m.at(k) : fallback.at(k);
        };
        // The current policies overlaid with the wanted ones, so every field has a word for the
        // loop below.
        std::map<QString, int> policies(current.policies.begin(), current.policies.end());
        for (const auto& [k, v] : wanted.policies) policies[k] = v;
        const int stealth = value(wanted.switches, current.switches, "stealth");
        QList<int> pairs;
        QStringList pairFields;  // the file's field of each pair, for a refusal
        for (const BRSCtlPolicyField& p : kBRSCtlPolicyFields) {
            int32_t word = policies.at(QLatin1String(p.field));
            if (p.incoming) word |= stealth;
            // tcpIn "ask alert" with stealth on gives the pair (SEL_TCP_ASK_IN,
            // ASK|DENY|ALERT|stealth), then (SEL_TCP_IN, DENY|stealth). tcpIn "allow" gives
            // (SEL_TCP_ASK_IN, DENY), then (SEL_TCP_IN, ALLOW|stealth).
            if (p.mayAsk) {
                // Asking lives in its own table's word; the plain word then denies.
                const bool ask = (word & brs::POLICY_ASK) != 0;
                pairs << brs::SEL_TCP_ASK_IN << (ask ? word : brs::POLICY_DENY);
                pairFields << QStringLiteral("policies.") + QLatin1String(p.field);
                if (ask) word = brs::POLICY_DENY | stealth;
            }
            pairs << p.selector << word;
            pairFields << QStringLiteral("policies.") + QLatin1String(p.field);
        }
        // Only the driver's switches, each sent as 0 or 1.
        for (const SwitchField& s : kSwitchFields) {
            if (s.selector == 0) continue;
            pairs << s.selector << (value(wanted.switches, current.switches, s.field) ? 1 : 0);
            pairFields << QStringLiteral("switches.") + QLatin1String(s.field);
        }
        const QList<int> refusal =
            daemon.change(what, "applyRuleSet_appRules_policies", rules, apps, pairs).value<QList<int>>();
        // A two-number reply is a refusal, giving a kind and then an index; any other reply is
        // taken as acceptance. Every case ends in a noreturn call, so no break is needed.
        if (refusal.size() == 2) {
            const int index = refusal[1];
            switch (refusal[0]) {
                case 0:
                    // The refused rule's text is looked up among the rules sent, and left empty
                    // when the index is out of range.
                    fault(fileName,
                          QStringLiteral("rules[%1] \"%2\"")
                              .arg(index)
                              .arg(index >= 0 && std::size_t(index) < sentRules.size()
                                       ? brs::ruleLineText(sentRules[std::size_t(index)])
                                       : QString()),
                          QStringLiteral("the driver refused the rule (it may repeat another); nothing was changed"));
                case 1:
                    fault(fileName, QStringLiteral("applicationRules[%1]").arg(index),
                          QStringLiteral("the driver refused the application rule; nothing was changed"));
                case 2:
                    // pairFields holds one field for each pair, in the same order; value falls
                    // back to "policies" when the index has no entry.
                    fault(fileName, pairFields.value(index, QStringLiteral("policies")),
                          QStringLiteral("the driver refused a policy or switch; nothing was changed"));
                default:
                    throw BRSCtlError{QStringLiteral("brsctl: the daemon could not read the driver's tables; nothing was changed")};
            }
        }
    }
    // The daemon's own settings.
    auto wantedSwitch = [&](const char* key) -> std::optional<int> {
        // Yields a value only when the file sets the switch and it differs from the daemon's, so
        // unchanged settings make no call.
        const QString k = QLatin1String(key);
        if (!wanted.switches.count(k) || wanted.switches.at(k) == current.switches.at(k)) return std::nullopt;
        return wanted.switches.at(k);
    };
    if (auto on = wantedSwitch("floodDetection")) daemon.change(what, "setFloodCheckStatus", uchar(*on));
    if (auto threshold = wantedSwitch("floodSensitivity"))
        daemon.change(what, "setNewFloodThreshold", ushort(*threshold));
    // Only the lists the file names are touched. Within a list, dropped names are removed before
    // new names are added.
    for (const auto& [list, names] : wanted.users) {
        const QStringList& had = current.users.at(list);
        for (const QString& name : had) {
            if (names.contains(name)) continue;
            if (list == QLatin1String("alert")) daemon.change(what, "processNewAlertUser_add", name, uchar(0));
            if (list == QLatin1String("authorized")) daemon.change(what, "addNewAuthorizedUser_add", name, uchar(0));
            // setStatusMode_forUser takes the flag before the name, unlike the other two calls.
            if (list == QLatin1String("status")) daemon.change(what, "setStatusMode_forUser", uchar(0), name);
        }
        for (const QString& name : names) {
            if (!had.contains(name)) {
                if (list == QLatin1String("alert")) daemon.change(what, "processNewAlertUser_add", name, uchar(1));
                if (list == QLatin1String("authorized")) daemon.change(what, "addNewAuthorizedUser_add", name, uchar(1));
                if (list == QLatin1String("status")) daemon.change(what, "setStatusMode_forUser", uchar(1), name);
            }
            if (list == QLatin1String("alert")) {
                const bool front = wanted.keepFront.count(name) && wanted.keepFront.at(name);
                const bool was = current.keepFront.count(name) && current.keepFront.at(name);
                // keepFront is sent whenever it changed, and also for every newly added alert
                // user, so a new user gets the file's value even when that value is false.
                if (front != was || !had.contains(name))
                    daemon.change(what, "setAlerterKeepFront_forUser", uchar(front), name);
            }
        }
    }
    // An unset wanted mode makes no call; a set one calls only when it differs from the daemon's
    // mode.
    if (wanted.logFlushMode && wanted.logFlushMode != current.logFlushMode)
        daemon.change(what, "setLogFlushMode", uchar(*wanted.logFlushMode));
}
