// What the setup assistant applies: the preset configuration for an answer
// mask, and its application through the daemon, which replaces the whole
// rule set and the default policies.
//
// Applying works on a snapshot taken first (every rule of the six tables,
// the six default policies, stealth and IPFW compatibility), in three
// steps: delete the snapshot's rules, set the preset policies, add the
// preset rules. When the daemon refuses a step, everything done so far is
// undone from the snapshot, so the firewall keeps the configuration it had.
// When the daemon can no longer be reached, nothing more can be done: the
// pane's connection has shown its daemon-failure alert, and the driver
// holds what was applied up to that point.
#pragma once

#include <QtCore/QString>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "notation/rulenotation.h"
#include "records/records.h"

class HVDaemonClient;

// Bits of the answer mask.
inline constexpr uint32_t kSetupAppleShare = 0x1;
inline constexpr uint32_t kSetupDHCP = 0x2;
inline constexpr uint32_t kSetupPing = 0x4;
inline constexpr uint32_t kSetupFTP = 0x8;
inline constexpr uint32_t kSetupIdentd = 0x10;
inline constexpr uint32_t kSetupIPFW = 0x20;
inline constexpr uint32_t kSetupNews = 0x40;
inline constexpr uint32_t kSetupSamba = 0x80;
inline constexpr uint32_t kSetupSSH = 0x100;
inline constexpr uint32_t kSetupTelnet = 0x200;
inline constexpr uint32_t kSetupTimbuktu = 0x400;
inline constexpr uint32_t kSetupWebServer = 0x800;
inline constexpr uint32_t kSetupQuickTime = 0x1000;
// The mask of an assistant whose answers were left as they start.
inline constexpr uint32_t kSetupDefaultFlags = kSetupAppleShare | kSetupDHCP | kSetupQuickTime;

// The default policies in the order they are set: TCP, UDP, ICMP incoming,
// then TCP, UDP, ICMP outgoing.
inline constexpr int kSetupDefaultCount = 6;
struct BRSSetupDefault {
    const char* getter;
    const char* setter;
    int32_t preset;  // the policy word the setup gives it
};
const std::array<BRSSetupDefault, kSetupDefaultCount>& brsSetupDefaults();
// The stealth word the setup gives: stealth on, its logging off.
inline constexpr uint32_t kSetupStealth = 0x40;

// One incoming allow rule from any address to any address, its ports
// from port texts in the rule notation. protocol: 0 TCP, 1 UDP, 2 ICMP
// (whose source texts hold the ICMP type).
brs::rule_entry createSetupRule(const QString& sourceFirst, const QString& sourceSecond,
                                int protocol, const QString& destinationFirst,
                                const QString& destinationSecond, const QString& comment,
                                const brs::NotationWords& words);
// The preset rules for an answer mask, in the order they are added.
std::vector<brs::rule_entry> brsSetupRules(uint32_t flags);

// What applying needs of the daemon. Every member answers nullopt (or
// false) when the daemon could not be asked.
class BRSSetupDaemon {
public:
    virtual ~BRSSetupDaemon() = default;
    // Every rule of the six tables.
    virtual std::optional<std::vector<brs::rule_entry>> rules() = 0;
    // The rule operation result: 0 done, 1 duplicate, 2 refused.
    virtual std::optional<uint8_t> processRule(const brs::rule_entry& rule, bool add) = 0;
    virtual std::optional<int32_t> defaultPolicy(const BRSSetupDefault& which) = 0;
    virtual bool setDefaultPolicy(const BRSSetupDefault& which, int32_t word) = 0;
    virtual std::optional<uint32_t> stealth() = 0;
    virtual bool setStealth(uint32_t word) = 0;
    virtual std::optional<bool> ipfw() = 0;
    virtual bool setIPFW(bool on) = 0;
};

// The daemon through the pane's connection.
class BRSSetupDaemonConnection : public BRSSetupDaemon {
public:
    explicit BRSSetupDaemonConnection(HVDaemonClient& connection) : connection_(connection) {}
    std::optional<std::vector<brs::rule_entry>> rules() override;
    std::optional<uint8_t> processRule(const brs::rule_entry& rule, bool add) override;
    std::optional<int32_t> defaultPolicy(const BRSSetupDefault& which) override;
    bool setDefaultPolicy(const BRSSetupDefault& which, int32_t word) override;
    std::optional<uint32_t> stealth() override;
    bool setStealth(uint32_t word) override;
    std::optional<bool> ipfw() override;
    bool setIPFW(bool on) override;

private:
    HVDaemonClient& connection_;
};

enum class BRSSetupOutcome {
    Done,         // the preset is in place
    RolledBack,   // a step was refused; the previous configuration is back
    Incomplete,   // a step was refused and the previous configuration could not be restored whole
    Unreachable,  // the daemon could not be reached; applying stopped there
};

// Replaces the configuration with the preset for flags. duplicate is told
// of each preset rule the daemon reports as existing (the others are still
// added).
BRSSetupOutcome brsApplySetup(BRSSetupDaemon& daemon, uint32_t flags,
                              const std::function<void()>& duplicate);
