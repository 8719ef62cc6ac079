/*
 * Turns the daemon's rule, application and policy operations into driver requests on the
 * descriptor and system call numbers held in DriverAccess, and maps each return code and errno to
 * the result codes done, duplicate or failed. Listings come through download, which fetches a
 * table's stream with the stat call. It first tries a buffer sized from lastLength_, then falls
 * back to measuring the length. The stream is then decoded into a rule or application table and
 * re-encoded as records. The policy helpers read each word before writing it, so they keep the TCP
 * input pair and the stealth bits of the input tables in step.
 */
#include "drivercontrol.h"

#include <cerrno>
#include <cstdio>

#include "driver/driver_client.h"
#include "hvutil.h"
#include "records/codes.h"
#include "syslogger.h"

namespace brs::daemon {
namespace {

// A record of the given size in one buffer: new then old.
Bytes pair(std::span<const uint8_t> first, std::span<const uint8_t> second) {
    Bytes both(first.begin(), first.end());
    both.insert(both.end(), second.begin(), second.end());
    return both;
}

// The request is given a mutable local copy of the payload's bytes, so the caller's span is never
// handed to the driver call.
int control(const DriverAccess& a, uint32_t request, std::span<const uint8_t> payload) {
    Bytes copy(payload.begin(), payload.end());
    return brisel_control(a.controlFd, request, copy.data(), copy.size());
}

}  // namespace

// errno is read here, after the failed call, so nothing that can change errno may run between the
// driver request and this. For example, rc -1 with errno EEXIST gives kRuleDuplicate.
uint8_t DriverControl::resultOf(int rc) const {
    if (rc == 0) return kRuleDone;
    return errno == EEXIST ? kRuleDuplicate : kRuleFailed;
}

uint8_t DriverControl::processRule(std::span<const uint8_t> rule, bool add) {
    // Add and delete send the same record; only the request number differs.
    return resultOf(control(access_, add ? driver::kReqAddRule : driver::kReqDeleteRule, rule));
}

std::vector<uint8_t> DriverControl::addRules(std::span<const uint8_t> rules) {
    std::vector<int> errors;
    const int rc = brisel_add_rules(access_.controlFd, rules, errors);
    if (rc != 0) logMessage("BRSDaemon: error adding rules: %s\n", hv_strerror(errno).c_str());
    // The rules of a failed request (and those after it) count as failed.
    std::vector<uint8_t> results(rules.size() / rule_entry::kSize, kRuleFailed);
    for (std::size_t i = 0; i < errors.size() && i < results.size(); ++i) {
        results[i] = errors[i] == 0 ? kRuleDone : errors[i] == EEXIST ? kRuleDuplicate : kRuleFailed;
    }
    return results;
}

uint8_t DriverControl::replaceRule(std::span<const uint8_t> oldRule, std::span<const uint8_t> newRule) {
    // The arguments arrive old then new, but the buffer the request receives holds the new rule
    // first.
    int rc = control(access_, driver::kReqReplaceRule, pair(newRule, oldRule));
    if (rc != 0) logMessage("BRSDaemon: error editing rule: %s\n", hv_strerror(errno).c_str());
    return resultOf(rc);
}

uint8_t DriverControl::processAppRule(std::span<const uint8_t> rule, bool add) {
    // The application table is downloaded (and discarded) before an add;
    // when that fails, so does the add.
    if (add && !download(SEL_APPS, DownloadMessages::appsToOutput)) return resultOf(-1);
    return resultOf(control(access_, add ? driver::kReqAddAppRule : driver::kReqDeleteAppRule, rule));
}

uint8_t DriverControl::replaceAppRule(std::span<const uint8_t> oldRule, std::span<const uint8_t> newRule) {
    int rc = control(access_, driver::kReqReplaceAppRule, pair(newRule, oldRule));
    if (rc != 0) logMessage("BRSDaemon: error editing app: %s\n", hv_strerror(errno).c_str());
    return resultOf(rc);
}

std::optional<std::vector<uint8_t>> DriverControl::loadSet(std::span<const std::pair<int, int32_t>> policies,
                                                           std::span<const uint8_t> rules,
                                                           std::span<const uint8_t> appRules) {
    std::vector<int> errors;
    if (brisel_load_set(access_.controlFd, policies, rules, appRules, errors) != 0) {
        logMessage("BRSDaemon: error loading a rule set: %s\n", hv_strerror(errno).c_str());
        return std::nullopt;
    }
    // Unlike addRules, the result count is exactly the number of errors the driver returned;
    // nothing is padded.
    std::vector<uint8_t> results;
    results.reserve(errors.size());
    for (int e : errors) results.push_back(e == 0 ? kRuleDone : e == EEXIST ? kRuleDuplicate : kRuleFailed);
    return results;
}

bool DriverControl::emptyTables() {
    uint8_t none = 0;
    // The request carries a single zero byte as its payload.
    return brisel_control(access_.controlFd, driver::kReqEmptyTables, &none, 1) == 0;
}

namespace {
// Room beyond the listing's length for rules added between two requests.
constexpr std::size_t kDownloadSlack = 1024;
}  // namespace

std::optional<Bytes> DriverControl::download(int selector, DownloadMessages messages) {
    // Reports a failed step the way each caller's messages go, keeping errno.
    auto report = [messages](int rc, bool lengthStep) {
        // errno is saved before formatting and logging and put back at the end, so a caller that
        // maps the failure through resultOf sees the driver's error.
        int saved = errno;
        std::string text = hv_strerror(saved);
        switch (messages) {
            case DownloadMessages::rules:
                if (lengthStep) logMessage("BRSDaemon: Error = %d\n", rc);
                else logMessage("BRSDaemon: Could not download buffer, error = %d\n", rc);
                break;
            case DownloadMessages::appsToSyslog:
                if (lengthStep) logMessage("Brisel_stat: %s\n", text.c_str());
                else logMessage("stat_applications: Could not download buffer: %s\n", text.c_str());
                break;
            case DownloadMessages::appsToOutput:
                std::printf(lengthStep ? "Brisel_stat: %s\n" : "stat_applications: Could not download buffer: %s\n",
                            text.c_str());
                std::fflush(stdout);
                break;
        }
        errno = saved;
    };
    // The driver encodes the listing for each step. The stream is asked for
    // at once in a buffer of the last length the table had; only a listing
    // that has grown past it (or a first one) is measured first.
    std::atomic<uint32_t>* hint =
        selector >= 0 && static_cast<std::size_t>(selector) < lastLength_.size() ? &lastLength_[selector] : nullptr;
    if (hint != nullptr && hint->load() > 0) {
        // Example: a last length of 4000 gives a 5024-byte buffer. On success the buffer is cut to
        // the size the driver reports, and that size becomes the next hint.
        Bytes buffer(static_cast<std::size_t>(hint->load()) + kDownloadSlack);
        uint32_t size = static_cast<uint32_t>(buffer.size());
        const int saved = errno;
        if (brisel_stat(access_.statNumber, driver::kStatStream, selector, buffer.data(), &size) == 0) {
            buffer.resize(size);
            hint->store(size);
            return buffer;
        }
        errno = saved;  // too small, or failed: the two steps below report a failure
    }
    uint32_t length = 0;
    int rc = brisel_stat(access_.statNumber, driver::kStatLength, selector, nullptr, &length);
    if (rc != 0) {
        report(rc, true);
        return std::nullopt;
    }
    // The slack also covers rules added between the length request and the stream request.
    Bytes buffer(static_cast<std::size_t>(length) + kDownloadSlack);
    uint32_t size = static_cast<uint32_t>(buffer.size());
    rc = brisel_stat(access_.statNumber, driver::kStatStream, selector, buffer.data(), &size);
    if (rc != 0) {
        report(rc, false);
        return std::nullopt;
    }
    buffer.resize(size);
    if (hint != nullptr) hint->store(size);
    return buffer;
}

std::optional<rule_table_listing> DriverControl::ruleTable(int selector) {
    auto stream = download(selector, DownloadMessages::rules);
    if (!stream) return std::nullopt;
    auto table = decodeRuleTableListing(*stream);
    if (!table) logMessage("BRSDaemon: Could not xdr decode rule table %d\n", selector);
    return table;
}

std::vector<Bytes> DriverControl::ruleListing(std::initializer_list<int> selectors) {
    std::vector<Bytes> out;
    for (int sel : selectors) {
        auto table = ruleTable(sel);
        // A table that fails to download or decode is skipped while the other selectors still
        // contribute, so the list can be partial with no sign of it.
        if (!table) continue;
        for (auto rule : table->rules) {
            // The links are zeroed on the copy before encoding, so no record carries the driver's
            // link values.
            rule.next = rule.prev = 0;
            auto bytes = encodeRecord(rule);
            out.emplace_back(bytes.begin(), bytes.end());
        }
    }
    return out;
}

std::optional<app_table_listing> DriverControl::appTable() {
    auto stream = download(SEL_APPS, DownloadMessages::appsToSyslog);
    if (!stream) return std::nullopt;
    auto table = decodeAppTableListing(*stream);
    if (!table) logMessage("Could not xdr decode application data\n");
    return table;
}

AppListing DriverControl::appListing() {
    AppListing out;
    auto table = appTable();
    if (!table) return out;
    for (const auto& node : table->nodes) {
        // Only nodes in state 1 are listed as stale; other non-zero states are not.
        if (node.state == 1) out.staleIds.push_back(node.file_id);
    }
    for (const auto& rule : appRulesFromListing(*table)) {
        auto bytes = encodeRecord(rule);
        out.rules.emplace_back(bytes.begin(), bytes.end());
    }
    return out;
}

std::optional<std::array<uint8_t, 16>> DriverControl::appChecksum() {
    std::array<uint8_t, 16> sum{};
    // The driver fills the 16-byte array through the control request; any failure gives nullopt.
    if (brisel_control(access_.controlFd, driver::kReqAppChecksum, sum.data(), sum.size()) != 0) {
        return std::nullopt;
    }
    return sum;
}

void DriverControl::validateApplications() {
    uint8_t none = 0;
    // The request's return value is not looked at.
    brisel_control(access_.controlFd, driver::kReqRecheckApps, &none, 1);
}

std::optional<int32_t> DriverControl::readPolicy(int selector) {
    int32_t value = 0;
    if (brisel_get_policy(access_.getPolicyNumber, selector, &value) != 0) {
        logMessage("BRSDaemon: Error = %s\n", hv_strerror(errno).c_str());
        return std::nullopt;
    }
    return value;
}

bool DriverControl::hasInvalidApps() {
    auto table = appTable();
    if (!table) return false;
    for (const auto& node : table->nodes) {
        if (node.state != 0) return true;
    }
    return false;
}

int32_t DriverControl::getPolicy(int selector) {
    // A failed read has already been logged by readPolicy and reads as 0 here.
    return readPolicy(selector).value_or(0);
}

bool DriverControl::setPolicy(int selector, int32_t value) {
    if (brisel_set_policy(access_.setPolicyNumber, selector, value) != 0) {
        logMessage("BRSDaemon: Error = %s\n", hv_strerror(errno).c_str());
        return false;
    }
    return true;
}

int32_t DriverControl::getTCPInputPolicy() {
    int32_t plain = getPolicy(SEL_TCP_IN);
    int32_t ask = getPolicy(SEL_TCP_ASK_IN);
    // The ask table's word wins only when it carries POLICY_ASK; otherwise the plain table's word
    // is the policy.
    return (ask & POLICY_ASK) ? ask : plain;
}

void DriverControl::setTCPInputDefault(int32_t word) {
    if (word & POLICY_ASK) {
        // Table 2's word also holds stealth mode, which asking keeps.
        setPolicy(SEL_TCP_IN, POLICY_DENY | (word & (POLICY_STEALTH | POLICY_STEALTH_LOG)));
        setPolicy(SEL_TCP_ASK_IN, word);
    } else {
        setPolicy(SEL_TCP_IN, word);
        // The ask table is set to POLICY_DENY alone, so it no longer holds an earlier ask word.
        setPolicy(SEL_TCP_ASK_IN, POLICY_DENY);
    }
}

void DriverControl::setStealthStatus(uint32_t bits) {
    // Each bit is checked in each of the three input tables. A word that cannot be read is skipped
    // without a log entry, and a word is written only when its bit differs from bits. Example:
    // with bits holding only POLICY_STEALTH, a table that has both bits keeps POLICY_STEALTH and
    // loses POLICY_STEALTH_LOG.
    for (int32_t bit : {POLICY_STEALTH, POLICY_STEALTH_LOG}) {
        for (int sel : {SEL_TCP_IN, SEL_UDP_IN, SEL_ICMP_IN}) {
            int32_t word = 0;
            if (brisel_get_policy(access_.getPolicyNumber, sel, &word) != 0) continue;
            bool wanted = (static_cast<int32_t>(bits) & bit) != 0;
            if (((word & bit) != 0) != wanted) {
                brisel_set_policy(access_.setPolicyNumber, sel, wanted ? (word | bit) : (word & ~bit));
            }
        }
    }
}

uint32_t DriverControl::getStealthStatus() {
    // If the TCP word cannot be read, it reads as 0, so the result is 0 and no other table is
    // written.
    int32_t tcp = getPolicy(SEL_TCP_IN);
    uint32_t result = 0;
    for (int32_t bit : {POLICY_STEALTH, POLICY_STEALTH_LOG}) {
        if (!(tcp & bit)) continue;
        // Tables 6 and 8 follow table 2; the getter only ever adds the bit.
        // A table whose word could not be read is left alone: setting the
        // bit on a stand-in 0 would wipe the table's policy.
        for (int sel : {SEL_UDP_IN, SEL_ICMP_IN}) {
            std::optional<int32_t> word = readPolicy(sel);
            if (word && !(*word & bit)) setPolicy(sel, *word | bit);
        }
        // The result reports the bit from the TCP table even when the UDP or ICMP table could not
        // be updated.
        result |= static_cast<uint32_t>(bit);
    }
    return result;
}

}  // namespace brs::daemon
