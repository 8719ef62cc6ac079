/*
 * Decides, packet by packet, whether traffic passes, using rule tables indexed by selector, policy
 * words, an application table, a table of kept connections and a map from interface names to ids,
 * all guarded by one mutex. Each edit locks, changes the tables and then calls changed() outside
 * the lock; changed() drops kept connections the new tables no longer allow and then runs the
 * listener. filterPacket queues flood information, then checks the firewall-off and loopback
 * switches, the application verdict, kept state and finally the rules, where finish queues events
 * and records new state. loadSet and restore build a separate engine without the lock and move its
 * tables in under the lock, so filtering goes on meanwhile.
 */
#include "filter_engine.h"

#include <QCryptographicHash>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "driver_text.h"
#include "records/byteorder.h"
#include "records/codes.h"
#include "records/listing.h"

namespace brs::driver {
namespace {

// The eight rule-table selectors, in the order that expireRules, snapshot, restore and dump walk
// them; restore expects the snapshot's sections in exactly this order.
constexpr int kAllTables[] = {SEL_TCP_IN,  SEL_TCP_OUT, SEL_TCP_ASK_IN, SEL_TCP_ASK_OUT,
                              SEL_UDP_IN,  SEL_UDP_OUT, SEL_ICMP_IN,    SEL_ICMP_OUT};

// Wall-clock seconds and nanoseconds for event records; the seconds are cut to 32 bits.
mach_timespec timestampNow() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return {static_cast<uint32_t>(ts.tv_sec), static_cast<int32_t>(ts.tv_nsec)};
}

uint32_t secondsNow() { return static_cast<uint32_t>(std::time(nullptr)); }

// Any protocol that is neither TCP nor UDP gets the ICMP bit.
int32_t protocolBits(Protocol p) {
    return p == Protocol::tcp ? EVT_TCP : p == Protocol::udp ? EVT_UDP : EVT_ICMP;
}

int tableFor(Protocol p, bool inbound) {
    switch (p) {
        case Protocol::tcp: return inbound ? SEL_TCP_IN : SEL_TCP_OUT;
        case Protocol::udp: return inbound ? SEL_UDP_IN : SEL_UDP_OUT;
        case Protocol::icmp: return inbound ? SEL_ICMP_IN : SEL_ICMP_OUT;
    }
    return SEL_TCP_IN;
}

// Exactly one bit set: 4 gives 4 & 3 = 0, so true; 6 gives 6 & 5 = 4, so false; 0 is excluded
// separately.
bool singleBit(int32_t v) { return v != 0 && (v & (v - 1)) == 0; }

// A high of 0 is accepted with any low; otherwise high must be at least low, so 80..79 fails.
bool portsValid(port_pair p) { return p.high == 0 || p.high >= p.low; }

void push(EventQueue& q, const brisel_message_entry& e) { q.push(encodeRecord(e)); }

}  // namespace

// The bits of the matched rule or policy word, which finish turns into a Verdict and an event.
struct FilterEngine::Decision {
    bool allowed;
    bool ask;
    bool log;
    bool alert;
    bool keepState;
    std::string reason;
};

FilterEngine::FilterEngine(EventQueue& events, FileIdLookup fileId)
    : events_(events), fileId_(std::move(fileId)) {}

void FilterEngine::setFirstUserId(uint32_t uid) {
    std::lock_guard lock(mutex_);
    firstUserId_ = uid;
}

void FilterEngine::setChangeListener(std::function<void()> listener) {
    std::lock_guard lock(mutex_);
    listener_ = std::move(listener);
}

// The listener is copied under the lock and called after it is released, because std::mutex is not
// recursive and a listener that calls back into the engine would otherwise deadlock.
void FilterEngine::changed() {
    std::function<void()> listener;
    {
        std::lock_guard lock(mutex_);
        listener = listener_;
        // Kept connections the tables no longer allow are forgotten: their
        // next packets meet the rules again.
        states_.revalidate([this](StateTable::Origin origin, const Packet& first) {
            return stillAllowed(origin, first);
        });
    }
    if (listener) listener();
}

// Returns the rule's table selector, or 0 when the rule is malformed. It needs exactly one
// protocol bit and one direction bit, an action of exactly allow, deny, or ask together with deny,
// masks of at most 32, valid port ranges, and a name when RULE_IFACE is set. For example, TCP, in,
// ask and deny give SEL_TCP_ASK_IN, while the same bits with UDP give 0.
int FilterEngine::tableForRule(const rule_entry& r) {
    int32_t proto = r.flags & (RULE_TCP | RULE_UDP | RULE_ICMP);
    int32_t dir = r.flags & (RULE_IN | RULE_OUT);
    int32_t action = r.flags & (RULE_ASK | RULE_DENY | RULE_ALLOW);
    if (!singleBit(proto) || !singleBit(dir)) return 0;
    if (action != RULE_ALLOW && action != RULE_DENY && action != (RULE_ASK | RULE_DENY)) return 0;
    if (r.src_mask > 32 || r.dst_mask > 32 || !portsValid(r.src_port) || !portsValid(r.dst_port)) {
        return 0;
    }
    if ((r.flags & RULE_IFACE) && r.interface_name.empty()) return 0;
    bool in = dir == RULE_IN;
    Protocol p = proto == RULE_TCP ? Protocol::tcp : proto == RULE_UDP ? Protocol::udp : Protocol::icmp;
    if (action & RULE_ASK) {
        // Asking is for inbound TCP connection attempts only.
        return (p == Protocol::tcp && in) ? SEL_TCP_ASK_IN : 0;
    }
    return tableFor(p, in);
}

// A lookup that never creates an id, usable from the const stillAllowed; the key is the name, '#'
// and the unit, such as "lo#0".
uint32_t FilterEngine::knownInterface(const TextField<16>& name, uint16_t unit) const {
    auto it = interfaces_.find(name.str() + '#' + std::to_string(unit));
    return it == interfaces_.end() ? kUnknownInterface : it->second;
}

// New ids are the map size plus 1, so they run 1, 2, 3 in order of creation; nothing here removes
// single entries, so each key keeps its id until the whole map is replaced.
uint32_t FilterEngine::interfaceId(const TextField<16>& name, uint16_t unit, bool create) {
    std::string key = name.str();
    key += '#';
    key += std::to_string(unit);
    auto it = interfaces_.find(key);
    if (it != interfaces_.end()) return it->second;
    if (!create) return kUnknownInterface;
    auto id = static_cast<uint32_t>(interfaces_.size() + 1);
    interfaces_.emplace(std::move(key), id);
    return id;
}

// Keeps the rule's hit and private counters, which restore relies on; returns false for a
// malformed rule or one its table already holds, and clears the link fields before appending.
bool FilterEngine::tryAddRule(const rule_entry& in) {
    int sel = tableForRule(in);
    if (sel == 0 || tables_[static_cast<std::size_t>(sel)].find(in)) return false;
    rule_entry r = in;
    r.next = r.prev = 0;
    uint32_t iface = (r.flags & RULE_IFACE) ? interfaceId(r.interface_name, r.unit, true) : kAnyInterface;
    tables_[static_cast<std::size_t>(sel)].append(r, iface);
    return true;
}

// The caller holds mutex_ or owns an engine nobody else sees; counters are reset here before
// tryAddRule, which cannot fail after the two checks above.
int FilterEngine::addRuleLocked(const rule_entry& in) {
    int sel = tableForRule(in);
    if (sel == 0) return EINVAL;
    if (tables_[static_cast<std::size_t>(sel)].find(in)) return EEXIST;
    rule_entry r = in;
    r.hits = r.private1 = r.private2 = 0;
    tryAddRule(r);
    return 0;
}

int FilterEngine::addRule(const rule_entry& in) {
    int rc;
    {
        std::lock_guard lock(mutex_);
        rc = addRuleLocked(in);
    }
    if (rc == 0) changed();
    return rc;
}

// One result per rule, in input order, all under one lock; changed() runs once, and only when at
// least one rule went in.
std::vector<int> FilterEngine::addRules(std::span<const rule_entry> rules) {
    std::vector<int> results;
    results.reserve(rules.size());
    {
        std::lock_guard lock(mutex_);
        for (const rule_entry& r : rules) results.push_back(addRuleLocked(r));
    }
    if (std::find(results.begin(), results.end(), 0) != results.end()) changed();
    return results;
}

// The selector is worked out before locking because it depends only on the rule passed in.
int FilterEngine::deleteRule(const rule_entry& r) {
    int sel = tableForRule(r);
    if (sel == 0) return EINVAL;
    {
        std::lock_guard lock(mutex_);
        auto& table = tables_[static_cast<std::size_t>(sel)];
        auto at = table.find(r);
        if (!at) return ENOENT;
        table.erase(*at);
    }
    changed();
    return 0;
}

int FilterEngine::replaceRule(const rule_entry& next, const rule_entry& old) {
    int newSel = tableForRule(next);
    int oldSel = tableForRule(old);
    if (newSel == 0 || oldSel == 0) return EINVAL;
    {
        std::lock_guard lock(mutex_);
        auto& oldTable = tables_[static_cast<std::size_t>(oldSel)];
        auto& newTable = tables_[static_cast<std::size_t>(newSel)];
        auto at = oldTable.find(old);
        if (!at) return ENOENT;
        auto clash = newTable.find(next);
        // A clash is tolerated only when it is the very entry being replaced in the same table, so
        // a rule can be swapped for one that find treats as equal to it.
        if (clash && !(newSel == oldSel && *clash == *at)) return EEXIST;
        rule_entry r = next;
        r.next = r.prev = 0;
        r.hits = r.private1 = r.private2 = 0;
        uint32_t iface =
            (r.flags & RULE_IFACE) ? interfaceId(r.interface_name, r.unit, true) : kAnyInterface;
        if (newSel == oldSel) {
            // Across tables the rule cannot keep its place, so it is erased from the old table and
            // appended at the end of the new one.
            newTable.replaceAt(*at, r, iface);  // keeps its place in the order
        } else {
            oldTable.erase(*at);
            newTable.append(r, iface);
        }
    }
    changed();
    return 0;
}

int FilterEngine::addAppRule(const app_rule_entry& r) {
    int rc;
    {
        std::lock_guard lock(mutex_);
        rc = apps_.add(r, fileId_);
        // The apps-changed event is queued while the lock is still held, before the listener runs.
        if (rc == 0) queueAppsChanged();
    }
    if (rc == 0) changed();
    return rc;
}

int FilterEngine::deleteAppRule(const app_rule_entry& r) {
    int rc;
    {
        std::lock_guard lock(mutex_);
        rc = apps_.remove(r);
        if (rc == 0) queueAppsChanged();
    }
    if (rc == 0) changed();
    return rc;
}

int FilterEngine::replaceAppRule(const app_rule_entry& next, const app_rule_entry& old) {
    int rc;
    {
        std::lock_guard lock(mutex_);
        rc = apps_.replace(next, old, fileId_);
        if (rc == 0) queueAppsChanged();
    }
    if (rc == 0) changed();
    return rc;
}

// Clears the rules, the application table and the kept connections; policy words and interface ids
// stay as they are.
void FilterEngine::emptyTables() {
    {
        std::lock_guard lock(mutex_);
        for (auto& t : tables_) t.clear();
        bool hadApps = !apps_.empty();
        apps_.clear();
        states_.clear();
        // Emptying an empty application table queues no apps-changed event.
        if (hadApps) queueAppsChanged();
    }
    changed();
}

// The results hold policy codes first, then rule codes, then application-rule codes, one per
// entry. A failing entry is only left out and the rest of the set still loads; policy values that
// fail their check keep their old value.
std::vector<int> FilterEngine::loadSet(const RuleSet& set) {
    std::vector<int> results;
    results.reserve(set.policies.size() + set.rules.size() + set.appRules.size());
    for (auto [selector, value] : set.policies) {
        results.push_back(Policies::settable(selector) && Policies::validValue(selector, value) ? 0 : EINVAL);
    }
    // The new tables are built without mutex_, so packets are still filtered by the old tables
    // until the move below.
    FilterEngine fresh(events_, fileId_);
    for (const rule_entry& r : set.rules) results.push_back(fresh.addRuleLocked(r));
    for (const app_rule_entry& r : set.appRules) results.push_back(fresh.apps_.add(r, fileId_));
    {
        std::lock_guard lock(mutex_);
        bool appsChanged = !apps_.empty() || !fresh.apps_.empty();
        tables_ = std::move(fresh.tables_);
        interfaces_ = std::move(fresh.interfaces_);
        apps_ = std::move(fresh.apps_);
        for (std::size_t i = 0; i < set.policies.size(); ++i) {
            // The first set.policies.size() results are the policy codes, since they were pushed
            // first.
            if (results[i] == 0) policies_.set(set.policies[i].first, set.policies[i].second);
        }
        states_.clear();
        if (appsChanged) queueAppsChanged();
    }
    changed();
    return results;
}

void FilterEngine::recheckApps() {
    bool any;
    {
        std::lock_guard lock(mutex_);
        any = apps_.recheck(fileId_);
        if (any) queueAppsChanged();
    }
    if (any) changed();
}

// MD5 of the application table's listing stream; the stream is copied under the lock and hashed
// after it is released.
std::array<uint8_t, 16> FilterEngine::appChecksum() const {
    std::vector<uint8_t> stream;
    {
        std::lock_guard lock(mutex_);
        stream = encodeListing(apps_.listing());
    }
    QByteArray md5 = QCryptographicHash::hash(
        QByteArrayView(reinterpret_cast<const char*>(stream.data()), static_cast<qsizetype>(stream.size())),
        QCryptographicHash::Md5);
    std::array<uint8_t, 16> sum{};
    std::memcpy(sum.data(), md5.constData(), sum.size());
    return sum;
}

// On EINVAL stream is left untouched; for a rule table the listing carries the table's policy word
// along with its rules.
int FilterEngine::listing(int selector, std::vector<uint8_t>& stream) const {
    std::lock_guard lock(mutex_);
    if (selector == SEL_APPS) {
        stream = encodeListing(apps_.listing());
        return 0;
    }
    if (!isRuleTableSelector(selector)) return EINVAL;
    rule_table_listing t;
    t.policy = static_cast<uint32_t>(policies_.get(selector));
    t.rules = tables_[static_cast<std::size_t>(selector)].rules();
    stream = encodeListing(t);
    return 0;
}

int FilterEngine::setPolicy(int selector, int32_t value) {
    if (!Policies::settable(selector) || !Policies::validValue(selector, value)) return EINVAL;
    {
        std::lock_guard lock(mutex_);
        policies_.set(selector, value);
    }
    changed();
    return 0;
}

// value is written only on success.
int FilterEngine::getPolicy(int selector, int32_t& value) const {
    if (!Policies::settable(selector)) return EINVAL;
    std::lock_guard lock(mutex_);
    value = policies_.get(selector);
    return 0;
}

// TCP input reads tcpInput(), the same word ruleVerdict and stillAllowed use for inbound TCP;
// every other protocol reads its input table's word.
int32_t FilterEngine::inputPolicy(Protocol protocol) const {
    if (protocol == Protocol::tcp) return policies_.tcpInput();
    return policies_.get(tableFor(protocol, true));
}

void FilterEngine::queueFloodInfo(const Packet& p) {
    brisel_message_entry e;
    e.flags = EVT_INFO | protocolBits(p.protocol);
    e.tcp_flags = p.protocol == Protocol::tcp ? p.tcp_flags : 0;
    e.src_addr = p.src_addr;
    // For ICMP the type carried in src_port is put in the destination port field.
    e.dst_port.low = p.protocol == Protocol::icmp ? p.src_port : p.dst_port;
    e.interface_name = p.interface_name;
    e.unit = p.unit;
    push(events_, e);
}

void FilterEngine::queueAppsChanged() {
    brisel_message_entry e;
    e.flags = EVT_APPS_CHANGED;
    push(events_, e);
}

namespace {

// What the kernel may carry for later packets: TCP and UDP (ICMP is always
// decided packet by packet), never for a program that could not be named
// (its next packets may find it), never with an event to queue.
bool cacheableVerdict(const Packet& p, const Verdict& v) {
    return v.allowed && p.protocol != Protocol::icmp && !(p.hasApp && p.app_path.empty()) && v.eventFlags == 0 &&
           v.appEventFlags == 0;
}

Verdict cached(const Packet& p, Verdict v) {
    v.cacheable = cacheableVerdict(p, v);
    return v;
}

}  // namespace

// Flood information is queued before any switch is checked, so it is recorded even with the
// firewall off. An application denial returns at once without consulting rules, and a denied
// verdict is never cacheable.
Verdict FilterEngine::filterPacket(const Packet& p) {
    std::lock_guard lock(mutex_);
    if (p.inbound && policies_.get(SEL_FLOOD_INFO) != 0) queueFloodInfo(p);
    if (policies_.get(SEL_FIREWALL_OFF) != 0) return cached(p, {true, false, "firewall off", 0, 0});
    if (p.interface_name.str() == "lo" && policies_.get(SEL_LOOPBACK) != 0) {
        return cached(p, {true, false, "loopback", 0, 0});
    }
    int32_t appFlags = 0;
    if (p.hasApp) {
        auto v = applicationVerdict(p);
        if (v && !v->allowed) return *v;
        if (v) appFlags = v->appEventFlags;
    }
    Verdict v;
    // A keep-state rule's connection passes in both directions. An outbound connection passes only
    // inbound packets and only while the input policy carries POLICY_KEEP_STATE; its outbound
    // packets go through the rules again.
    if (auto origin = states_.lookup(p, secondsNow());
        origin && (*origin == StateTable::Origin::keepStateRule ||
                   (p.inbound && (inputPolicy(p.protocol) & POLICY_KEEP_STATE)))) {
        // Kept state follows every packet (idle time, FIN, RST): never
        // carried by the kernel.
        v = {true, false, "keep state", 0, 0};
        v.appEventFlags = appFlags;
        return v;
    }
    v = ruleVerdict(p);
    v.appEventFlags = appFlags;
    return cached(p, v);
}

// Decides by policy words alone: no rule tables, no kept state, no flood information and no rule
// or policy event; only the application check can still queue one.
Verdict FilterEngine::filterByPolicy(const Packet& p) {
    std::lock_guard lock(mutex_);
    if (policies_.get(SEL_FIREWALL_OFF) != 0) return cached(p, {true, false, "firewall off", 0, 0});
    if (p.interface_name.str() == "lo" && policies_.get(SEL_LOOPBACK) != 0) {
        return cached(p, {true, false, "loopback", 0, 0});
    }
    int32_t appFlags = 0;
    if (p.hasApp) {
        auto v = applicationVerdict(p);
        if (v && !v->allowed) return *v;
        if (v) appFlags = v->appEventFlags;
    }
    int sel = tableFor(p.protocol, p.inbound);
    int32_t word = p.protocol == Protocol::tcp && p.inbound ? policies_.tcpInput() : policies_.get(sel);
    // Asking counts only for inbound TCP, and an asking policy denies here because nobody is
    // asked.
    bool ask = (word & POLICY_ASK) && p.protocol == Protocol::tcp && p.inbound;
    Verdict v;
    v.allowed = (word & POLICY_ALLOW) && !(word & POLICY_DENY) && !ask;
    v.reason = "policy of table " + std::to_string(ask ? SEL_TCP_ASK_IN : sel);
    // Stealth is read from the table's own word, not from tcpInput().
    if (!v.allowed && p.inbound) v.stealth = (policies_.get(sel) & POLICY_STEALTH) != 0;
    v.appEventFlags = appFlags;
    return cached(p, v);
}

// True only when both the TCP and the UDP policy of the direction allow with neither deny nor ask;
// rules are not consulted.
bool FilterEngine::otherProtocolsAllowed(bool inbound) const {
    std::lock_guard lock(mutex_);
    if (policies_.get(SEL_FIREWALL_OFF) != 0) return true;
    auto allows = [](int32_t word) { return (word & POLICY_ALLOW) && !(word & (POLICY_DENY | POLICY_ASK)); };
    int32_t tcp = inbound ? policies_.tcpInput() : policies_.get(SEL_TCP_OUT);
    return allows(tcp) && allows(policies_.get(inbound ? SEL_UDP_IN : SEL_UDP_OUT));
}

bool FilterEngine::applicationsMatter() const {
    std::lock_guard lock(mutex_);
    int32_t word = policies_.get(SEL_APP_POLICY);
    // Applications matter when any application rule exists or when the application policy is
    // anything but a bare allow; allow with log, for instance, matters.
    return !apps_.empty() || (word & (POLICY_ALLOW | POLICY_DENY | POLICY_LOG | POLICY_ALERT)) != POLICY_ALLOW;
}

int32_t FilterEngine::policy(int selector) const {
    std::lock_guard lock(mutex_);
    return policies_.get(selector);
}

std::optional<Verdict> FilterEngine::applicationVerdict(const Packet& p) {
    // nullopt exempts users below firstUserId_ while SEL_APP_SYSTEM is on, and callers then let
    // the packet on to the other checks.
    if (policies_.get(SEL_APP_SYSTEM) != 0 && p.uid < firstUserId_) return std::nullopt;
    // The peer is the source of an inbound packet and the destination of an outbound one; IPv6
    // packets are decided without an address.
    uint32_t remote = p.inbound ? p.src_addr : p.dst_addr;
    auto entry = apps_.decide(p.app_path, p.uid, p.ipv6 ? std::nullopt : std::optional(remote));
    bool allowed, log, alert;
    if (entry) {
        allowed = (entry->flags & APP_ALLOW) != 0;
        log = (entry->flags & APP_LOG) != 0;
        alert = (entry->flags & APP_ALERT) != 0;
    } else {
        int32_t word = policies_.get(SEL_APP_POLICY);
        allowed = (word & POLICY_ALLOW) && !(word & POLICY_DENY);
        log = (word & POLICY_LOG) != 0;
        alert = (word & POLICY_ALERT) != 0;
    }
    // Applications never ask: the ask field is always false here.
    Verdict v{allowed, false, entry ? "application rule" : "application policy", 0, 0};
    // An IPv6 peer's address fits no record: no event.
    if ((log || alert) && !p.ipv6) {
        brisel_message_entry e;
        e.flags = EVT_APP | (allowed ? EVT_ALLOWED : EVT_DENIED) | (p.inbound ? 0 : EVT_OUTBOUND) |
                  (log ? EVT_LOG : 0) | (alert ? EVT_ALERT : 0);
        e.uid = p.uid;
        e.dst_addr = remote;
        e.app_path.set(p.app_path);
        e.timestamp = timestampNow();
        push(events_, e);
        v.appEventFlags = e.flags;
    }
    return v;
}

// Whether the first packet of a kept connection would still open it: for a
// keep-state rule's connection, its first matching rule is still an allow
// rule with keep state; for an outbound one, it is still allowed out. No
// hits are counted and no events queued.
bool FilterEngine::stillAllowed(StateTable::Origin origin, const Packet& p) const {
    // With the firewall off every kept connection stays.
    if (policies_.get(SEL_FIREWALL_OFF) != 0) return true;
    int sel = tableFor(p.protocol, p.inbound);
    // Built like ruleVerdict's key, but through knownInterface so no interface id is created from
    // this const method.
    MatchKey key{p.src_addr, p.dst_addr, p.src_port, p.protocol == Protocol::icmp ? 0u : p.dst_port,
                 knownInterface(p.interface_name, p.unit)};
    int order[2] = {sel, p.protocol == Protocol::tcp && p.inbound ? SEL_TCP_ASK_IN : 0};
    for (int t : order) {
        if (t == 0) continue;
        const auto& table = tables_[static_cast<std::size_t>(t)];
        if (auto i = table.peek(key)) {
            int32_t flags = table.rules()[*i].flags;
            bool allowed = (flags & RULE_ALLOW) != 0;
            return origin == StateTable::Origin::keepStateRule ? allowed && (flags & RULE_KEEP_STATE) : allowed;
        }
    }
    // Without a matching rule a keep-state connection is dropped, since a policy word cannot keep
    // it.
    if (origin == StateTable::Origin::keepStateRule) return false;
    int32_t word = p.protocol == Protocol::tcp && p.inbound ? policies_.tcpInput() : policies_.get(sel);
    return (word & POLICY_ALLOW) && !(word & POLICY_DENY) && !(word & POLICY_ASK);
}

Verdict FilterEngine::ruleVerdict(const Packet& p) {
    int sel = tableFor(p.protocol, p.inbound);
    // Without create, an interface that no rule has named gets kUnknownInterface.
    MatchKey key{p.src_addr, p.dst_addr, p.src_port, p.protocol == Protocol::icmp ? 0u : p.dst_port,
                 interfaceId(p.interface_name, p.unit, false)};
    // The TCP input table is table 2 followed by the ask rules of table 4.
    int order[2] = {sel, p.protocol == Protocol::tcp && p.inbound ? SEL_TCP_ASK_IN : 0};
    for (int t : order) {
        if (t == 0) continue;
        auto& table = tables_[static_cast<std::size_t>(t)];
        if (auto i = table.match(key)) {
            const rule_entry& r = table.rules()[*i];
            // The reason numbers rules from 1: the third rule of table 2 reads "rule 3 of table
            // 2".
            return finish(p, {(r.flags & RULE_ALLOW) != 0, (r.flags & RULE_ASK) != 0,
                              (r.flags & RULE_LOG) != 0, (r.flags & RULE_ALERT) != 0,
                              (r.flags & RULE_KEEP_STATE) != 0,
                              "rule " + std::to_string(*i + 1) + " of table " + std::to_string(t)});
        }
    }
    int32_t word = p.protocol == Protocol::tcp && p.inbound ? policies_.tcpInput() : policies_.get(sel);
    bool ask = (word & POLICY_ASK) && p.protocol == Protocol::tcp && p.inbound;
    // A policy word without the allow bit (or with deny) denies.
    return finish(p, {(word & POLICY_ALLOW) && !(word & POLICY_DENY), ask, (word & POLICY_LOG) != 0,
                      (word & POLICY_ALERT) != 0, false,
                      "policy of table " + std::to_string(ask ? SEL_TCP_ASK_IN : sel)});
}

// A packet is allowed only when the decision allows and does not ask, so an ask rule always denies
// the packet it meets.
Verdict FilterEngine::finish(const Packet& p, const Decision& d) {
    Verdict v;
    v.allowed = d.allowed && !d.ask;
    v.reason = d.reason;
    int32_t flags = 0;
    // Only a connection attempt is asked about; the other packets an ask
    // rule meets are denied without asking again.
    if (d.ask && isConnectionAttempt(p)) flags |= EVT_ASK | EVT_ALERT;
    if (d.log) flags |= EVT_LOG;
    if (d.alert) flags |= EVT_ALERT;
    if (!v.allowed && p.inbound) {
        // Stealth lives in the word of tables 2, 6 and 8; the TCP ask word
        // (table 4) never carries it, so it holds while TCP input asks too.
        int32_t word = policies_.get(tableFor(p.protocol, true));
        if (word & POLICY_STEALTH) {
            v.stealth = true;
            if (word & POLICY_STEALTH_LOG) flags |= EVT_LOG;
        }
    }
    // State is recorded for allowed keep-state decisions in either direction and for other allowed
    // outbound packets; an allowed inbound packet without keep state records nothing.
    if (v.allowed) {
        uint32_t now = secondsNow();
        if (d.keepState) states_.record(p, StateTable::Origin::keepStateRule, now);
        else if (!p.inbound) states_.record(p, StateTable::Origin::outbound, now);
    }
    // A plain allow or deny with no ask, log, alert or stealth-log bit queues no event.
    if (flags != 0) {
        brisel_message_entry e;
        e.flags = flags | protocolBits(p.protocol) | (v.allowed ? EVT_ALLOWED : EVT_DENIED) |
                  (v.stealth ? EVT_STEALTH : 0);
        e.unit = p.unit;
        e.interface_name = p.interface_name;
        e.src_addr = p.src_addr;
        e.dst_addr = p.dst_addr;
        // ICMP: the type goes into the low element of both port pairs.
        e.src_port.low = p.src_port;
        e.dst_port.low = p.protocol == Protocol::icmp ? p.src_port : p.dst_port;
        e.timestamp = timestampNow();
        push(events_, e);
        v.eventFlags = e.flags;
    }
    return v;
}

// Returns the earliest remaining expiry over all tables, 0 when there is none: tables reporting 0,
// 500 and 300 give 300.
uint32_t FilterEngine::expireRules(uint32_t now) {
    std::vector<rule_entry> expired;
    uint32_t next = 0;
    {
        std::lock_guard lock(mutex_);
        for (int sel : kAllTables) {
            auto& table = tables_[static_cast<std::size_t>(sel)];
            for (auto& r : table.takeExpired(now)) expired.push_back(r);
            uint32_t n = table.nextExpiry();
            if (n != 0 && (next == 0 || n < next)) next = n;
        }
        for (const auto& r : expired) {
            brisel_message_entry e;
            // The rule's own action, protocol and direction bits; always
            // shown to the user, whose timed rule is gone.
            e.flags = EVT_RULE_EXPIRED | EVT_ALERT |
                      (r.flags & (RULE_ASK | RULE_DENY | RULE_ALLOW | RULE_TCP | RULE_UDP | RULE_ICMP |
                                  RULE_IN | RULE_OUT));
            e.src_mask = r.src_mask;
            e.dst_mask = r.dst_mask;
            e.src_port = r.src_port;
            e.dst_port = r.dst_port;
            e.src_addr = r.src_addr;
            e.dst_addr = r.dst_addr;
            e.interface_name = r.interface_name;
            e.unit = r.unit;
            push(events_, e);
        }
    }
    // changed() runs after the lock is released and only when some rule expired.
    if (!expired.empty()) changed();
    return next;
}

// The persistent state: "BRSDRVDB", a version word, the policy words of
// every selector, then each rule table's listing stream and the
// application table's, each preceded by its selector and length.
namespace {
constexpr char kMagic[8] = {'B', 'R', 'S', 'D', 'R', 'V', 'D', 'B'};
constexpr uint32_t kVersion = 1;

// Words are stored big-endian.
void putWord(std::vector<uint8_t>& out, uint32_t v) {
    uint8_t b[4];
    be::put32(b, v);
    out.insert(out.end(), b, b + 4);
}

// Each read checks the remaining length before advancing, so at never passes in.size() and the
// subtraction cannot wrap.
struct Reader {
    std::span<const uint8_t> in;
    std::size_t at = 0;
    bool word(uint32_t& v) {
        if (in.size() - at < 4) return false;
        v = be::get32(in.data() + at);
        at += 4;
        return true;
    }
    bool bytes(uint32_t n, std::span<const uint8_t>& out) {
        if (in.size() - at < n) return false;
        out = in.subspan(at, n);
        at += n;
        return true;
    }
};
}  // namespace

// A policy word is written for every selector from 0 to kMaxSelector, settable or not; restore
// validates only the settable ones.
std::vector<uint8_t> FilterEngine::snapshot() const {
    std::vector<uint8_t> out(kMagic, kMagic + sizeof kMagic);
    std::lock_guard lock(mutex_);
    putWord(out, kVersion);
    putWord(out, Policies::kMaxSelector + 1);
    for (int s = 0; s <= Policies::kMaxSelector; ++s) putWord(out, static_cast<uint32_t>(policies_.get(s)));
    auto section = [&](int sel, const std::vector<uint8_t>& stream) {
        putWord(out, static_cast<uint32_t>(sel));
        putWord(out, static_cast<uint32_t>(stream.size()));
        out.insert(out.end(), stream.begin(), stream.end());
    };
    for (int sel : kAllTables) {
        rule_table_listing t;
        t.policy = static_cast<uint32_t>(policies_.get(sel));
        t.rules = tables_[static_cast<std::size_t>(sel)].rules();
        section(sel, encodeListing(t));
    }
    section(SEL_APPS, encodeListing(apps_.listing()));
    return out;
}

// Everything is parsed into locals and a separate engine; the live engine changes only after the
// whole stream has passed, including the check for trailing bytes. On false nothing has changed,
// restored rules keep their hit counters, and no change listener runs.
bool FilterEngine::restore(std::span<const uint8_t> bytes) {
    Reader r{bytes};
    std::span<const uint8_t> magic;
    uint32_t version = 0, count = 0;
    if (!r.bytes(sizeof kMagic, magic) || std::memcmp(magic.data(), kMagic, sizeof kMagic) != 0 ||
        !r.word(version) || version != kVersion || !r.word(count) ||
        count != Policies::kMaxSelector + 1) {
        return false;
    }
    Policies policies;
    for (int s = 0; s <= Policies::kMaxSelector; ++s) {
        uint32_t v = 0;
        if (!r.word(v)) return false;
        if (Policies::settable(s) && !Policies::validValue(s, static_cast<int32_t>(v))) return false;
        policies.set(s, static_cast<int32_t>(v));
    }
    FilterEngine fresh(events_, fileId_);
    for (int sel : kAllTables) {
        uint32_t s = 0, n = 0;
        std::span<const uint8_t> stream;
        // Each section must carry the selector expected at its position.
        if (!r.word(s) || s != static_cast<uint32_t>(sel) || !r.word(n) || !r.bytes(n, stream)) return false;
        auto table = decodeRuleTableListing(stream);
        if (!table) return false;
        for (const auto& rule : table->rules) {
            // A rule filed under the wrong table, or a duplicate, fails the whole restore.
            if (tableForRule(rule) != sel || !fresh.tryAddRule(rule)) return false;
        }
    }
    uint32_t s = 0, n = 0;
    std::span<const uint8_t> stream;
    if (!r.word(s) || s != SEL_APPS || !r.word(n) || !r.bytes(n, stream) || r.at != bytes.size()) {
        return false;
    }
    auto apps = decodeAppTableListing(stream);
    if (!apps || !fresh.apps_.restore(*apps)) return false;
    std::lock_guard lock(mutex_);
    tables_ = std::move(fresh.tables_);
    interfaces_ = std::move(fresh.interfaces_);
    apps_ = std::move(fresh.apps_);
    policies_ = policies;
    states_.clear();
    return true;
}

std::string FilterEngine::dump() const {
    std::lock_guard lock(mutex_);
    std::string out = "Policies and switches:\n";
    // Selectors below SEL_FIREWALL_OFF print as policy text and the rest as plain numbers.
    for (int s = SEL_TCP_IN; s <= Policies::kMaxSelector; ++s) {
        if (!Policies::settable(s)) continue;
        out += "  " + std::to_string(s) + " " + selectorName(s) + ": " +
               (s < SEL_FIREWALL_OFF ? policyText(policies_.get(s)) : std::to_string(policies_.get(s))) +
               "\n";
    }
    for (int sel : kAllTables) {
        const auto& rules = tables_[static_cast<std::size_t>(sel)].rules();
        // The outbound TCP ask table is listed only when it holds rules.
        if (sel == SEL_TCP_ASK_OUT && rules.empty()) continue;
        out += "Table " + std::to_string(sel) + " (" + selectorName(sel) + "): " +
               std::to_string(rules.size()) + " rule(s)\n";
        for (std::size_t i = 0; i < rules.size(); ++i) {
            out += "  " + std::to_string(i + 1) + ". " + ruleText(rules[i]) + "\n";
        }
    }
    out += "Applications: " + std::to_string(apps_.nodes().size()) + "\n";
    for (const auto& n : apps_.nodes()) {
        out += "  " + n.app_path.str() + " (file " + std::to_string(static_cast<uint32_t>(n.file_id)) +
               ", state " + std::to_string(n.state) + ")\n";
        for (const auto& e : n.access) {
            out += std::string("    ") + ((e.flags & APP_ALLOW) ? "allow" : "deny") +
                   ((e.flags & APP_ALL_USERS) ? " all users" : " uid " + std::to_string(e.uid)) +
                   " remote " + (e.mask == 0 ? std::string("any") : addressText(e.addr) + "/" + std::to_string(e.mask)) +
                   ((e.flags & APP_LOG) ? " log" : "") + ((e.flags & APP_ALERT) ? " alert" : "") + "\n";
        }
    }
    out += "Kept connections: " + std::to_string(states_.size()) + "\n";
    out += "Events: " + std::to_string(events_.size()) + " queued, " +
           std::to_string(events_.dropped()) + " dropped\n";
    return out;
}

}  // namespace brs::driver
