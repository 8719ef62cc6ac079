/*
 * Carries the service's rule and policy calls from their QByteArray arguments to DriverControl and
 * back. recordArgumentsFit checks record arguments for size before any driver request. Rule-table
 * changes run under the messenger's location lock, and listings are converted from byte vectors
 * into QByteArray lists. After some changes the pane or the status item is told. tellPane uses the
 * pane connection the messenger keeps, while sendOnce looks up a service for a single call and
 * invalidates the link afterwards.
 */
#include "rulemanagement.h"

#include <mutex>
#include <string>

#include "brsprefsprotocol_adaptor.h"
#include "brsstatusiteminprotocol_adaptor.h"
#include "hvchannelexception.h"
#include "hvservicelink.h"
#include "machmessenger.h"
#include "records/codes.h"
#include "syslogger.h"

namespace brs::daemon {
namespace {

// A view without a copy: it stays valid only while the QByteArray lives unchanged.
std::span<const uint8_t> bytesOf(const QByteArray& data) {
    return {reinterpret_cast<const uint8_t*>(data.constData()), static_cast<std::size_t>(data.size())};
}

QByteArray dataOf(const Bytes& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

QList<QByteArray> dataList(const std::vector<Bytes>& records) {
    QList<QByteArray> list;
    list.reserve(static_cast<qsizetype>(records.size()));
    for (const Bytes& record : records) list.append(dataOf(record));
    return list;
}

enum class Owner { Anyone, Checked };

// One message to a service that is looked up for it and let go afterwards;
// with Owner::Checked only an owner that may receive the service's
// messages gets it.
void sendOnce(MachMessenger& messenger, const char* service, const QMetaObject& protocol,
              const char* member, void (*onFailure)(const HVChannelException&),
              Owner owner = Owner::Anyone) {
    // The lookup uses the messenger's authorizer; when no link is found, nothing is sent and
    // nothing is logged.
    std::shared_ptr<HVServiceLink> link = HVServiceLink::lookup(
        messenger.pnServer(), QString::fromLatin1(service), protocol, messenger.authorizer());
    if (!link) return;
    // With Owner::Checked, the messenger's callback owners must admit the link, or the call is
    // skipped.
    if (owner == Owner::Anyone || messenger.callbackOwners().admits(*link)) {
        hvGuardedCall([&] { link->call(QString::fromLatin1(member)); }, onFailure);
    }
    // The link is invalidated whether or not the call was made.
    link->invalidate();
}

}  // namespace

bool recordArgumentsFit(const char* member, std::size_t recordSize,
                        std::initializer_list<const QByteArray*> arguments) {
    // Every argument's size is added to the message, even after the first misfit. Example: sizes
    // 172 and 170 against 172 give false and log "172, 170".
    bool fit = true;
    std::string sizes;
    for (const QByteArray* argument : arguments) {
        fit = fit && static_cast<std::size_t>(argument->size()) == recordSize;
        sizes += (sizes.empty() ? "" : ", ") + std::to_string(argument->size());
    }
    if (!fit) {
        logMessage("BRSDaemon: %s refused: data of %s bytes where a record has %zu\n", member,
                   sizes.c_str(), recordSize);
    }
    return fit;
}

RuleManagement::RuleManagement(MachMessenger& messenger)
    : messenger_(messenger), driver_(messenger.driverControl()) {}

bool RuleManagement::tellPane(const QString& member) {
    return hvGuardedCall(
        [&] {
            // When no pane connection exists, nothing is called and the result is still true.
            if (auto pane = messenger_.paneConnection(messenger_.daemonToPrefsAlerterConnection())) {
                pane->call(member);
            }
        },
        hvLogDaemonException);
}

uint8_t RuleManagement::processRule(const QByteArray& rule, bool add, bool refreshPrefs) {
    if (!recordArgumentsFit("processRule:add:refreshPrefs:", rule_entry::kSize, {&rule})) {
        return kRuleFailed;
    }
    uint8_t result;
    {
        // The lock covers only the driver request and is released before the pane is told.
        std::lock_guard lock(messenger_.locationLock());
        result = driver_.processRule(bytesOf(rule), add);
    }
    if (refreshPrefs && result == kRuleDone) {
        // The flag word is the record's first big-endian word.
        const auto flags = decodeRecord<rule_entry>(bytesOf(rule))->flags;
        // The rule is in the driver whatever becomes of the refresh, so a
        // failed refresh is logged and the driver's result still returned.
        tellPane(flags & RULE_TCP   ? QStringLiteral("refreshTCPListAlerter")
                 : flags & RULE_UDP ? QStringLiteral("refreshUDPListAlerter")
                                    : QStringLiteral("refreshICMPListAlerter"));
    }
    return result;
}

uint8_t RuleManagement::replaceRule(const QByteArray& oldRule, const QByteArray& newRule) {
    if (!recordArgumentsFit("replaceRule:withRule:", rule_entry::kSize, {&oldRule, &newRule})) {
        return kRuleFailed;
    }
    // Here the lock is held until the driver's result is returned.
    std::lock_guard lock(messenger_.locationLock());
    return driver_.replaceRule(bytesOf(oldRule), bytesOf(newRule));
}

uint8_t RuleManagement::processAppRule(const QByteArray& rule, bool add, bool refreshPrefs) {
    if (!recordArgumentsFit("processAppRule:add:refreshPrefs:", app_rule_entry::kSize, {&rule})) {
        return kRuleFailed;
    }
    uint8_t result;
    {
        std::lock_guard lock(messenger_.locationLock());
        result = driver_.processAppRule(bytesOf(rule), add);
    }
    // Also after a refusal: the pane shows the table as the driver has it.
    if (refreshPrefs) tellPane(QStringLiteral("refreshAppListAlerter"));
    return result;
}

uint8_t RuleManagement::replaceAppRule(const QByteArray& oldRule, const QByteArray& newRule) {
    if (!recordArgumentsFit("replaceAppRule:withRule:", app_rule_entry::kSize, {&oldRule, &newRule})) {
        return kRuleFailed;
    }
    std::lock_guard lock(messenger_.locationLock());
    return driver_.replaceAppRule(bytesOf(oldRule), bytesOf(newRule));
}

QList<QByteArray> RuleManagement::ruleListing(std::initializer_list<int> selectors) {
    return dataList(driver_.ruleListing(selectors));
}

BRSAppListing RuleManagement::appListing() {
    AppListing listing = driver_.appListing();
    BRSAppListing reply;
    reply.rules = dataList(listing.rules);
    // File ids are converted to unsigned for the reply.
    for (int32_t id : listing.staleIds) reply.staleFileIds.append(static_cast<uint>(id));
    return reply;
}

QList<QByteArray> RuleManagement::appChecksum() {
    auto sum = driver_.appChecksum();
    if (!sum) return {};
    // A one-element list that holds the 16 checksum bytes.
    return {QByteArray(reinterpret_cast<const char*>(sum->data()), static_cast<qsizetype>(sum->size()))};
}

void RuleManagement::validateApplications() {
    driver_.validateApplications();
}

void RuleManagement::checkForInvalidApps() {
    // The pane is told only when the table downloads and some node's state is not 0; a failed
    // download sends nothing.
    if (!driver_.hasInvalidApps()) return;
    sendOnce(messenger_, "BRSPrefsServerForDaemonLog", BRSPrefsProtocolAdaptor::staticMetaObject,
             "refreshAppListDaemon", hvIgnoreException);
}

int32_t RuleManagement::policy(int selector) {
    return driver_.getPolicy(selector);
}

void RuleManagement::setPolicy(int selector, int32_t word) {
    driver_.setPolicy(selector, word);
}

void RuleManagement::setSwitch(int selector, bool on) {
    // The driver receives exactly 1 or 0.
    driver_.setPolicy(selector, on ? 1 : 0);
}

int32_t RuleManagement::tcpInputPolicy() {
    return driver_.getTCPInputPolicy();
}

void RuleManagement::setTCPInputDefault(int32_t word) {
    driver_.setTCPInputDefault(word);
}

uint32_t RuleManagement::stealthStatus() {
    return driver_.getStealthStatus();
}

void RuleManagement::setStealthStatus(uint32_t bits) {
    driver_.setStealthStatus(bits);
}

void RuleManagement::setFirewallActivePolicy(int32_t value) {
    // The status item is told only after the driver accepted the value, and only if its owner is
    // admitted.
    if (!driver_.setPolicy(SEL_FIREWALL_OFF, value)) return;
    sendOnce(messenger_, "BRSStatusItemServerForDaemonPrefs",
             BRSStatusItemInProtocolAdaptor::staticMetaObject, "updateStatusDisplayState",
             hvLogDaemonException, Owner::Checked);
}

void RuleManagement::setFirewallActivePolicyAlerter(int32_t value) {
    if (!driver_.setPolicy(SEL_FIREWALL_OFF, value)) return;
    // As above, the pane is told only after the driver accepted the value.
    tellPane(QStringLiteral("updateFirewallStatusAlerter"));
}

}  // namespace brs::daemon
