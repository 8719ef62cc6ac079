/*
 * Turns driver records into readable lines and parses command words into packets and rules. The
 * formatters build their text from flag bits in a fixed table order. The rule parser produces the
 * same flag layout that ruleText reads, so an ask rule prints back as ask. Parsing builds up from
 * parseNumber, which accepts only a whole decimal text, through addresses, ports and networks to
 * whole packets and rules. Each parser gives nullopt or false at the first bad word, and the
 * top-level ones also set a message.
 */
#include "driver_text.h"

#include <charconv>
#include <cstdio>

#include "devices/interfacename.h"
#include "records/codes.h"

namespace brs::driver {
namespace {

// Succeeds only when the whole text is a decimal number that fits T: "80x" stops early and "70000"
// is out of range for uint16_t, so both give nullopt, as does a leading sign or space.
template <typename T>
std::optional<T> parseNumber(std::string_view text) {
    T value{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

std::string hex(int32_t v) {
    char buf[16];
    // Cast to unsigned so that a negative word shows its bits, e.g. -1 as 0xffffffff.
    std::snprintf(buf, sizeof buf, "0x%x", static_cast<unsigned>(v));
    return buf;
}

std::string protocolName(int32_t flags) {
    // The first set flag, checked in the order tcp, udp, icmp, names the protocol.
    if (flags & RULE_TCP) return "tcp";
    if (flags & RULE_UDP) return "udp";
    if (flags & RULE_ICMP) return "icmp";
    return "?";
}

std::string network(uint32_t addr, uint16_t mask) {
    // Mask 0 prints as any and mask 32 as the bare address, so only partial masks get a /N suffix.
    if (mask == 0) return "any";
    return addressText(addr) + (mask == 32 ? "" : "/" + std::to_string(mask));
}

std::string portsText(port_pair p) {
    // The full range prints as all; a high of 0, or one equal to low, prints a single port, e.g.
    // {80,80} as 80 and {1000,2000} as 1000-2000.
    if (p.low == 0 && p.high == 65535) return "all";
    if (p.high == 0 || p.high == p.low) return std::to_string(p.low);
    return std::to_string(p.low) + "-" + std::to_string(p.high);
}

std::optional<port_pair> parsePorts(std::string_view text) {
    // "80" becomes {80,80}; a reversed range such as 2000-1000, or a side left empty, is rejected.
    if (text == "all") return kAllPorts;
    auto dash = text.find('-');
    if (dash == std::string_view::npos) {
        auto p = parseNumber<uint16_t>(text);
        if (!p) return std::nullopt;
        return port_pair{*p, *p};
    }
    auto lo = parseNumber<uint16_t>(text.substr(0, dash));
    auto hi = parseNumber<uint16_t>(text.substr(dash + 1));
    if (!lo || !hi || *hi < *lo) return std::nullopt;
    return port_pair{*lo, *hi};
}

// any|A.B.C.D[/MASK][:PORTS]
bool parseNetwork(std::string_view text, uint32_t& addr, uint16_t& mask, port_pair& ports) {
    ports = kAllPorts;
    auto colon = text.find(':');
    if (colon != std::string_view::npos) {
        auto p = parsePorts(text.substr(colon + 1));
        if (!p) return false;
        ports = *p;
        text = text.substr(0, colon);
    }
    if (text == "any") {
        addr = 0xFFFFFFFFu;
        mask = 0;
        return true;
    }
    mask = 32;
    auto slash = text.find('/');
    if (slash != std::string_view::npos) {
        auto m = parseNumber<uint16_t>(text.substr(slash + 1));
        if (!m || *m > 32) return false;
        mask = *m;
        text = text.substr(0, slash);
    }
    auto a = parseAddress(text);
    if (!a) return false;
    addr = mask == 0 ? 0xFFFFFFFFu : *a;
    return true;
}

bool parseEndpoint(std::string_view text, uint32_t& addr, uint16_t& port) {
    // Without a colon the port stays 0; an endpoint takes neither any nor a mask.
    port = 0;
    auto colon = text.find(':');
    if (colon != std::string_view::npos) {
        auto p = parseNumber<uint16_t>(text.substr(colon + 1));
        if (!p) return false;
        port = *p;
        text = text.substr(0, colon);
    }
    auto a = parseAddress(text);
    if (!a) return false;
    addr = *a;
    return true;
}

std::optional<int32_t> protocolFlag(std::string_view w) {
    // Only lowercase names match.
    if (w == "tcp") return RULE_TCP;
    if (w == "udp") return RULE_UDP;
    if (w == "icmp") return RULE_ICMP;
    return std::nullopt;
}

}  // namespace

std::string selectorName(int selector) {
    switch (selector) {
        case SEL_TCP_IN: return "TCP in";
        case SEL_TCP_OUT: return "TCP out";
        case SEL_TCP_ASK_IN: return "TCP in (ask)";
        case SEL_TCP_ASK_OUT: return "TCP out (ask)";
        case SEL_UDP_IN: return "UDP in";
        case SEL_UDP_OUT: return "UDP out";
        case SEL_ICMP_IN: return "ICMP in";
        case SEL_ICMP_OUT: return "ICMP out";
        case SEL_APPS: return "applications";
        case SEL_APP_POLICY: return "application policy";
        case SEL_FIREWALL_OFF: return "firewall off";
        case SEL_LOOPBACK: return "loopback allowed";
        case SEL_APP_SYSTEM: return "system processes allowed";
        case SEL_FLOOD_INFO: return "flood information";
        case SEL_IPFW: return "IPFW compatibility";
        case SEL_CLASSIC: return "Classic allowed";
        // Unknown selectors print by number, e.g. "selector 99".
        default: return "selector " + std::to_string(selector);
    }
}

std::string policyText(int32_t word) {
    static constexpr std::pair<int32_t, const char*> kBits[] = {
        {POLICY_ASK, "ask"},     {POLICY_DENY, "deny"},         {POLICY_ALLOW, "allow"},
        {POLICY_LOG, "log"},     {POLICY_ALERT, "alert"},       {POLICY_KEEP_STATE, "keep-state"},
        {POLICY_STEALTH, "stealth"}, {POLICY_STEALTH_LOG, "stealth-log"}};
    // The word's hex form comes first, then the name of each set bit in table order; bits missing
    // from the table show only in the hex.
    std::string text = hex(word);
    for (auto [bit, name] : kBits) {
        if (word & bit) text += std::string(" ") + name;
    }
    return text;
}

std::string eventFlagsText(int32_t flags) {
    static constexpr std::pair<int32_t, const char*> kBits[] = {
        {EVT_ASK, "ask"},         {EVT_LOG, "log"},         {EVT_TCP, "tcp"},
        {EVT_UDP, "udp"},         {EVT_ICMP, "icmp"},       {EVT_DENIED, "denied"},
        {EVT_ALLOWED, "allowed"}, {EVT_ALERT, "alert"},     {EVT_OUTBOUND, "outbound"},
        {EVT_NO_DISPATCH, "no-dispatch"}, {EVT_RULE_EXPIRED, "rule-expired"},
        {EVT_APP, "app"},         {EVT_INFO, "info"},       {EVT_STEALTH, "stealth"},
        {EVT_APPS_CHANGED, "apps-changed"}};
    std::string text;
    for (auto [bit, name] : kBits) {
        if (flags & bit) text += (text.empty() ? "" : ",") + std::string(name);
    }
    // Names are joined with commas; a word whose only set bits are unknown gives none.
    return text.empty() ? "none" : text;
}

std::string ruleText(const rule_entry& r) {
    // ask wins over allow, and allow over deny; an ask rule from parseRuleWords also carries
    // RULE_DENY, yet prints as ask.
    std::string action = (r.flags & RULE_ASK) ? "ask" : (r.flags & RULE_ALLOW) ? "allow" : "deny";
    std::string text = action + " " + protocolName(r.flags) + ((r.flags & RULE_IN) ? " in" : " out");
    text += " from " + network(r.src_addr, r.src_mask) + " " +
            ((r.flags & RULE_ICMP) ? "type " : "port ") + portsText(r.src_port);
    text += " to " + network(r.dst_addr, r.dst_mask);
    if (!(r.flags & RULE_ICMP)) text += " port " + portsText(r.dst_port);
    if (r.flags & RULE_IFACE) text += " on " + r.interface_name.str() + std::to_string(r.unit);
    if (r.flags & RULE_LOG) text += " log";
    if (r.flags & RULE_ALERT) text += " alert";
    if (r.flags & RULE_KEEP_STATE) text += " keep-state";
    // The expiry prints as the raw stored number.
    if (r.expires) text += " expires " + std::to_string(r.expires);
    text += " hits " + std::to_string(r.hits);
    if (!r.comment.empty()) text += " \"" + r.comment.str() + "\"";
    return text;
}

std::string eventText(const brisel_message_entry& e) {
    std::string text = eventFlagsText(e.flags);
    // An apps-changed event prints only its flags; an app event shows uid, remote address and path
    // instead of the endpoints.
    if (e.flags & EVT_APPS_CHANGED) return text;
    if (e.flags & EVT_APP) {
        return text + " uid " + std::to_string(e.uid) + " remote " + addressText(e.dst_addr) + " " +
               e.app_path.str();
    }
    text += " " + addressText(e.src_addr);
    // A mask is appended only when it is nonzero.
    if (e.src_mask) text += "/" + std::to_string(e.src_mask);
    text += ":" + portPairText(e.src_port) + " -> " + addressText(e.dst_addr);
    if (e.dst_mask) text += "/" + std::to_string(e.dst_mask);
    text += ":" + portPairText(e.dst_port);
    if (!e.interface_name.empty()) text += " " + e.interface_name.str() + std::to_string(e.unit);
    if (e.flags & EVT_INFO) text += " tcp_flags " + hex(e.tcp_flags);
    return text;
}

std::optional<uint32_t> parseAddress(std::string_view text) {
    uint32_t value = 0;
    for (int part = 0; part < 4; ++part) {
        auto dot = text.find('.');
        if ((part < 3) == (dot == std::string_view::npos)) return std::nullopt;
        auto n = parseNumber<uint16_t>(text.substr(0, dot));
        // Parsed as uint16_t so that 256 to 65535 reach the range check; an empty part, as in
        // "1..2.3", fails in parseNumber.
        if (!n || *n > 255) return std::nullopt;
        value = (value << 8) | *n;
        text = part < 3 ? text.substr(dot + 1) : std::string_view{};
    }
    return value;
}

bool parseInterface(std::string_view text, TextField<16>& name, uint16_t& unit) {
    const InterfaceName split = splitInterfaceName(text);
    // The family must be nonempty and fit the 16-wide field.
    if (split.family.empty() || split.family.size() > TextField<16>::width) return false;
    name.set(split.family);
    unit = static_cast<uint16_t>(split.unit);
    return true;
}

std::optional<Packet> parsePacketWords(const std::vector<std::string>& words, std::string& error) {
    // The first five words are positional: protocol, direction, source, destination and interface.
    if (words.size() < 5) {
        error = "usage: PROTO in|out SRC[:PORT] DST[:PORT] IFACE [syn|synack|fin|rst] [--uid N --app PATH]";
        return std::nullopt;
    }
    Packet p;
    auto proto = protocolFlag(words[0]);
    if (!proto) {
        error = "unknown protocol: " + words[0];
        return std::nullopt;
    }
    p.protocol = *proto == RULE_TCP ? Protocol::tcp : *proto == RULE_UDP ? Protocol::udp : Protocol::icmp;
    if (words[1] != "in" && words[1] != "out") {
        error = "direction must be in or out: " + words[1];
        return std::nullopt;
    }
    p.inbound = words[1] == "in";
    if (!parseEndpoint(words[2], p.src_addr, p.src_port) ||
        !parseEndpoint(words[3], p.dst_addr, p.dst_port)) {
        error = "bad address: " + words[2] + " " + words[3];
        return std::nullopt;
    }
    if (!parseInterface(words[4], p.interface_name, p.unit)) {
        error = "bad interface: " + words[4];
        return std::nullopt;
    }
    // TCP defaults to ACK alone; a later flag word replaces the flags instead of adding to them,
    // so the last one given wins.
    if (p.protocol == Protocol::tcp) p.tcp_flags = kTcpAck;
    bool uid = false;
    for (std::size_t i = 5; i < words.size(); ++i) {
        const std::string& w = words[i];
        // Flag words given for UDP or ICMP fall through to the unexpected-word error.
        if (w == "syn" && p.protocol == Protocol::tcp) {
            p.tcp_flags = kTcpSyn;
        } else if (w == "synack" && p.protocol == Protocol::tcp) {
            p.tcp_flags = kTcpSyn | kTcpAck;
        } else if (w == "fin" && p.protocol == Protocol::tcp) {
            p.tcp_flags = kTcpFin | kTcpAck;
        } else if (w == "rst" && p.protocol == Protocol::tcp) {
            p.tcp_flags = kTcpRst;
        } else if (w == "--uid" && i + 1 < words.size() && parseNumber<uint32_t>(words[i + 1])) {
            p.uid = *parseNumber<uint32_t>(words[++i]);
            uid = true;
        } else if (w == "--app" && i + 1 < words.size() && !words[i + 1].empty() &&
                   words[i + 1][0] == '/' && words[i + 1].size() <= 1024) {
            p.app_path = words[++i];
            p.hasApp = true;
        } else {
            error = "unexpected word: " + w;
            return std::nullopt;
        }
    }
    // Both options or neither: a uid without an app, or an app without a uid, is refused.
    if (uid != p.hasApp) {
        error = "--uid and --app go together";
        return std::nullopt;
    }
    return p;
}

std::optional<rule_entry> parseRuleWords(const std::vector<std::string>& words, uint32_t now,
                                         std::string& error) {
    if (words.size() < 5) {
        error = "usage: PROTO in|out allow|deny|ask SRC DST [on IFACE] [log] [alert] [keep-state] "
                "[expires +SECONDS|TIME] [comment TEXT]";
        return std::nullopt;
    }
    rule_entry r;
    auto proto = protocolFlag(words[0]);
    if (!proto || (words[1] != "in" && words[1] != "out")) {
        error = "bad protocol or direction";
        return std::nullopt;
    }
    r.flags = *proto | (words[1] == "in" ? RULE_IN : RULE_OUT);
    if (words[2] == "allow") r.flags |= RULE_ALLOW;
    else if (words[2] == "deny") r.flags |= RULE_DENY;
    else if (words[2] == "ask") r.flags |= RULE_ASK | RULE_DENY;
    else {
        error = "action must be allow, deny or ask";
        return std::nullopt;
    }
    if (!parseNetwork(words[3], r.src_addr, r.src_mask, r.src_port) ||
        !parseNetwork(words[4], r.dst_addr, r.dst_mask, r.dst_port)) {
        error = "bad address: " + words[3] + " " + words[4];
        return std::nullopt;
    }
    // ICMP rules keep no destination port; their source ports hold the type.
    if (r.flags & RULE_ICMP) r.dst_port = {0, 0};
    for (std::size_t i = 5; i < words.size(); ++i) {
        const std::string& w = words[i];
        bool hasValue = i + 1 < words.size();
        if (w == "log") r.flags |= RULE_LOG;
        else if (w == "alert") r.flags |= RULE_ALERT;
        else if (w == "keep-state") r.flags |= RULE_KEEP_STATE;
        else if (w == "on" && hasValue && parseInterface(words[i + 1], r.interface_name, r.unit)) {
            r.flags |= RULE_IFACE;
            ++i;
        } else if (w == "expires" && hasValue) {
            std::string_view v = words[++i];
            bool relative = !v.empty() && v[0] == '+';
            // "+3600" with now 1000 gives 4600; a bare number is taken as the absolute time; a
            // lone "+" fails in parseNumber.
            auto n = parseNumber<uint32_t>(relative ? v.substr(1) : v);
            if (!n) {
                error = "bad expiry: " + words[i];
                return std::nullopt;
            }
            r.expires = relative ? now + *n : *n;
        } else if (w == "comment" && hasValue) {
            // The comment takes exactly the next word.
            r.comment.set(words[++i]);
        } else {
            error = "unexpected word: " + w;
            return std::nullopt;
        }
    }
    return r;
}

}  // namespace brs::driver
