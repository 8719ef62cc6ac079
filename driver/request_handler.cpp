/*
 * Turns each protocol request into a Reply whose result is 0 on success, or -1 with an errno-style
 * error and optional text. handle picks control, syscall or tool by request kind. control checks
 * the request's shape for the device and its payload size before any record is decoded, so
 * recordAt can assume whole records. Rule sets are staged per connection under stagedMutex_ across
 * start, rules, app-rules and commit requests. connectionEnded discards a staged set and lets
 * delivery_ take back events it handed out.
 */
#include "request_handler.h"

#include <algorithm>
#include <cerrno>

#include "driver_text.h"
#include "records/byteorder.h"

namespace brs::driver {
namespace {

// Encodes v as a four-byte word with be::put32; it is the unit of numeric replies and of the
// per-rule result lists.
std::vector<uint8_t> word(uint32_t v) {
    std::vector<uint8_t> out(4);
    be::put32(out.data(), v);
    return out;
}

// A nonzero err becomes a failure with no text, and the payload is dropped. So the value word of
// kSysGetPolicy is only sent when getPolicy succeeds.
Reply result(int err, std::vector<uint8_t> payload = {}) {
    if (err != 0) return Reply::failure(err);
    return {0, 0, std::move(payload)};
}

// Reads the payload as back-to-back records of Record::kSize bytes. For example, index 1 of a
// rule_entry payload covers bytes kSize through 2*kSize-1.
template <typename Record>
Record recordAt(std::span<const uint8_t> payload, std::size_t index) {
    // The caller checked the size, so decoding cannot fail.
    return *decodeRecord<Record>(payload.subspan(index * Record::kSize, Record::kSize));
}

// Splits on every newline with no trimming. An empty payload gives one empty string, and "a\n"
// gives {"a", ""}. Two newlines in a row give an empty string between them.
std::vector<std::string> splitLines(std::span<const uint8_t> payload) {
    std::vector<std::string> words;
    std::string current;
    for (uint8_t c : payload) {
        if (c == '\n') {
            words.push_back(current);
            current.clear();
        } else {
            current.push_back(static_cast<char>(c));
        }
    }
    // The last piece is pushed even when empty, so there is always one more piece than there are
    // newlines.
    words.push_back(current);
    return words;
}

std::vector<uint8_t> textBytes(const std::string& s) { return {s.begin(), s.end()}; }

}  // namespace

// Failure replies carry result -1, the error code and the text as bytes; event stays false.
Reply Reply::failure(int err, std::string text) {
    return {-1, err, textBytes(text)};
}

// Builds text such as "deny stealth (reason) event ...". The event and app-event parts appear only
// when their flags are nonzero.
std::string verdictText(const Verdict& v) {
    std::string text = v.allowed ? "allow" : "deny";
    if (v.stealth) text += " stealth";
    text += " (" + v.reason + ")";
    if (v.eventFlags) text += " event " + eventFlagsText(v.eventFlags);
    if (v.appEventFlags) text += " app-event " + eventFlagsText(v.appEventFlags);
    return text;
}

// A kind outside the enum falls out of the switch to EINVAL. Syscall and tool requests are
// accepted only on the control device; on the key device they get ENOSYS and ENOTTY respectively.
Reply RequestHandler::handle(Device device, uint32_t kind, uint32_t number,
                             std::span<const uint8_t> payload,
                             const std::function<bool()>& peerGone, const void* connection) {
    switch (static_cast<RequestKind>(kind)) {
        case RequestKind::control: return control(device, number, payload, connection);
        case RequestKind::syscall:
            return device == Device::control ? syscall(number, payload, peerGone, connection)
                                      : Reply::failure(ENOSYS);
        case RequestKind::tool:
            return device == Device::control ? tool(number, payload) : Reply::failure(ENOTTY);
    }
    return Reply::failure(EINVAL);
}

Reply RequestHandler::control(Device device, uint32_t number, std::span<const uint8_t> payload,
                              const void* connection) {
    auto shape = controlRequestShape(number);
    // An unknown number, or one sent to the wrong device, is ENOTTY, and a size the shape rejects
    // is EINVAL. Both checks run before any case below decodes a record.
    if (!shape || shape->onKeyDevice != (device == Device::key)) return Reply::failure(ENOTTY);
    if (!shape->fits(payload.size())) return Reply::failure(EINVAL);
    switch (number) {
        case kReqGetKey: return result(0, word(key_));
        case kReqAddRule: return result(engine_.addRule(recordAt<rule_entry>(payload, 0)));
        case kReqAddRules: return addRules(payload);
        case kReqSetStart:
        case kReqSetRules:
        case kReqSetAppRules:
        case kReqSetCommit: return stageSet(number, payload, connection);
        case kReqDeleteRule: return result(engine_.deleteRule(recordAt<rule_entry>(payload, 0)));
        case kReqReplaceRule:
            return result(engine_.replaceRule(recordAt<rule_entry>(payload, 0),
                                              recordAt<rule_entry>(payload, 1)));
        case kReqAddAppRule: return result(engine_.addAppRule(recordAt<app_rule_entry>(payload, 0)));
        case kReqDeleteAppRule:
            return result(engine_.deleteAppRule(recordAt<app_rule_entry>(payload, 0)));
        case kReqReplaceAppRule:
            return result(engine_.replaceAppRule(recordAt<app_rule_entry>(payload, 0),
                                                 recordAt<app_rule_entry>(payload, 1)));
        // Answers with a one-byte payload holding 0 rather than an empty one.
        case kReqEmptyTables: engine_.emptyTables(); return result(0, {0});
        // These four answers give the caller the numbers to use with the syscall request kind.
        case kReqStatNumber: return result(0, word(kSysStat));
        case kReqSetPolicyNumber: return result(0, word(kSysSetPolicy));
        case kReqGetPolicyNumber: return result(0, word(kSysGetPolicy));
        case kReqGetPacketNumber: return result(0, word(kSysGetPacket));
        case kReqRecheckApps: engine_.recheckApps(); return result(0, {0});
        case kReqAppChecksum: {
            auto sum = engine_.appChecksum();
            return result(0, {sum.begin(), sum.end()});
        }
        default: return Reply::failure(ENOTTY);
    }
}

// Decodes payload.size() / kSize records, with integer division ignoring any remainder. It answers
// with one word per code engine_.addRules returns, in that order; the reply itself always
// succeeds. For example, three records give a 12-byte reply if three codes come back.
Reply RequestHandler::addRules(std::span<const uint8_t> payload) {
    std::vector<rule_entry> rules;
    rules.reserve(payload.size() / rule_entry::kSize);
    for (std::size_t i = 0; i < payload.size() / rule_entry::kSize; ++i) {
        rules.push_back(recordAt<rule_entry>(payload, i));
    }
    std::vector<uint8_t> results;
    results.reserve(4 * rules.size());
    for (int err : engine_.addRules(rules)) {
        auto w = word(static_cast<uint32_t>(err));
        results.insert(results.end(), w.begin(), w.end());
    }
    return result(0, std::move(results));
}

// Delivery is told first, then the staged set is erased under the lock. A connection that staged
// nothing leaves staged_ unchanged.
void RequestHandler::connectionEnded(const void* connection) {
    delivery_.connectionEnded(connection);
    std::lock_guard lock(stagedMutex_);
    staged_.erase(connection);
}

// kReqSetStart replaces any set this connection had with a fresh one holding the policies. Rules
// and app-rules requests append to that set, and any other number reaching here (commit) hands the
// whole set to the engine. Sets are keyed by connection, so two connections never mix their sets.
Reply RequestHandler::stageSet(uint32_t number, std::span<const uint8_t> payload, const void* connection) {
    // A set holds no more than this many rules and application rules.
    constexpr std::size_t kMaxStaged = 1'000'000;
    std::unique_lock lock(stagedMutex_);
    if (number == kReqSetStart) {
        RuleSet& set = staged_[connection] = RuleSet{};
        // Each policy entry takes kSetPolicySize bytes, of which the first eight are read as an id
        // and a signed value. Stepping by kSetPolicySize relies on control's size check having
        // accepted the payload.
        for (std::size_t at = 0; at < payload.size(); at += kSetPolicySize) {
            set.policies.emplace_back(static_cast<int>(be::get32(payload.data() + at)),
                                      static_cast<int32_t>(be::get32(payload.data() + at + 4)));
        }
        return result(0);
    }
    auto it = staged_.find(connection);
    if (it == staged_.end()) return Reply::failure(ENOENT, "no set was started");
    RuleSet& set = it->second;
    switch (number) {
        case kReqSetRules:
            // The cap counts rules and application rules together. With 999,990 already staged, a
            // request of 20 rules gives 1,000,010, so it is refused with E2BIG and none of those
            // 20 are added.
            if (set.rules.size() + set.appRules.size() + payload.size() / rule_entry::kSize > kMaxStaged)
                return Reply::failure(E2BIG);
            for (std::size_t i = 0; i < payload.size() / rule_entry::kSize; ++i)
                set.rules.push_back(recordAt<rule_entry>(payload, i));
            return result(0);
        case kReqSetAppRules:
            if (set.rules.size() + set.appRules.size() + payload.size() / app_rule_entry::kSize > kMaxStaged)
                return Reply::failure(E2BIG);
            for (std::size_t i = 0; i < payload.size() / app_rule_entry::kSize; ++i)
                set.appRules.push_back(recordAt<app_rule_entry>(payload, i));
            return result(0);
        default: break;
    }
    // The set is moved out and erased before unlocking, so loadSet runs without stagedMutex_ held
    // and other connections can stage meanwhile. A second commit from this connection then gets
    // ENOENT.
    RuleSet whole = std::move(set);
    staged_.erase(it);
    lock.unlock();
    std::vector<uint8_t> results;
    for (int err : engine_.loadSet(whole)) {
        auto w = word(static_cast<uint32_t>(err));
        results.insert(results.end(), w.begin(), w.end());
    }
    return result(0, std::move(results));
}

// The payload is three words: op, a signed selector and a capacity. The listing is built in full
// for both ops. kStatLength answers with its byte length; kStatStream answers with the listing
// itself, or ERANGE when it is longer than capacity (for example 300 bytes against a capacity of
// 256).
Reply RequestHandler::stat(std::span<const uint8_t> payload) {
    if (payload.size() != 12) return Reply::failure(EINVAL);
    uint32_t op = be::get32(payload.data());
    auto selector = static_cast<int32_t>(be::get32(payload.data() + 4));
    uint32_t capacity = be::get32(payload.data() + 8);
    if (op != kStatLength && op != kStatStream) return Reply::failure(EINVAL);
    std::vector<uint8_t> stream;
    if (int err = engine_.listing(selector, stream)) return Reply::failure(err);
    if (op == kStatLength) return result(0, word(static_cast<uint32_t>(stream.size())));
    if (stream.size() > capacity) return Reply::failure(ERANGE);
    return result(0, std::move(stream));
}

// Only a reply marked as an event, whose payload is exactly one message entry long, is requeued.
// pushFront puts it ahead of the events queued after it.
void RequestHandler::undelivered(const Reply& reply) {
    if (!reply.event || reply.payload.size() != brisel_message_entry::kSize) return;
    EventBytes e;
    std::copy(reply.payload.begin(), reply.payload.end(), e.begin());
    events_.pushFront(e);
}

// Reads reader, instance and acknowledge-through as 64-bit words at offsets 0, 8 and 16, the
// maximum at 24 and the flags at 28. The reply is delivery_'s instance followed by
// kBatchItemSize-byte items, each holding a 64-bit sequence number and then the event bytes.
Reply RequestHandler::fetchBatch(std::span<const uint8_t> payload, const std::function<bool()>& peerGone,
                                 const void* connection) {
    EventDelivery::Fetch f;
    f.reader = be::get64(payload.data());
    f.instance = be::get64(payload.data() + 8);
    f.ackThrough = be::get64(payload.data() + 16);
    // A larger requested maximum is cut to kMaxBatch rather than refused.
    f.max = std::min(be::get32(payload.data() + 24), kMaxBatch);
    const uint32_t flags = be::get32(payload.data() + 28);
    f.lasting = (flags & kBatchLastingReader) != 0;
    f.ending = (flags & kBatchReaderEnds) != 0;
    auto batch = delivery_.fetch(f, connection, peerGone);
    // Any fetch that delivery_ turns down is reported as a plain EINVAL.
    if (!batch) return Reply::failure(EINVAL);
    std::vector<uint8_t> out(8 + batch->size() * kBatchItemSize);
    be::put64(out.data(), delivery_.instance());
    uint8_t* at = out.data() + 8;
    for (const auto& item : *batch) {
        be::put64(at, item.seq);
        std::copy(item.bytes.begin(), item.bytes.end(), at + 8);
        at += kBatchItemSize;
    }
    return result(0, std::move(out));
}

Reply RequestHandler::syscall(uint32_t number, std::span<const uint8_t> payload,
                              const std::function<bool()>& peerGone, const void* connection) {
    switch (number) {
        case kSysStat: return stat(payload);
        case kSysSetPolicy:
            if (payload.size() != 8) return Reply::failure(EINVAL);
            return result(engine_.setPolicy(be::getI32(payload.data()), be::getI32(payload.data() + 4)));
        case kSysGetPolicy: {
            if (payload.size() != 4) return Reply::failure(EINVAL);
            int32_t value = 0;
            int err = engine_.getPolicy(be::getI32(payload.data()), value);
            return result(err, word(static_cast<uint32_t>(value)));
        }
        case kSysGetPacket: {
            // Exactly kBatchFetchSize bytes selects batched fetching. Only an empty payload takes
            // the single-event path, which waits in events_.pop.
            if (payload.size() == kBatchFetchSize) return fetchBatch(payload, peerGone, connection);
            if (!payload.empty()) return Reply::failure(EINVAL);
            auto entry = events_.pop(peerGone);
            // The driver is going away (or the reader went): reading ends.
            if (!entry) return Reply::failure(EINVAL);
            Reply r = result(0, {entry->begin(), entry->end()});
            // Marks the reply so undelivered can put the event back if the reply cannot be sent.
            r.event = true;
            return r;
        }
        default: return Reply::failure(ENOSYS);
    }
}

Reply RequestHandler::tool(uint32_t number, std::span<const uint8_t> payload) {
    switch (number) {
        // The payload's text lines are parsed into a packet, and the engine's verdict on that
        // packet is returned as text. A parse error returns its message with EINVAL.
        case kToolPacket: {
            std::string error;
            auto packet = parsePacketWords(splitLines(payload), error);
            if (!packet) return Reply::failure(EINVAL, error);
            return result(0, textBytes(verdictText(engine_.filterPacket(*packet))));
        }
        case kToolInject: {
            constexpr std::size_t n = brisel_message_entry::kSize;
            // The payload must be a nonzero whole number of message entries. Each entry is copied
            // into its own buffer and queued in payload order.
            if (payload.empty() || payload.size() % n != 0) {
                return Reply::failure(EINVAL, "input is not a whole number of 1092-byte entries");
            }
            for (std::size_t at = 0; at < payload.size(); at += n) {
                EventBytes e;
                std::copy_n(payload.begin() + static_cast<std::ptrdiff_t>(at), n, e.begin());
                engine_.queueRawEvent(e);
            }
            return result(0);
        }
        case kToolDump: return result(0, textBytes(engine_.dump()));
        default: return Reply::failure(ENOTTY);
    }
}

}  // namespace brs::driver
