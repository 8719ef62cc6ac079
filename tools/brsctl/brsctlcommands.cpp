/*
 * Carries out each brsctl subcommand. A handler takes its words from BRSCtlArgs, lets finish
 * reject leftovers, then builds a BRSCtlDaemon and reads through call or writes through change,
 * which takes a description of the change as its first argument. Flags and options are mostly
 * taken before the words read in order or through rest, since those read whatever word stands
 * first or is left. Results go to standard output as UTF-8, failures are thrown as BRSCtlError,
 * and usage slips go through brsctlUsageError. The kCommands table ties each command name to a
 * summary, its help text and its handler, and brsctlCommands hands that table out.
 */
#include "brsctlcommands.h"

#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QSaveFile>
#include <QtCore/QTextStream>
#include <QtCore/QThread>
#include <cstdio>
#include <ctime>

#include "brsctlconfig.h"
#include "brsctldaemon.h"
#include "brsctlerror.h"
#include "brsctllog.h"
#include "brsdbustypes.h"
#include "notation/configreport.h"
#include "notation/ruleline.h"
#include "paths.h"
#include "platform/locations.h"
#include "records/codes.h"

using brs::app_rule_entry;
using brs::rule_entry;

namespace {

// Writes the UTF-8 bytes and a newline straight to stdout, with no conversion for the terminal's
// locale.
void out(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fputc('\n', stdout);
}

QString onOff(bool on) { return on ? QStringLiteral("on") : QStringLiteral("off"); }

// Only the exact lower-case words count, so "ON" or "1" is a usage error. That error throws, so no
// return is needed after it.
bool onOffWord(const BRSCtlArgs& args, const QString& word) {
    if (word == QLatin1String("on")) return true;
    if (word == QLatin1String("off")) return false;
    brsctlUsageError(args.command(), QStringLiteral("expected on or off, not \"%1\"").arg(word));
}

// Seconds since the epoch, cut to 32 bits. It is handed to parseRuleLine and brsctlFromJson as the
// current time.
uint32_t now() { return static_cast<uint32_t>(std::time(nullptr)); }

// The version an installed program reports, or "unknown".
QString programVersion(std::string_view systemPath) {
    // Waits at most five seconds. A program that does not start, runs longer or exits non-zero
    // reports "unknown".
    QProcess process;
    process.start(QString::fromStdString(brs::paths::real(systemPath)), {QStringLiteral("--version")});
    if (!process.waitForFinished(5000) || process.exitCode() != 0) return QStringLiteral("unknown");
    const QString text = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    // Returns the last space-separated word of the trimmed output, so "tool 7" gives "7"; output
    // with no space is returned whole.
    return text.section(u' ', -1);
}

// ---- status, on, off ----

int status(BRSCtlArgs& args) {
    // status takes no words, so any word given is rejected before the daemon is asked anything.
    args.finish();
    BRSCtlDaemon daemon;
    // Policy 0 means filtering is on; it is the value setFiltering sends for on.
    out(QStringLiteral("filtering: %1").arg(onOff(daemon.call<int>("getFirewallActivePolicy") == 0)));
    const QString location = daemon.call<QString>("getCurrentLocation");
    out(QStringLiteral("location: %1").arg(location.isEmpty() ? QStringLiteral("(none)") : location));
    QStringList counts;
    // Each protocol is counted through its own brsctlRules call, giving for example "rules: tcp 3,
    // udp 0, icmp 1, applications 2".
    for (const char* protocol : {"tcp", "udp", "icmp"})
        counts << QStringLiteral("%1 %2").arg(QLatin1String(protocol)).arg(brsctlRules(daemon, QLatin1String(protocol)).size());
    counts << QStringLiteral("applications %1").arg(brsctlAppRules(daemon).size());
    out(QStringLiteral("rules: %1").arg(counts.join(QStringLiteral(", "))));
    out(QStringLiteral("flood detection: %1 (sensitivity %2)")
            .arg(onOff(daemon.call<uchar>("getFloodStatus") != 0))
            .arg(daemon.call<ushort>("getThresholdValue")));
    out(QStringLiteral("daemon version: %1").arg(programVersion(brs::paths::kDaemonWorker)));
    out(QStringLiteral("driver version: %1").arg(programVersion(brs::paths::kDriverProgram)));
    return 0;
}

int setFiltering(BRSCtlArgs& args, bool on) {
    args.finish();
    BRSCtlDaemon daemon;
    // The driver's switch word is "filtering off".
    daemon.change(QStringLiteral("switch filtering on or off"), "setFirewallActivePolicy", on ? 0 : 1);
    return 0;
}
int filteringOn(BRSCtlArgs& args) { return setFiltering(args, true); }
int filteringOff(BRSCtlArgs& args) { return setFiltering(args, false); }

// ---- rules ----

QString protocolArgument(BRSCtlArgs& args) {
    // No word means every protocol and returns an empty string. A word that starts with a dash is
    // reported as an unknown option, because rulesList has already taken --json.
    std::optional<QString> protocol = args.next();
    if (!protocol) return {};
    if (protocol->startsWith(u'-')) brsctlUsageError(args.command(), QStringLiteral("unknown option %1").arg(*protocol));
    if (*protocol != QLatin1String("tcp") && *protocol != QLatin1String("udp") && *protocol != QLatin1String("icmp"))
        brsctlUsageError(args.command(), QStringLiteral("the protocol is tcp, udp or icmp"));
    return *protocol;
}

// text as a JSON string, escaped as QJsonDocument escapes it (UTF-8, the
// quote, the backslash and control characters escaped).
void appendJsonString(QByteArray& out, const QString& text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (char c : text.toUtf8()) {
        // The cast matters because char may be signed: bytes from 0x80 up would otherwise compare
        // as negative and be escaped.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (byte < 0x20) {
                    out += "\\u00";
                    out += kHex[byte >> 4];
                    out += kHex[byte & 0xF];
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

// The listing is written straight as UTF-8 (a JSON array of objects whose
// fields stand in QJsonDocument's order): building 10,000 JSON objects
// first would cost more than reading the rules from the daemon.
int rulesList(BRSCtlArgs& args) {
    // --json is taken first, so it may stand before or after the protocol.
    const bool json = args.flag("--json");
    const QString protocol = protocolArgument(args);
    args.finish();
    BRSCtlDaemon daemon;
    // Numbers count through every protocol's rules, as --index takes them.
    const std::vector<rule_entry> all = brsctlRules(daemon);
    // With no protocol, want falls to RULE_ICMP but is never read, since the filter below is
    // skipped.
    const int32_t want = protocol == QLatin1String("tcp")   ? brs::RULE_TCP
                         : protocol == QLatin1String("udp") ? brs::RULE_UDP
                                                            : brs::RULE_ICMP;
    QByteArray text;
    // Reserves about 128 bytes per rule, plus room for "[" and "]\n".
    text.reserve(static_cast<qsizetype>(all.size()) * 128 + 3);
    if (json) text += '[';
    bool first = true;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (!protocol.isEmpty() && !(all[i].flags & want)) continue;
        const QString line = brs::ruleLineText(all[i]);
        // Numbers come from each rule's position in the full list, so a filtered listing has gaps,
        // for example udp rules shown as 2 and 5.
        const QByteArray number = QByteArray::number(qulonglong(i + 1));
        if (json) {
            if (!first) text += ',';
            // Emits an object such as {"hits":0,"index":3,"rule":"..."}.
            text += "{\"hits\":" + QByteArray::number(all[i].hits) + ",\"index\":" + number + ",\"rule\":";
            appendJsonString(text, line);
            text += '}';
        } else {
            // Right-aligns the number in five columns, so 7 becomes "    7 ". Numbers of five or
            // more digits get no padding.
            if (number.size() < 5) text += QByteArray(5 - number.size(), ' ');
            text += number + ' ' + line.toUtf8() + '\n';
        }
        first = false;
    }
    if (json) text += "]\n";
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
    return 0;
}

int rulesAdd(BRSCtlArgs& args) {
    // rest takes every remaining word, so anything after add, whether it starts with a dash or
    // not, becomes part of the rule line.
    const QString line = args.rest();
    if (line.isEmpty()) brsctlUsageError(args.command(), QStringLiteral("missing RULE"));
    auto parsed = brs::parseRuleLine(line, now());
    if (!parsed.record) throw BRSCtlError{QStringLiteral("brsctl: %1").arg(parsed.error)};
    BRSCtlDaemon daemon;
    // The first byte chooses adding; rulesDelete sends 0 there. Only kRuleDone counts as success.
    const QVariant result = daemon.change(QStringLiteral("change rules"), "processRule_add_refreshPrefs",
                                          brsctlRecordData(*parsed.record), uchar(1), uchar(1));
    if (result.value<uchar>() == brs::kRuleDuplicate)
        throw BRSCtlError{QStringLiteral(
            "brsctl: Rule already exists. A rule matching this one already exists.  The new rule will be ignored.")};
    if (result.value<uchar>() != brs::kRuleDone)
        throw BRSCtlError{QStringLiteral("brsctl: the driver refused the rule")};
    return 0;
}

int rulesDelete(BRSCtlArgs& args) {
    // --index must be taken before rest, which would otherwise swallow it: "delete --index 3"
    // leaves index "3" and an empty line.
    std::optional<QString> index = args.option("--index");
    const QString line = args.rest();
    // Exactly one of the two forms must be given; giving both, or neither, is a usage error.
    if (index.has_value() == !line.isEmpty())
        brsctlUsageError(args.command(), QStringLiteral("name the rule, or its number with --index"));
    BRSCtlDaemon daemon;
    // The right is checked before the rules are read and matched.
    daemon.requireChangeRight(QStringLiteral("change rules"));
    std::vector<rule_entry> all = brsctlRules(daemon);
    std::optional<rule_entry> victim;
    if (index) {
        bool number = false;
        const qulonglong n = index->toULongLong(&number);
        // N is 1-based over all protocols, as rules list numbers them. With four rules, 0, 5 or
        // "x" are rejected.
        if (!number || n < 1 || n > all.size())
            throw BRSCtlError{QStringLiteral("brsctl: no rule numbered %1").arg(*index)};
        // The stored entry is sent, not a parsed one, so the daemon receives every field it
        // returned for that rule.
        victim = all[n - 1];
    } else {
        // Parsed without a time, unlike in rulesAdd.
        auto parsed = brs::parseRuleLine(line);
        if (!parsed.record) throw BRSCtlError{QStringLiteral("brsctl: %1").arg(parsed.error)};
        // Rules are compared by the fields a rule line carries; when several rules match, the last
        // one wins.
        for (const rule_entry& r : all)
            if (brs::ruleLineFields(r) == *parsed.record) victim = r;
        if (!victim) throw BRSCtlError{QStringLiteral("brsctl: no such rule")};
    }
    const QVariant result = daemon.change(QStringLiteral("change rules"), "processRule_add_refreshPrefs",
                                          brsctlRecordData(*victim), uchar(0), uchar(1));
    if (result.value<uchar>() != brs::kRuleDone)
        throw BRSCtlError{QStringLiteral("brsctl: the driver did not remove the rule")};
    return 0;
}

int rules(BRSCtlArgs& args) {
    const QString verb = args.required("list, add or delete");
    if (verb == QLatin1String("list")) return rulesList(args);
    if (verb == QLatin1String("add")) return rulesAdd(args);
    if (verb == QLatin1String("delete")) return rulesDelete(args);
    // brsctlUsageError never returns, so the function needs no return after it.
    brsctlUsageError(args.command(), QStringLiteral("unknown action \"%1\"").arg(verb));
}

// ---- application rules ----

int apps(BRSCtlArgs& args) {
    const QString verb = args.required("list, add or delete");
    if (verb == QLatin1String("list")) {
        const bool json = args.flag("--json");
        args.finish();
        BRSCtlDaemon daemon;
        QJsonArray list;
        for (const app_rule_entry& r : brsctlAppRules(daemon)) {
            if (json) {
                // The JSON form is an array holding the same rule lines as strings.
                list.append(brs::appRuleLineText(r));
            } else {
                out(brs::appRuleLineText(r));
            }
        }
        if (json) out(QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)));
        return 0;
    }
    if (verb != QLatin1String("add") && verb != QLatin1String("delete"))
        brsctlUsageError(args.command(), QStringLiteral("unknown action \"%1\"").arg(verb));
    const bool add = verb == QLatin1String("add");
    const QString line = args.rest();
    auto parsed = brs::parseAppRuleLine(line);
    if (!parsed.record) throw BRSCtlError{QStringLiteral("brsctl: %1").arg(parsed.error)};
    BRSCtlDaemon daemon;
    daemon.requireChangeRight(QStringLiteral("change application rules"));
    app_rule_entry record = *parsed.record;
    // For delete, the parsed record is only a pattern: the stored entry whose line fields equal it
    // takes its place, and the last match wins.
    if (!add) {
        std::optional<app_rule_entry> held;
        for (const app_rule_entry& r : brsctlAppRules(daemon))
            if (brs::appRuleLineFields(r) == record) held = r;
        if (!held) throw BRSCtlError{QStringLiteral("brsctl: no such application rule")};
        record = *held;
    }
    const QVariant result = daemon.change(QStringLiteral("change application rules"),
                                          "processAppRule_add_refreshPrefs", brsctlRecordData(record), uchar(add), uchar(1));
    if (result.value<uchar>() == brs::kRuleDuplicate)
        throw BRSCtlError{QStringLiteral("brsctl: Rule already exists.")};
    if (result.value<uchar>() != brs::kRuleDone)
        throw BRSCtlError{QStringLiteral("brsctl: the driver refused the application rule")};
    return 0;
}

// ---- policies and switches ----

int policy(BRSCtlArgs& args) {
    const QString verb = args.required("show or set");
    if (verb == QLatin1String("show")) {
        args.finish();
        BRSCtlDaemon daemon;
        BRSCtlConfiguration c = brsctlReadConfiguration(daemon);
        // Prints one line per field, in kBRSCtlPolicyFields order: the field name, then
        // brsctlPolicyText of its value.
        for (const BRSCtlPolicyField& p : kBRSCtlPolicyFields)
            out(QStringLiteral("%1 %2").arg(QLatin1String(p.field), brsctlPolicyText(c.policies.at(QLatin1String(p.field)))));
        return 0;
    }
    if (verb != QLatin1String("set")) brsctlUsageError(args.command(), QStringLiteral("unknown action \"%1\"").arg(verb));
    const QString field = args.required("policy name");
    // Everything after the name is the policy, for example "deny alert log". rest leaves nothing
    // behind, so finish is not needed.
    const QString words = args.rest();
    for (const BRSCtlPolicyField& p : kBRSCtlPolicyFields) {
        if (field != QLatin1String(p.field)) continue;
        // p.incoming and p.mayAsk tell brsctlPolicyWord which words this field accepts.
        std::optional<int32_t> word = brsctlPolicyWord(words, p.incoming, p.mayAsk);
        if (!word) brsctlUsageError(args.command(), QStringLiteral("not a policy for %1: \"%2\"").arg(field, words));
        BRSCtlDaemon daemon;
        // The incoming words also hold stealth mode, which a policy change keeps.
        if (p.incoming) *word |= static_cast<int32_t>(daemon.call<uint>("getStealthStatus"));
        daemon.change(QStringLiteral("change policies"), p.setter, *word);
        return 0;
    }
    // Reached only when no table entry has that name.
    brsctlUsageError(args.command(), QStringLiteral("unknown policy \"%1\"").arg(field));
}

int switches(BRSCtlArgs& args) {
    const QString verb = args.required("show or set");
    if (verb == QLatin1String("show")) {
        args.finish();
        BRSCtlDaemon daemon;
        // Builds the same JSON that export writes and prints its switches object. QJsonObject
        // iterates its keys in sorted order.
        const QJsonObject switches = brsctlToJson(brsctlReadConfiguration(daemon))[QStringLiteral("switches")].toObject();
        for (auto it = switches.begin(); it != switches.end(); ++it) {
            const QJsonValue v = it.value();
            // Booleans print as on or off, strings as they are, and anything else as an integer.
            out(QStringLiteral("%1 %2").arg(it.key(), v.isBool() ? onOff(v.toBool()) : v.isString() ? v.toString()
                                                                                              : QString::number(v.toInt())));
        }
        return 0;
    }
    if (verb != QLatin1String("set")) brsctlUsageError(args.command(), QStringLiteral("unknown action \"%1\"").arg(verb));
    const QString name = args.required("switch name");
    const QString value = args.required("value");
    // Both words are required and nothing may follow them, so "switch set loopback on now" is
    // rejected.
    args.finish();
    const QString what = QStringLiteral("change switches");
    if (name == QLatin1String("stealth")) {
        std::optional<int> bits = brsctlStealthBits(value);
        if (!bits) brsctlUsageError(args.command(), QStringLiteral("stealth is off, on or on-log"));
        BRSCtlDaemon daemon;
        daemon.change(what, "setStealthStatus", uint(*bits));
        return 0;
    }
    if (name == QLatin1String("floodSensitivity")) {
        bool number = false;
        const uint threshold = value.toUInt(&number);
        // The range 1 to 65535 is exactly what the ushort sent below holds, so nothing is cut.
        if (!number || threshold < 1 || threshold > 65535)
            brsctlUsageError(args.command(), QStringLiteral("the sensitivity is a whole number from 1 to 65535"));
        BRSCtlDaemon daemon;
        daemon.change(what, "setNewFloodThreshold", ushort(threshold));
        return 0;
    }
    const struct {
        const char* name;
        const char* setter;
    } onOffSwitches[] = {{"loopback", "setLoopbackStatus"},
                         {"systemProcesses", "setAppSystemPolicy"},
                         {"ipfwCompatibility", "setIPFWCompat"},
                         {"floodDetection", "setFloodCheckStatus"}};
    for (const auto& s : onOffSwitches) {
        if (name != QLatin1String(s.name)) continue;
        // The value is checked only once the name has matched, so an unknown name is reported as
        // unknown rather than as having a bad value.
        const bool on = onOffWord(args, value);
        BRSCtlDaemon daemon;
        daemon.change(what, s.setter, uchar(on));
        return 0;
    }
    brsctlUsageError(args.command(), QStringLiteral("unknown switch \"%1\"").arg(name));
}

// ---- users ----

int usersCommand(BRSCtlArgs& args) {
    const QString verb = args.required("list, add or remove");
    if (verb == QLatin1String("list")) {
        args.finish();
        BRSCtlDaemon daemon;
        BRSCtlConfiguration c = brsctlReadConfiguration(daemon);
        // Prints one line per user, the list and then the name, for example "alert admin
        // keep-front". keep-front is shown only on the alert list.
        for (const auto& [list, names] : c.users)
            for (const QString& name : names)
                out(QStringLiteral("%1 %2%3").arg(list, name,
                                                  list == QLatin1String("alert") && c.keepFront[name]
                                                      ? QStringLiteral(" keep-front")
                                                      : QString()));
        return 0;
    }
    if (verb != QLatin1String("add") && verb != QLatin1String("remove"))
        brsctlUsageError(args.command(), QStringLiteral("unknown action \"%1\"").arg(verb));
    const bool add = verb == QLatin1String("add");
    // Accepted with any list and with remove, but used only when adding to the alert list.
    const bool keepFront = args.flag("--keep-front");
    const QString list = args.required("list (alert, authorized or status)");
    const QString name = args.required("user name");
    args.finish();
    const QString what = QStringLiteral("change users");
    BRSCtlDaemon daemon;
    if (list == QLatin1String("alert")) {
        daemon.change(what, "processNewAlertUser_add", name, uchar(add));
        // Set after the user is added; removing a user does not change the keep-front setting
        // here.
        if (add) daemon.change(what, "setAlerterKeepFront_forUser", uchar(keepFront), name);
    } else if (list == QLatin1String("authorized")) {
        daemon.change(what, "addNewAuthorizedUser_add", name, uchar(add));
    } else if (list == QLatin1String("status")) {
        // For the status list, add or remove is sent as the mode byte.
        daemon.change(what, "setStatusMode_forUser", uchar(add), name);
    } else {
        brsctlUsageError(args.command(), QStringLiteral("the list is alert, authorized or status"));
    }
    return 0;
}

// ---- locations ----

int locations(BRSCtlArgs& args) {
    const QString verb = args.required("list or current");
    // finish runs before the verb is checked, so "locations current x" is rejected too.
    args.finish();
    if (verb == QLatin1String("current")) {
        BRSCtlDaemon daemon;
        out(daemon.call<QString>("getCurrentLocation"));
        return 0;
    }
    if (verb != QLatin1String("list")) brsctlUsageError(args.command(), QStringLiteral("unknown action \"%1\"").arg(verb));
    // Read from the platform directly, not from the daemon.
    std::optional<std::vector<std::string>> names = brs::platform::getNetworkLocationSetNames();
    if (!names) throw BRSCtlError{QStringLiteral("brsctl: could not read the network locations")};
    for (const std::string& name : *names) out(QString::fromStdString(name));
    return 0;
}

// ---- export and apply ----

int exportCommand(BRSCtlArgs& args) {
    std::optional<QString> file = args.next();
    args.finish();
    BRSCtlDaemon daemon;
    const QByteArray text = QJsonDocument(brsctlToJson(brsctlReadConfiguration(daemon))).toJson(QJsonDocument::Indented);
    if (!file || *file == QLatin1String("-")) {
        std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
        return 0;
    }
    // QSaveFile writes beside the target and replaces it only on commit, so a failed or short
    // write leaves an existing file as it was.
    QSaveFile save(*file);
    if (!save.open(QIODevice::WriteOnly) || save.write(text) != text.size() || !save.commit())
        throw BRSCtlError{QStringLiteral("brsctl: could not write %1: %2").arg(*file, save.errorString())};
    return 0;
}

int applyCommand(BRSCtlArgs& args) {
    const bool check = args.flag("--check");
    const QString fileName = args.required("FILE");
    args.finish();
    QFile file(fileName);
    // "-" is read from standard input; any other name must open as a file.
    if (fileName != QLatin1String("-") && !file.open(QIODevice::ReadOnly))
        throw BRSCtlError{QStringLiteral("brsctl: could not read %1: %2").arg(fileName, file.errorString())};
    if (fileName == QLatin1String("-")) file.open(stdin, QIODevice::ReadOnly);
    // The wanted configuration is built from the file before BRSCtlDaemon is constructed.
    const BRSCtlConfiguration wanted = brsctlFromJson(file.readAll(), fileName, now());
    BRSCtlDaemon daemon;
    const BRSCtlConfiguration current = brsctlReadConfiguration(daemon);
    // Identical configurations end with status 0 and no output.
    if (!brsctlDiffers(current, wanted)) return 0;
    // With --check, the differences are printed and nothing is sent; status 2 says there would be
    // changes.
    if (check) {
        for (const QString& line : brsctlDifferences(current, wanted)) out(line);
        return 2;
    }
    brsctlApply(daemon, current, wanted, fileName);
    // Applying also returns 2, the same status --check gives for the same differences.
    return 2;
}

// ---- the configuration report ----

int report(BRSCtlArgs& args) {
    args.finish();
    BRSCtlDaemon daemon;
    // A nullopt from the daemon becomes an error.
    std::optional<BRSReportConfiguration> configuration = brsReadReportConfiguration(daemon.client());
    if (!configuration) throw BRSCtlError{QStringLiteral("brsctl: the daemon did not answer")};
    configuration->version = QStringLiteral(BRS_VERSION);
    // The report's lines end in carriage returns; a terminal wants line feeds.
    QString text = brsConfigurationReportText(*configuration);
    text.replace(u'\r', u'\n');
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    return 0;
}

// ---- logs ----

BRSLogKind logKind(const BRSCtlArgs& args, const QString& word) {
    if (word != QLatin1String("firewall") && word != QLatin1String("app")) brsctlUsageError(args.command(), QStringLiteral("the log is firewall or app"));
    return word == QLatin1String("app") ? BRSLogKind::application : BRSLogKind::firewall;
}

int logExport(BRSCtlArgs& args) {
    // Taken first, since required and next read the words in order; text is the default format.
    const QString formatWord = args.option("--format").value_or(QStringLiteral("text"));
    const QString first = args.required("FILE");
    const std::optional<QString> second = args.next();
    args.finish();
    // A single word is the FILE for the firewall log. With two words, the first names the log, so
    // "app out.txt" exports the application log to out.txt.
    const BRSLogKind kind = second ? logKind(args, first) : BRSLogKind::firewall;
    if (formatWord != QLatin1String("text") && formatWord != QLatin1String("tsv"))
        brsctlUsageError(args.command(), QStringLiteral("the format is text or tsv"));
    const bool tsv = formatWord == QLatin1String("tsv");
    // Only the firewall log can be written tab-separated.
    if (tsv && kind == BRSLogKind::application)
        brsctlUsageError(args.command(), QStringLiteral("the application log is exported as text only"));
    return brsctlExportLog(kind, second.value_or(first),
                           tsv ? BRSLogExportFormat::tabSeparated : BRSLogExportFormat::text);
}

int logCommand(BRSCtlArgs& args) {
    const QString verb = args.required("show, export or clear");
    if (verb == QLatin1String("export")) return logExport(args);
    if (verb == QLatin1String("clear")) {
        const std::optional<QString> which = args.next();
        args.finish();
        // With no word, both logs are cleared: when only is empty, value_or makes both tests below
        // true. The word "firewall" or "app" clears just that log.
        const std::optional<BRSLogKind> only = which ? std::optional(logKind(args, *which)) : std::nullopt;
        BRSCtlDaemon daemon;
        if (only.value_or(BRSLogKind::firewall) == BRSLogKind::firewall)
            daemon.change(QStringLiteral("clear the logs"), "clearFirewallLog");
        if (only.value_or(BRSLogKind::application) == BRSLogKind::application)
            daemon.change(QStringLiteral("clear the logs"), "clearAppLog");
        return 0;
    }
    if (verb == QLatin1String("show")) {
        // Flags and options are taken before next, so "-n 20 app" and "app -n 20" both work.
        const bool json = args.flag("--json");
        const bool follow = args.flag("--follow", "-f");
        const std::optional<QString> count = args.option("--lines", "-n");
        const QString which = args.next().value_or(QStringLiteral("firewall"));
        args.finish();
        const BRSLogKind kind = logKind(args, which);
        std::optional<std::size_t> last;
        if (count) {
            bool number = false;
            // A value that is not a number is a usage error; 0 is accepted.
            last = count->toULongLong(&number);
            if (!number) brsctlUsageError(args.command(), QStringLiteral("-n takes a number"));
        }
        // kind is passed as a bool, true for the application log.
        return brsctlShowLog(kind == BRSLogKind::application, last, follow, json);
    }
    brsctlUsageError(args.command(), QStringLiteral("unknown action \"%1\"").arg(verb));
}

// Each entry holds a name, a one-line summary, the full help text and its handler.
constexpr BRSCtlCommand kCommands[] = {
    {"status", "filtering, location, rule counts, flood detection, versions",
     "usage: brsctl status\n\nShows whether filtering is on, the current location, how many rules each\n"
     "protocol has, flood detection and the daemon's and driver's versions.\n",
     status},
    {"on", "switch filtering on", "usage: brsctl on\n\nSwitches filtering on.\n", filteringOn},
    {"off", "switch filtering off", "usage: brsctl off\n\nSwitches filtering off: every packet passes.\n",
     filteringOff},
    {"rules", "list, add or delete rules",
     "usage: brsctl rules list [tcp|udp|icmp] [--json]\n"
     "       brsctl rules add RULE\n"
     "       brsctl rules delete RULE | --index N\n\n"
     "RULE is one line: ACTION PROTO DIR from ADDR [port PORTS] to ADDR [port PORTS]\n"
     "[log] [alert] [keep-state] [device IFACE] [until DATE] [comment 'TEXT'], e.g.\n"
     "  allow tcp in from 10.0.0.0/8 port all to any port 22 log keep-state device eth0\n"
     "  until 2027-01-31T12:00 comment 'ssh from the office'\n"
     "ICMP rules name their types with \"type\" after the source address.\n"
     "N is the number rules list shows.\n",
     rules},
    {"apps", "list, add or delete application rules",
     "usage: brsctl apps list [--json]\n"
     "       brsctl apps add|delete ACTION 'PATH' [user all|UID|NAME] [to ADDR] [log] [alert]\n",
     apps},
    {"policy", "show or set default policies",
     "usage: brsctl policy show\n"
     "       brsctl policy set tcpIn|tcpOut|udpIn|udpOut|icmpIn|icmpOut|applications ACTION [alert] [log] [keep-state]\n\n"
     "ACTION is allow or deny (ask for tcpIn); keep-state only for incoming policies.\n",
     policy},
    {"switch", "show or set stealth, loopback, flood detection and other switches",
     "usage: brsctl switch show\n"
     "       brsctl switch set stealth off|on|on-log\n"
     "       brsctl switch set loopback|systemProcesses|ipfwCompatibility|floodDetection on|off\n"
     "       brsctl switch set floodSensitivity N\n",
     switches},
    {"users", "list, add or remove alert, authorized and status users",
     "usage: brsctl users list\n"
     "       brsctl users add [--keep-front] alert|authorized|status NAME\n"
     "       brsctl users remove alert|authorized|status NAME\n",
     usersCommand},
    {"locations", "list the network locations or show the current one",
     "usage: brsctl locations list|current\n", locations},
    {"log", "show, follow, export or clear the logs",
     "usage: brsctl log show [firewall|app] [-n N] [-f] [--json]\n"
     "       brsctl log export [firewall|app] FILE [--format text|tsv]\n"
     "       brsctl log clear [firewall|app]\n\n"
     "export writes the whole log as the log viewer's export does: text (UTF-16)\n"
     "or, for the firewall log, tab-separated. An existing FILE is replaced;\n"
     "a file that cannot be written whole is left as it was.\n",
     logCommand},
    {"report", "print the configuration report",
     "usage: brsctl report\n\nPrints the configuration report the About panel writes.\n", report},
    {"export", "write the whole configuration as JSON",
     "usage: brsctl export [FILE]\n\nWrites the configuration (standard output without FILE or with -).\n",
     exportCommand},
    {"apply", "make the configuration equal to a JSON file",
     "usage: brsctl apply [--check] FILE\n\n"
     "Checks the whole file first; an invalid file changes nothing. With --check only\n"
     "the differences are printed (\"-\" and \"+\" lines). Exit status: 0 nothing to\n"
     "change, 2 changed (or, with --check, would change), 1 error.\n",
     applyCommand},
};

}  // namespace

// kCommands has static storage, so the span stays valid for the whole program.
std::span<const BRSCtlCommand> brsctlCommands() { return kCommands; }
