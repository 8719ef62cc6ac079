/*
 * Turns firewall rule records and application rule records into one-line texts and reads such
 * lines back. parseRuleLine and parseAppRuleLine tokenize the line, then walk the tokens with a
 * Cursor in a fixed order of keywords. They fill a LineParse whose record is set only on success
 * and whose error otherwise says what was wrong. ruleLineText and appRuleLineText write the same
 * grammar, using the untranslated notation words from lineWords for addresses and ports.
 * ruleLineFields and appRuleLineFields clear the counters and list links that a line does not
 * carry.
 */
#include "notation/ruleline.h"

#include <QtCore/QDateTime>
#include <QtCore/QStringList>
#include <QtCore/QTimeZone>

#include "devices/interfacename.h"
#include "notation/rulenotation.h"
#include "records/codes.h"
#include "users/accounts.h"

namespace brs {
namespace {

// toStdString yields UTF-8, so sizes taken from it are byte counts, which is what the record field
// widths are checked against.
std::string utf8(const QString& text) { return text.toStdString(); }

// The notation's words untranslated: lines are read by programs and
// written into files that travel between machines.
const NotationWords& lineWords() {
    static const NotationWords words;
    return words;
}

// The sheet's alert titles, with what the line held.
QString badAddress(const QString& text) {
    return QStringLiteral("Bad IP address. Please check and re-enter the IP address: \"%1\"").arg(text);
}
QString badPorts(const QString& text, bool icmp) {
    return icmp ? QStringLiteral("Bad ICMP type. Please check and re-enter the ICMP type numbers: \"%1\"")
                      .arg(text)
                : QStringLiteral("Bad port number. Please check and re-enter the port numbers: \"%1\"")
                      .arg(text);
}

// Words of a line: blank-separated, with one single-quoted text allowed.
struct Token {
    QString text;
    bool quoted = false;
};

std::optional<std::vector<Token>> tokenize(const QString& line, QString& error) {
    std::vector<Token> tokens;
    qsizetype i = 0;
    const qsizetype n = line.size();
    while (i < n) {
        if (line[i].isSpace()) {
            ++i;
            continue;
        }
        Token token;
        if (line[i] == u'\'') {
            token.quoted = true;
            ++i;
            bool closed = false;
            while (i < n) {
                const QChar c = line[i++];
                // A backslash as the line's last character has nothing to escape, so it is kept,
                // and the missing closing quote then fails the parse.
                if (c == u'\\' && i < n) {
                    token.text += line[i++];
                } else if (c == u'\'') {
                    closed = true;
                    break;
                } else {
                    token.text += c;
                }
            }
            if (!closed) {
                error = QStringLiteral("unterminated quoted text");
                return std::nullopt;
            }
        } else {
            while (i < n && !line[i].isSpace()) token.text += line[i++];
        }
        tokens.push_back(std::move(token));
    }
    return tokens;
}

// Backslashes are escaped before quotes; the other order would double the backslashes just added
// for the quotes. tokenize reverses this exactly.
QString quoted(const QString& text) {
    QString out = text;
    out.replace(u'\\', QStringLiteral("\\\\"));
    out.replace(u'\'', QStringLiteral("\\'"));
    return u'\'' + out + u'\'';
}

// Reads the tokens front to back.
class Cursor {
public:
    explicit Cursor(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}
    bool atEnd() const { return next_ >= tokens_.size(); }
    const Token* peek() const { return atEnd() ? nullptr : &tokens_[next_]; }
    // Only an unquoted token can be a keyword, so a quoted 'log' is read as a value, never as the
    // option.
    bool take(const char* word) {
        if (atEnd() || tokens_[next_].quoted || tokens_[next_].text != QLatin1String(word)) return false;
        ++next_;
        return true;
    }
    // A value may be quoted or bare.
    std::optional<Token> value() {
        if (atEnd()) return std::nullopt;
        return tokens_[next_++];
    }

private:
    std::vector<Token> tokens_;
    std::size_t next_ = 0;
};

bool readAddress(Cursor& in, uint16_t& mask, uint32_t& address, const char* side, QString& error) {
    std::optional<Token> text = in.value();
    if (!text) {
        error = QStringLiteral("missing address after \"%1\"").arg(QLatin1String(side));
        return false;
    }
    // The address is read with the untranslated words; mask and address are written only when it
    // parses.
    std::optional<MaskedAddress> parsed = parseAddressText(text->text, lineWords());
    if (!parsed) {
        error = badAddress(text->text);
        return false;
    }
    mask = parsed->maskBits;
    address = parsed->address;
    return true;
}

bool readPorts(Cursor& in, const char* word, port_pair& ports, bool icmp, QString& error) {
    // Ports start as kAllPorts, so when the port or type word is absent every port is meant and
    // this succeeds.
    ports = kAllPorts;
    if (!in.take(word)) return true;
    std::optional<Token> text = in.value();
    if (!text) {
        error = QStringLiteral("missing value after \"%1\"").arg(QLatin1String(word));
        return false;
    }
    QString first = text->text, second;
    const qsizetype dash = first.indexOf(u'-');
    // Testing dash > 0 keeps a leading dash in the first text, which then fails the check. "80-90"
    // splits into "80" and "90"; "80" leaves the second text empty.
    if (dash > 0) {
        second = first.mid(dash + 1);
        first.truncate(dash);
    }
    // Both the field check and the insertion must succeed; the error quotes the whole token.
    if (first.isEmpty() || checkPortTexts(first, second, lineWords()) != PortFieldFault::None ||
        !insertPortValuesFromString(ports, first, second, lineWords())) {
        error = badPorts(text->text, icmp);
        return false;
    }
    return true;
}

QString portsText(port_pair ports) {
    return convertPortRangeToString(ports, lineWords());
}

std::optional<uint32_t> parseDate(const QString& text) {
    QDateTime date = QDateTime::fromString(text, Qt::ISODate);
    if (!date.isValid()) return std::nullopt;
    const qint64 seconds = date.toSecsSinceEpoch();
    // Zero is refused because expires == 0 means no expiry; a value must also fit the record's 32
    // bits.
    if (seconds <= 0 || seconds > UINT32_MAX) return std::nullopt;
    return static_cast<uint32_t>(seconds);
}

QString dateText(uint32_t seconds) {
    const QDateTime date = QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc());
    // Times are written in UTC, with seconds only when they are nonzero; parseDate reads both
    // forms.
    return date.toString(date.time().second() == 0 ? QStringLiteral("yyyy-MM-ddTHH:mm'Z'")
                                                   : QStringLiteral("yyyy-MM-ddTHH:mm:ss'Z'"));
}

bool readDevice(Cursor& in, rule_entry& rule, QString& error) {
    std::optional<Token> text = in.value();
    if (!text || text->text.isEmpty()) {
        error = QStringLiteral("missing interface name after \"device\"");
        return false;
    }
    const InterfaceName split = splitInterfaceName(utf8(text->text));
    // The family must be non-empty and fit the record's name width, and the unit must be in
    // 0-65535.
    if (split.family.empty() || split.family.size() > decltype(rule.interface_name)::width ||
        split.unit < 0 || split.unit > UINT16_MAX) {
        error = QStringLiteral("bad interface name: \"%1\"").arg(text->text);
        return false;
    }
    rule.flags |= RULE_IFACE;
    rule.interface_name.set(split.family);
    rule.unit = static_cast<uint16_t>(split.unit);
    return true;
}

bool readComment(Cursor& in, TextField<rule_entry::kCommentWidth>& comment, QString& error) {
    std::optional<Token> text = in.value();
    if (!text) {
        error = QStringLiteral("missing text after \"comment\"");
        return false;
    }
    // A longer comment would be cut short in the record.
    if (utf8(text->text).size() > rule_entry::kCommentWidth) {
        error = QStringLiteral("comment longer than %1 bytes").arg(rule_entry::kCommentWidth);
        return false;
    }
    setCommentText(comment, text->text);
    return true;
}

// The words come in a fixed order: action, protocol, direction, "from" with its address and
// optional ports, then "to" with its address and ports (none for ICMP). Options follow in any
// order.
std::optional<rule_entry> readRule(Cursor& in, uint32_t now, QString& error) {
    rule_entry rule;
    bool ask = false;
    if (in.take("allow")) {
        rule.flags = RULE_ALLOW;
    } else if (in.take("deny")) {
        rule.flags = RULE_DENY;
    } else if (in.take("ask")) {
        // An ask rule carries the deny bit as well; ruleLineText tests RULE_ASK first, so the rule
        // is written back as ask.
        rule.flags = RULE_ASK | RULE_DENY;
        ask = true;
    } else {
        error = QStringLiteral("a rule begins with allow, deny or ask");
        return std::nullopt;
    }
    bool icmp = false;
    if (in.take("tcp")) {
        rule.flags |= RULE_TCP;
    } else if (in.take("udp")) {
        rule.flags |= RULE_UDP;
    } else if (in.take("icmp")) {
        rule.flags |= RULE_ICMP;
        icmp = true;
    } else {
        error = QStringLiteral("the protocol is tcp, udp or icmp");
        return std::nullopt;
    }
    if (in.take("in")) {
        rule.flags |= RULE_IN;
    } else if (in.take("out")) {
        rule.flags |= RULE_OUT;
    } else {
        error = QStringLiteral("the direction is in or out");
        return std::nullopt;
    }
    // Ask is allowed only on incoming TCP rules, and only these; the direction has to be read
    // before this check.
    if (ask && !((rule.flags & RULE_TCP) && (rule.flags & RULE_IN))) {
        error = QStringLiteral("only incoming TCP rules can ask");
        return std::nullopt;
    }
    if (!in.take("from")) {
        error = QStringLiteral("expected \"from\"");
        return std::nullopt;
    }
    if (!readAddress(in, rule.src_mask, rule.src_addr, "from", error)) return std::nullopt;
    // ICMP source values use the word "type" and the ICMP wording in the error.
    if (!readPorts(in, icmp ? "type" : "port", rule.src_port, icmp, error)) return std::nullopt;
    if (!in.take("to")) {
        error = QStringLiteral("expected \"to\"");
        return std::nullopt;
    }
    if (!readAddress(in, rule.dst_mask, rule.dst_addr, "to", error)) return std::nullopt;
    if (icmp) {
        rule.dst_port = {0, 0};  // the sheet's empty destination fields
    } else if (!readPorts(in, "port", rule.dst_port, false, error)) {
        return std::nullopt;
    }
    // Options may repeat: a repeated device, until or comment overwrites the earlier one.
    while (!in.atEnd()) {
        if (in.take("log")) {
            rule.flags |= RULE_LOG;
        } else if (in.take("alert")) {
            rule.flags |= RULE_ALERT;
        } else if (in.take("keep-state")) {
            // This relies on the action and direction already being set, which the fixed order
            // guarantees.
            if (!((rule.flags & RULE_ALLOW) && (rule.flags & RULE_IN))) {
                error = QStringLiteral("only incoming allow rules keep state");
                return std::nullopt;
            }
            rule.flags |= RULE_KEEP_STATE;
        } else if (in.take("device")) {
            if (!readDevice(in, rule, error)) return std::nullopt;
        } else if (in.take("until")) {
            std::optional<Token> text = in.value();
            std::optional<uint32_t> date = text ? parseDate(text->text) : std::nullopt;
            if (!date) {
                error = QStringLiteral("bad date after \"until\": \"%1\"").arg(text ? text->text : QString());
                return std::nullopt;
            }
            // A now of 0 skips the past-date check; a date equal to now passes.
            if (now != 0 && *date < now) {
                error = QStringLiteral(
                    "Expiration date has passed. The expire date you have chosen has already passed.  "
                    "Please choose a later date.");
                return std::nullopt;
            }
            rule.expires = *date;
        } else if (in.take("comment")) {
            if (!readComment(in, rule.comment, error)) return std::nullopt;
        } else {
            // peek is non-null here because the loop runs only while tokens remain.
            error = QStringLiteral("unknown word \"%1\"").arg(in.peek()->text);
            return std::nullopt;
        }
    }
    return rule;
}

}  // namespace

QString exactAddressText(uint16_t maskBits, uint32_t address) {
    // The short forms ("any", "10.x.x.x") stand for their mask with every
    // host bit set; a full address is its own short form.
    const bool wildcardMask = maskBits == 0 || maskBits == 8 || maskBits == 16 || maskBits == 24;
    // No shift by the type's width: a 32-bit mask has no host bits.
    const uint32_t hostBits = maskBits >= 32 ? 0u : 0xFFFFFFFFu >> maskBits;
    // With maskBits 8, hostBits is 0x00FFFFFF, so only an address whose low 24 bits are all set
    // takes the short form; any other address is written as address/8. A mask such as 20 always
    // gets the "/20" form.
    if (maskBits == 32 || (wildcardMask && (address & hostBits) == hostBits))
        return createStringFromIPAndMask(maskBits, address, lineWords());
    return QString::fromStdString(addressText(address)) + u'/' + QString::number(maskBits);
}

LineParse<rule_entry> parseRuleLine(const QString& line, uint32_t now) {
    LineParse<rule_entry> result;
    auto tokens = tokenize(line, result.error);
    // If tokenizing fails, the record stays empty and the error is the tokenizer's.
    if (!tokens) return result;
    Cursor in(std::move(*tokens));
    result.record = readRule(in, now, result.error);
    return result;
}

QString ruleLineText(const rule_entry& r) {
    // Built in one string: listings turn thousands of rules into lines.
    const bool icmp = (r.flags & RULE_ICMP) != 0;
    QString line;
    line.reserve(96);
    // Ask is tested first because an ask rule also has the deny bit.
    line += (r.flags & RULE_ASK)     ? QLatin1String("ask ")
            : (r.flags & RULE_ALLOW) ? QLatin1String("allow ")
                                     : QLatin1String("deny ");
    line += (r.flags & RULE_TCP)   ? QLatin1String("tcp ")
            : (r.flags & RULE_UDP) ? QLatin1String("udp ")
                                   : QLatin1String("icmp ");
    line += (r.flags & RULE_IN) ? QLatin1String("in from ") : QLatin1String("out from ");
    line += exactAddressText(r.src_mask, r.src_addr);
    // Source ports are always written, even when they are all ports, in the place readPorts
    // expects them.
    line += icmp ? QLatin1String(" type ") : QLatin1String(" port ");
    line += portsText(r.src_port);
    line += QLatin1String(" to ");
    line += exactAddressText(r.dst_mask, r.dst_addr);
    // ICMP lines carry no destination ports; readRule sets them to zero.
    if (!icmp) {
        line += QLatin1String(" port ");
        line += portsText(r.dst_port);
    }
    if (r.flags & RULE_LOG) line += QLatin1String(" log");
    if (r.flags & RULE_ALERT) line += QLatin1String(" alert");
    if (r.flags & RULE_KEEP_STATE) line += QLatin1String(" keep-state");
    if (r.flags & RULE_IFACE) {
        line += QLatin1String(" device ");
        line += QString::fromStdString(formInterfaceName(r.interface_name.str(), r.unit));
    }
    if (r.expires != 0) {
        line += QLatin1String(" until ");
        line += dateText(r.expires);
    }
    if (!r.comment.empty()) {
        line += QLatin1String(" comment ");
        // The comment is always quoted, so blanks, quotes and backslashes in it survive tokenize.
        line += quoted(commentText(r.comment));
    }
    return line;
}

rule_entry ruleLineFields(rule_entry rule) {
    // Only the hit counter, private and reserved fields and the list links are cleared; every
    // other field is returned unchanged.
    rule.hits = rule.private1 = rule.private2 = rule.reserved = 0;
    rule.next = rule.prev = 0;
    return rule;
}

LineParse<app_rule_entry> parseAppRuleLine(const QString& line) {
    LineParse<app_rule_entry> result;
    auto tokens = tokenize(line, result.error);
    if (!tokens) return result;
    Cursor in(std::move(*tokens));
    app_rule_entry rule;
    if (in.take("allow")) {
        rule.flags = APP_ALLOW;
    } else if (in.take("deny")) {
        rule.flags = APP_DENY;
    } else {
        result.error = QStringLiteral("an application rule begins with allow or deny");
        return result;
    }
    std::optional<Token> path = in.value();
    // The path must be absolute and must leave at least one byte of the record's path width
    // unused.
    if (!path || !path->text.startsWith(u'/')) {
        result.error = QStringLiteral("the program's full path follows allow or deny");
        return result;
    }
    const std::string pathBytes = utf8(path->text);
    if (pathBytes.size() >= decltype(rule.app_path)::width) {
        result.error = QStringLiteral("program path too long");
        return result;
    }
    rule.app_path.set(pathBytes);
    // Defaults when no option is given: all users, uid -1, mask 0 and address 0xFFFFFFFF.
    // exactAddressText then writes this address back in its short form, because mask 0 with every
    // host bit set is a wildcard.
    rule.flags |= APP_ALL_USERS;
    rule.uid = -1;
    rule.mask = 0;
    rule.addr = 0xFFFFFFFFu;
    while (!in.atEnd()) {
        if (in.take("log")) {
            rule.flags |= APP_LOG;
        } else if (in.take("alert")) {
            rule.flags |= APP_ALERT;
        } else if (in.take("user")) {
            std::optional<Token> who = in.value();
            if (!who) {
                result.error = QStringLiteral("missing user after \"user\"");
                return result;
            }
            // "all" leaves the user as it was.
            if (who->text == QLatin1String("all")) continue;
            bool number = false;
            // A numeric text becomes the uid directly, with no account needed; a name must match
            // an existing account.
            const uint uid = who->text.toUInt(&number);
            std::optional<users::Account> account =
                number ? users::findAccountById(uid) : users::findAccount(utf8(who->text));
            if (!number && !account) {
                result.error = QStringLiteral("unknown user \"%1\"").arg(who->text);
                return result;
            }
            rule.flags &= ~APP_ALL_USERS;
            rule.uid = static_cast<int32_t>(number ? uid : account->uid);
        } else if (in.take("to")) {
            if (!readAddress(in, rule.mask, rule.addr, "to", result.error)) return result;
        } else {
            result.error = QStringLiteral("unknown word \"%1\"").arg(in.peek()->text);
            return result;
        }
    }
    result.record = rule;
    return result;
}

QString appRuleLineText(const app_rule_entry& r) {
    QStringList words;
    words << ((r.flags & APP_ALLOW) ? QStringLiteral("allow") : QStringLiteral("deny"));
    words << quoted(QString::fromStdString(r.app_path.str()));
    // The user is always written as a number, which parseAppRuleLine accepts without looking up an
    // account.
    if (!(r.flags & APP_ALL_USERS)) words << QStringLiteral("user") << QString::number(r.uid);
    // "to" is always written, even for the default any address.
    words << QStringLiteral("to") << exactAddressText(r.mask, r.addr);
    if (r.flags & APP_LOG) words << QStringLiteral("log");
    if (r.flags & APP_ALERT) words << QStringLiteral("alert");
    return words.join(u' ');
}

app_rule_entry appRuleLineFields(app_rule_entry rule) {
    // Only the file identifier and the list links are cleared.
    rule.file_id = 0;
    rule.next = rule.prev = 0;
    return rule;
}

}  // namespace brs
