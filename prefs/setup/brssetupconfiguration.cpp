/*
 * Builds the setup assistant's rule set from a mask and applies it to the daemon as one
 * replacement that is rolled back on refusal. brsApplySetup first takes a snapshot of the rules,
 * default policies, stealth and IPFW state. It then deletes every rule, sets the preset policies
 * and adds the preset rules, recording each completed step in an Undo. A refused step runs Undo,
 * which reports RolledBack or Incomplete, while a failed call returns Unreachable at once with
 * nothing further undone. BRSSetupDaemonConnection turns each query into a named call on the
 * pane's connection.
 */
#include "brssetupconfiguration.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <algorithm>

#include "brsprefsalerts.h"
#include "hvdaemonclient.h"
#include "localizablemark.h"
#include "records/codes.h"
#include "syslogger.h"

namespace {

using brs::port_pair;
using brs::rule_entry;

// These are positions in createSetupRule's protocolBits, so a preset's protocol must be 0 to 2.
constexpr int kTCP = 0, kUDP = 1, kICMP = 2;

// Port texts in the rule notation, in its untranslated words ("all"); an
// empty second text is a single port.
struct Preset {
    uint32_t bit;  // 0: always
    const char* comment;
    int protocol;
    const char* sourceFirst;
    const char* sourceSecond;
    const char* destinationFirst;
    const char* destinationSecond;
};

// In the order they are added.
constexpr Preset kPresets[] = {
    {kSetupAppleShare, BRS_LOCALIZABLE("Allow AppleShare"), kTCP, "all", "", "548", ""},
    {kSetupAppleShare, BRS_LOCALIZABLE("Allow AppleShare"), kTCP, "all", "", "427", ""},
    {kSetupDHCP, BRS_LOCALIZABLE("Allow dhcp"), kUDP, "67", "68", "67", "68"},
    {kSetupPing, BRS_LOCALIZABLE("Allow ping"), kICMP, "8", "", "0", ""},
    {kSetupFTP, BRS_LOCALIZABLE("Allow ftp access"), kTCP, "all", "", "20", "21"},
    {kSetupIdentd, BRS_LOCALIZABLE("Allow access to identd(auth)"), kTCP, "all", "", "113", ""},
    {kSetupNews, BRS_LOCALIZABLE("Allow access to news"), kTCP, "all", "", "119", ""},
    {kSetupSamba, BRS_LOCALIZABLE("Allow Samba"), kUDP, "all", "", "137", "139"},
    {kSetupSamba, BRS_LOCALIZABLE("Allow Samba"), kTCP, "all", "", "137", "139"},
    {kSetupSSH, BRS_LOCALIZABLE("Allow ssh"), kTCP, "all", "", "22", ""},
    {kSetupTelnet, BRS_LOCALIZABLE("Allow telnet access"), kTCP, "all", "", "23", ""},
    {kSetupTimbuktu, BRS_LOCALIZABLE("Allow Timbuktu"), kTCP, "all", "", "407", ""},
    {kSetupWebServer, BRS_LOCALIZABLE("Allow web server access"), kTCP, "all", "", "80", ""},
    {kSetupQuickTime, BRS_LOCALIZABLE("Allow Quicktime Streaming"), kUDP, "554", "", "all", ""},
    {kSetupQuickTime, BRS_LOCALIZABLE("Allow Quicktime Streaming"), kUDP, "7070", "", "all", ""},
    {kSetupQuickTime, BRS_LOCALIZABLE("Allow Quicktime Streaming"), kUDP, "6970", "6972", "all",
     ""},
    {0, BRS_LOCALIZABLE("Allow incoming ftp"), kTCP, "20", "21", "49152", "65535"},
};

// The same rule as the driver lists it (its counters and links aside).
bool sameRule(rule_entry a, rule_entry b) {
    // Both parameters are copies, so clearing the hit counter, private words and links leaves the
    // callers' rules untouched; two rules that differ only in hits compare equal.
    a.hits = b.hits = 0;
    a.private1 = b.private1 = a.private2 = b.private2 = 0;
    a.next = b.next = a.prev = b.prev = 0;
    return a == b;
}

bool contains(const std::vector<rule_entry>& rules, const rule_entry& rule) {
    return std::any_of(rules.begin(), rules.end(),
                       [&](const rule_entry& r) { return sameRule(r, rule); });
}

// Policy words are compared and restored without these bits, because stealth has its own getter
// and setter.
constexpr int32_t kStealthBits = brs::POLICY_STEALTH | brs::POLICY_STEALTH_LOG;

struct Snapshot {
    std::vector<rule_entry> rules;
    std::array<int32_t, kSetupDefaultCount> defaults{};
    uint32_t stealth = 0;
    bool ipfw = false;
};

// Reads the rules, each default policy word, stealth and IPFW, in that order. Any failed read
// gives nullopt before anything has been changed.
std::optional<Snapshot> takeSnapshot(BRSSetupDaemon& daemon) {
    Snapshot s;
    auto rules = daemon.rules();
    if (!rules) return std::nullopt;
    s.rules = std::move(*rules);
    for (int i = 0; i < kSetupDefaultCount; ++i) {
        auto word = daemon.defaultPolicy(brsSetupDefaults()[i]);
        if (!word) return std::nullopt;
        s.defaults[i] = *word & ~kStealthBits;  // stealth is restored on its own
    }
    auto stealth = daemon.stealth();
    auto ipfw = daemon.ipfw();
    if (!stealth || !ipfw) return std::nullopt;
    s.stealth = *stealth;
    s.ipfw = *ipfw;
    return s;
}

// Undoes the steps taken so far; each step is undone only when it was done.
class Undo {
public:
    // Holds a reference to the snapshot, which must outlive it; brsApplySetup's snapshot lives for
    // the whole call.
    Undo(BRSSetupDaemon& daemon, const Snapshot& snapshot) : daemon_(daemon), snapshot_(snapshot) {}
    std::vector<rule_entry> deleted;
    std::vector<rule_entry> added;
    bool policiesChanged = false;

    // Works in reverse order: it deletes the added rules, then writes back the snapshot's policy
    // words, IPFW and stealth when the policies were touched (stealth last, as in the forward
    // step), and finally adds the deleted rules again. A failed call returns Unreachable at once
    // and leaves the later steps undone.
    BRSSetupOutcome run() {
        bool whole = true;
        for (const rule_entry& rule : added) {
            auto result = daemon_.processRule(rule, false);
            if (!result) return BRSSetupOutcome::Unreachable;
            // Removing each added rule must succeed for the rollback to count as whole.
            whole = whole && *result == brs::kRuleDone;
        }
        if (policiesChanged) {
            for (int i = 0; i < kSetupDefaultCount; ++i) {
                if (!daemon_.setDefaultPolicy(brsSetupDefaults()[i], snapshot_.defaults[i])) {
                    return BRSSetupOutcome::Unreachable;
                }
            }
            if (!daemon_.setIPFW(snapshot_.ipfw) || !daemon_.setStealth(snapshot_.stealth)) {
                return BRSSetupOutcome::Unreachable;
            }
        }
        for (const rule_entry& rule : deleted) {
            auto result = daemon_.processRule(rule, true);
            if (!result) return BRSSetupOutcome::Unreachable;
            whole = whole && *result != brs::kRuleFailed;  // a duplicate is back already
        }
        if (!whole) brs::logMessage("BRSPrefs: the setup could not restore every rule");
        return whole ? BRSSetupOutcome::RolledBack : BRSSetupOutcome::Incomplete;
    }

private:
    BRSSetupDaemon& daemon_;
    const Snapshot& snapshot_;
};

// The policies read back as the preset gives them.
std::optional<bool> presetPoliciesHold(BRSSetupDaemon& daemon, bool ipfw) {
    // Each policy is compared without its stealth bits, stealth must equal kSetupStealth exactly,
    // and IPFW must match the requested state. A failed read gives nullopt and a mismatch gives
    // false.
    for (const BRSSetupDefault& d : brsSetupDefaults()) {
        auto word = daemon.defaultPolicy(d);
        if (!word) return std::nullopt;
        if ((*word & ~kStealthBits) != d.preset) return false;
    }
    auto stealth = daemon.stealth();
    auto ipfwNow = daemon.ipfw();
    if (!stealth || !ipfwNow) return std::nullopt;
    return *stealth == kSetupStealth && *ipfwNow == ipfw;
}

}  // namespace

const std::array<BRSSetupDefault, kSetupDefaultCount>& brsSetupDefaults() {
    using namespace brs;
    // Built on the first call and shared afterwards. Each entry names the daemon's getter and
    // setter for one default policy and gives its preset word: the inputs deny with keep-state,
    // the outputs allow.
    static const std::array<BRSSetupDefault, kSetupDefaultCount> defaults = {{
        {"getTCPInputPolicy", "setTCPInputDefault", POLICY_DENY | POLICY_KEEP_STATE},
        {"getUDPInputPolicy", "setUDPInputDefault", POLICY_DENY | POLICY_KEEP_STATE},
        {"getICMPInputPolicy", "setICMPInputDefault", POLICY_DENY | POLICY_KEEP_STATE},
        {"getTCPOutputPolicy", "setTCPOutputDefault", POLICY_ALLOW},
        {"getUDPOutputPolicy", "setUDPOutputDefault", POLICY_ALLOW},
        {"getICMPOutputPolicy", "setICMPOutputDefault", POLICY_ALLOW},
    }};
    return defaults;
}

rule_entry createSetupRule(const QString& sourceFirst, const QString& sourceSecond, int protocol,
                           const QString& destinationFirst, const QString& destinationSecond,
                           const QString& comment, const brs::NotationWords& words) {
    static constexpr int32_t protocolBits[] = {brs::RULE_TCP, brs::RULE_UDP, brs::RULE_ICMP};
    rule_entry rule;
    // Both addresses are parsed from the notation's word for any address.
    brs::createMaskAndIPFromString(rule.src_mask, rule.src_addr, words.any, words);
    brs::createMaskAndIPFromString(rule.dst_mask, rule.dst_addr, words.any, words);
    // Every setup rule is an incoming allow rule; only the protocol bit and the ports differ.
    rule.flags = brs::RULE_ALLOW | protocolBits[protocol] | brs::RULE_IN;
    brs::insertPortValuesFromString(rule.src_port, sourceFirst, sourceSecond, words);
    brs::insertPortValuesFromString(rule.dst_port, destinationFirst, destinationSecond, words);
    brs::setCommentText(rule.comment, comment);
    return rule;
}

std::vector<rule_entry> brsSetupRules(uint32_t flags) {
    const brs::NotationWords words;  // the preset table's own, untranslated words
    std::vector<rule_entry> rules;
    for (const Preset& p : kPresets) {
        // A zero bit is always taken. With only kSetupSSH set, the result is the ssh rule followed
        // by the incoming ftp rule, and kSetupSamba adds two rules, one UDP and one TCP.
        if (p.bit != 0 && (flags & p.bit) == 0) continue;
        rules.push_back(createSetupRule(QLatin1String(p.sourceFirst), QLatin1String(p.sourceSecond),
                                        p.protocol, QLatin1String(p.destinationFirst),
                                        QLatin1String(p.destinationSecond), BRSLocalized(p.comment),
                                        words));
    }
    return rules;
}

BRSSetupOutcome brsApplySetup(BRSSetupDaemon& daemon, uint32_t flags,
                              const std::function<void()>& duplicate) {
    std::optional<Snapshot> snapshot = takeSnapshot(daemon);
    if (!snapshot) return BRSSetupOutcome::Unreachable;  // nothing has changed
    Undo undo(daemon, *snapshot);

    // 1. The snapshot's rules, each deleted once. A delete that fails is
    // harmless when the rule is gone anyway (it expired meanwhile); a rule
    // the daemon refuses to delete stops the setup.
    for (const rule_entry& rule : snapshot->rules) {
        // Passing false asks the daemon to delete the rule.
        auto result = daemon.processRule(rule, false);
        if (!result) return BRSSetupOutcome::Unreachable;
        if (*result == brs::kRuleDone) {
            undo.deleted.push_back(rule);
            continue;
        }
        // A refused delete is checked against a fresh listing, compared with sameRule so that
        // changed hit counters do not matter.
        auto now = daemon.rules();
        if (!now) return BRSSetupOutcome::Unreachable;
        if (contains(*now, rule)) {
            brs::logMessage("BRSPrefs: the setup could not delete a rule (%s)",
                            rule.comment.str().c_str());
            return undo.run();
        }
    }

    // 2. The preset policies, then IPFW compatibility, then stealth (after
    // the policies, whose words would clear it), read back to be sure.
    undo.policiesChanged = true;
    for (const BRSSetupDefault& d : brsSetupDefaults()) {
        if (!daemon.setDefaultPolicy(d, d.preset)) return BRSSetupOutcome::Unreachable;
    }
    // The IPFW answer is the only mask bit that acts on the policies rather than the rules.
    const bool ipfw = (flags & kSetupIPFW) != 0;
    if (!daemon.setIPFW(ipfw) || !daemon.setStealth(kSetupStealth)) {
        return BRSSetupOutcome::Unreachable;
    }
    auto hold = presetPoliciesHold(daemon, ipfw);
    if (!hold) return BRSSetupOutcome::Unreachable;
    if (!*hold) {
        brs::logMessage("BRSPrefs: the setup's default policies did not take effect");
        return undo.run();
    }

    // 3. The preset rules.
    for (const rule_entry& rule : brsSetupRules(flags)) {
        // Passing true adds the rule. A completed add is recorded for rollback; a duplicate is
        // reported through the callback but not recorded, so a rollback leaves the rule the daemon
        // already had.
        auto result = daemon.processRule(rule, true);
        if (!result) return BRSSetupOutcome::Unreachable;
        if (*result == brs::kRuleDone) {
            undo.added.push_back(rule);
        } else if (*result == brs::kRuleDuplicate) {
            if (duplicate) duplicate();
        } else {
            brs::logMessage("BRSPrefs: the setup could not add a rule (%s)",
                            rule.comment.str().c_str());
            return undo.run();
        }
    }
    return BRSSetupOutcome::Done;
}

// ---- The daemon through the pane's connection ----

std::optional<std::vector<rule_entry>> BRSSetupDaemonConnection::rules() {
    // The six listings are read in this order, and rules() returns their rules concatenated,
    // starting with TCP input.
    static const char* const listings[] = {"getTCPInputRuleListing",  "getTCPOutputRuleListing",
                                           "getUDPInputRuleListing",  "getUDPOutputRuleListing",
                                           "getICMPInputRuleListing", "getICMPOutputRuleListing"};
    std::vector<rule_entry> all;
    for (const char* member : listings) {
        auto listing = connection_.call<QList<QByteArray>>(QLatin1String(member));
        if (!listing) return std::nullopt;
        for (const QByteArray& data : *listing) {
            auto rule = brs::decodeRecord<rule_entry>(
                std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(data.constData()),
                                         static_cast<size_t>(data.size())));
            // A record that does not decode is logged with its size and skipped, so it is neither
            // in the snapshot nor deleted in step 1.
            if (!rule) {
                brs::logMessage("BRSPrefs: %s returned a record of %lld bytes", member,
                                static_cast<long long>(data.size()));
                continue;
            }
            all.push_back(*rule);
        }
    }
    return all;
}

std::optional<uint8_t> BRSSetupDaemonConnection::processRule(const rule_entry& rule, bool add) {
    const auto bytes = brs::encodeRecord(rule);
    const QByteArray data(reinterpret_cast<const char*>(bytes.data()),
                          static_cast<qsizetype>(bytes.size()));
    // Sends the encoded record, 1 to add or 0 to delete, and a zero byte. The callers compare the
    // returned byte with kRuleDone, kRuleDuplicate and kRuleFailed.
    auto result = connection_.call<uchar>(QStringLiteral("processRule_add_refreshPrefs"), data,
                                          uchar(add ? 1 : 0), uchar(0));
    if (!result) return std::nullopt;
    return static_cast<uint8_t>(*result);
}

std::optional<int32_t> BRSSetupDaemonConnection::defaultPolicy(const BRSSetupDefault& which) {
    // The getter's member name comes from the brsSetupDefaults entry.
    return connection_.call<int>(QLatin1String(which.getter));
}

bool BRSSetupDaemonConnection::setDefaultPolicy(const BRSSetupDefault& which, int32_t word) {
    return connection_.send(QLatin1String(which.setter), int(word));
}

std::optional<uint32_t> BRSSetupDaemonConnection::stealth() {
    return connection_.call<uint>(QStringLiteral("getStealthStatus"));
}

bool BRSSetupDaemonConnection::setStealth(uint32_t word) {
    return connection_.send(QStringLiteral("setStealthStatus"), uint(word));
}

std::optional<bool> BRSSetupDaemonConnection::ipfw() {
    auto on = connection_.call<int>(QStringLiteral("getIPFWPolicy"));
    if (!on) return std::nullopt;
    // Only 1 counts as on; any other value is off.
    return *on == 1;
}

bool BRSSetupDaemonConnection::setIPFW(bool on) {
    // The state is sent as one byte, 1 or 0.
    return connection_.send(QStringLiteral("setIPFWCompat"), uchar(on ? 1 : 0));
}
