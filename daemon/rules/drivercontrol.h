// The daemon's side of the driver's rule tables, application table,
// policies and switches: each operation is one or a few driver requests,
// reported in the system's result codes, with the daemon's messages.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "records/listing.h"
#include "records/records.h"
#include "worker.h"

namespace brs::daemon {

using Bytes = std::vector<uint8_t>;

struct AppListing {
    std::vector<Bytes> rules;        // one 1052-byte app_rule_entry per access entry
    std::vector<int32_t> staleIds;   // file_id of every node whose state is 1
};

class DriverControl {
public:
    explicit DriverControl(const DriverAccess& access) : access_(access) {}

    // Rule changes: 0 done, 1 duplicate (EEXIST), 2 any other failure. The
    // caller holds the location lock.
    uint8_t processRule(std::span<const uint8_t> rule, bool add);
    // Adds many rules (whole 172-byte records, in order) in as few driver
    // requests as possible: one result per rule, as processRule gives it.
    std::vector<uint8_t> addRules(std::span<const uint8_t> rules);
    uint8_t replaceRule(std::span<const uint8_t> oldRule, std::span<const uint8_t> newRule);
    uint8_t processAppRule(std::span<const uint8_t> rule, bool add);
    uint8_t replaceAppRule(std::span<const uint8_t> oldRule, std::span<const uint8_t> newRule);
    // Request 9: empties the rule and application tables.
    bool emptyTables();
    // Puts a whole set in place of the driver's at once (the set requests):
    // the policies and switches it names, the rules and application rules
    // (whole records). One result per policy, then per rule, then per
    // application rule, as processRule gives it; nullopt (logged) when the driver refused the
    // set, which then keeps its own.
    std::optional<std::vector<uint8_t>> loadSet(std::span<const std::pair<int, int32_t>> policies,
                                                std::span<const uint8_t> rules,
                                                std::span<const uint8_t> appRules);

    // The rules of the tables, in order, as 172-byte records with cleared links.
    std::vector<Bytes> ruleListing(std::initializer_list<int> selectors);
    std::optional<rule_table_listing> ruleTable(int selector);
    AppListing appListing();
    std::optional<app_table_listing> appTable();
    std::optional<std::array<uint8_t, 16>> appChecksum();
    void validateApplications();
    // True when the application table downloads and one of its executables
    // is no longer the file the driver recorded (a node's state is not 0).
    bool hasInvalidApps();

    // Policies and switches; a failed get logs and reads as 0, a failed set logs.
    int32_t getPolicy(int selector);
    bool setPolicy(int selector, int32_t value);
    int32_t getTCPInputPolicy();
    void setTCPInputDefault(int32_t word);
    uint32_t getStealthStatus();
    void setStealthStatus(uint32_t bits);

private:
    // One get call; a failure is logged and gives nullopt.
    std::optional<int32_t> readPolicy(int selector);
    enum class DownloadMessages { rules, appsToSyslog, appsToOutput };
    // Downloads one table's listing stream; nullopt after reporting the failure.
    std::optional<Bytes> download(int selector, DownloadMessages messages);
    uint8_t resultOf(int rc) const;

    const DriverAccess& access_;
    // The last length of each table's listing stream (SEL_* up to SEL_APPS).
    std::array<std::atomic<uint32_t>, 16> lastLength_{};
};

}  // namespace brs::daemon
