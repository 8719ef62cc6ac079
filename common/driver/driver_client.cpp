/*
 * Client side of the driver's framed protocol over a Unix stream socket: each request is one
 * header-plus-payload frame, answered by one header-plus-payload frame. exchange does the framing
 * and maps failures to errno. Calls on a caller's descriptor serialize on a striped mutex. Private
 * system calls go through a per-thread connection that reconnects once. Each thread's EventReader
 * fetches events in batches, hands them out one at a time, and reports on each fetch the last one
 * finished. An optional DeliveryLedger keeps that progress on disk across restarts. Public calls
 * return 0, or -1 with errno set.
 */
#include "driver/driver_client.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <string>

#include "hvutil.h"
#include "paths.h"
#include "records/byteorder.h"
#include "syslogger.h"

namespace brs {
namespace {

using driver::FrameHeader;
using driver::RequestKind;

int connectTo(const std::string& path) {
    sockaddr_un addr{};
    // sun_path must also hold the terminating zero.
    if (path.size() >= sizeof addr.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        // errno is saved across close so the caller sees connect's failure.
        int saved = errno;
        ::close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

// Requests on one descriptor are serialized through a striped lock table.
std::mutex& lockFor(int fd) {
    static std::array<std::mutex, 64> locks;
    // Descriptors that differ by 64 share a mutex, which only serializes them; two requests on one
    // descriptor can never interleave.
    return locks[static_cast<std::size_t>(fd) % locks.size()];
}

enum class Sent { ok, failed };

// Sends one request and reads its reply. On a driver refusal errno is the
// driver's; a transport failure is EIO. `sent` tells whether the request
// left (so a caller may retry on a fresh connection when it did not).
int exchange(int fd, RequestKind kind, uint32_t number, std::span<const uint8_t> payload,
             std::vector<uint8_t>& reply, Sent* sent = nullptr) {
    // An oversize payload is refused before anything is sent, with EINVAL rather than EIO, so
    // SyscallConnection neither drops nor retries.
    if (payload.size() > driver::kMaxRequestPayload) {
        errno = EINVAL;
        return -1;
    }
    if (!driver::sendFrame(fd, {driver::kFrameMagic, static_cast<uint32_t>(kind), number, 0},
                           payload)) {
        if (sent) *sent = Sent::failed;
        errno = EIO;
        return -1;
    }
    // From here on the driver may have acted on the request, so any later failure must not lead to
    // a resend.
    if (sent) *sent = Sent::ok;
    uint8_t head[driver::kFrameHeaderSize];
    if (!driver::receiveAll(fd, head, sizeof head)) {
        errno = EIO;
        return -1;
    }
    FrameHeader h = driver::decodeHeader(head);
    // Magic and length are checked before resize, so a bad header cannot force a huge allocation.
    if (h.magic != driver::kFrameMagic || h.length > driver::kMaxReplyPayload) {
        errno = EIO;
        return -1;
    }
    // The reply payload is read even when the driver refused, so the stream stays aligned for the
    // next request.
    reply.resize(h.length);
    if (!driver::receiveAll(fd, reply.data(), reply.size())) {
        errno = EIO;
        return -1;
    }
    // A nonzero word1 marks a refusal, and word2 carries the driver's errno.
    if (static_cast<int32_t>(h.word1) != 0) {
        errno = static_cast<int>(h.word2);
        return -1;
    }
    return 0;
}

// Each thread's own connection for the private system calls. It follows a
// change of root and is opened again once when the driver went away.
class SyscallConnection {
public:
    ~SyscallConnection() { drop(); }

    int call(uint32_t number, std::span<const uint8_t> args, std::vector<uint8_t>& reply) {
        // At most two attempts. A request that never left (for example on a stale connection) is
        // sent once more on a new connection. Non-EIO failures, such as a refusal or a failed
        // connect, return at once.
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (!open()) return -1;
            Sent sent = Sent::failed;
            if (exchange(fd_, RequestKind::syscall, number, args, reply, &sent) == 0) return 0;
            int saved = errno;
            if (saved != EIO) return -1;
            // After EIO the stream position is unknown, so the connection is always closed.
            drop();
            if (sent == Sent::ok) break;  // the driver had it: never send twice
        }
        errno = EIO;
        return -1;
    }

private:
    bool open() {
        std::string path = paths::real(paths::kControlDevice);
        // The connection is reused only while the control path resolves the same, so a change of
        // root reconnects.
        if (fd_ >= 0 && path == path_) return true;
        drop();
        fd_ = connectTo(path);
        if (fd_ < 0) return false;
        path_ = path;
        return true;
    }
    void drop() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    int fd_ = -1;
    std::string path_;
};

int syscallExchange(uint32_t number, std::span<const uint8_t> args, std::vector<uint8_t>& reply) {
    // One connection per thread, closed by its destructor when the thread ends.
    thread_local SyscallConnection connection;
    return connection.call(number, args, reply);
}

template <std::size_t N>
std::array<uint8_t, 4 * N> words(const std::array<uint32_t, N>& values) {
    std::array<uint8_t, 4 * N> out{};
    for (std::size_t i = 0; i < N; ++i) be::put32(out.data() + 4 * i, values[i]);
    return out;
}

}  // namespace

int brisel_open_device(std::string_view systemPath) {
    return connectTo(paths::real(systemPath));
}

int brisel_close_device(int fd) { return ::close(fd); }

int brisel_control(int fd, uint32_t request, void* payload, std::size_t size) {
    if (size > 0 && payload == nullptr) {
        errno = EFAULT;
        return -1;
    }
    // payload is both the request and the reply buffer.
    std::span<const uint8_t> out(static_cast<const uint8_t*>(payload), size);
    std::vector<uint8_t> reply;
    int rc;
    {
        std::lock_guard lock(lockFor(fd));
        // The lock covers only the exchange; the copy into payload happens after it is released.
        rc = exchange(fd, RequestKind::control, request, out, reply);
    }
    if (rc != 0) return -1;
    // An empty reply leaves payload as it was. A non-empty reply must be exactly size bytes and
    // overwrites it.
    if (!reply.empty()) {
        if (reply.size() != size) {
            errno = EIO;
            return -1;
        }
        std::memcpy(payload, reply.data(), size);
    }
    return 0;
}

int brisel_add_rules(int fd, std::span<const uint8_t> rules, std::vector<int>& results) {
    results.clear();
    if (rules.size() % rule_entry::kSize != 0) {
        errno = EINVAL;
        return -1;
    }
    constexpr std::size_t kChunk = driver::kMaxRulesPerRequest * rule_entry::kSize;
    std::vector<uint8_t> reply;
    // Sent in chunks of kMaxRulesPerRequest rules, each under its own lock, so other requests on
    // fd may come between chunks. Each chunk's reply holds one big-endian result per rule,
    // appended in order. On failure, results keeps the results of the chunks already sent.
    for (std::size_t at = 0; at < rules.size(); at += kChunk) {
        std::span<const uint8_t> part = rules.subspan(at, std::min(kChunk, rules.size() - at));
        int rc;
        {
            std::lock_guard lock(lockFor(fd));
            rc = exchange(fd, RequestKind::control, driver::kReqAddRules, part, reply);
        }
        if (rc != 0) return -1;
        if (reply.size() != 4 * (part.size() / rule_entry::kSize)) {
            errno = EIO;
            return -1;
        }
        for (std::size_t i = 0; i < reply.size(); i += 4) results.push_back(static_cast<int>(be::get32(reply.data() + i)));
    }
    return 0;
}

int brisel_load_set(int fd, std::span<const std::pair<int, int32_t>> policies, std::span<const uint8_t> rules,
                    std::span<const uint8_t> appRules, std::vector<int>& results) {
    results.clear();
    if (rules.size() % rule_entry::kSize != 0 || appRules.size() % app_rule_entry::kSize != 0 ||
        policies.empty() || policies.size() > driver::kMaxSetPolicies) {
        errno = EINVAL;
        return -1;
    }
    std::vector<uint8_t> start;
    // Each policy is packed as selector then value, two big-endian words.
    for (auto [selector, value] : policies) {
        uint8_t pair[driver::kSetPolicySize];
        be::put32(pair, static_cast<uint32_t>(selector));
        be::put32(pair + 4, static_cast<uint32_t>(value));
        start.insert(start.end(), pair, pair + sizeof pair);
    }
    // The whole set goes on this connection without another request of
    // this process in between.
    std::lock_guard lock(lockFor(fd));
    std::vector<uint8_t> reply;
    if (exchange(fd, RequestKind::control, driver::kReqSetStart, start, reply) != 0) return -1;
    // An empty record span sends nothing.
    auto send = [&](uint32_t request, std::span<const uint8_t> records, std::size_t chunk) {
        for (std::size_t at = 0; at < records.size(); at += chunk) {
            if (exchange(fd, RequestKind::control, request, records.subspan(at, std::min(chunk, records.size() - at)),
                         reply) != 0)
                return false;
        }
        return true;
    };
    if (!send(driver::kReqSetRules, rules, driver::kMaxRulesPerRequest * rule_entry::kSize) ||
        !send(driver::kReqSetAppRules, appRules, driver::kMaxAppRulesPerRequest * app_rule_entry::kSize))
        return -1;
    uint8_t commit[4] = {};
    if (exchange(fd, RequestKind::control, driver::kReqSetCommit, commit, reply) != 0) return -1;
    // The commit's reply holds one result per policy, rule and app rule. With 2 policies, 3 rules
    // and 1 app rule it is 24 bytes, giving 6 results.
    std::size_t records =
        policies.size() + rules.size() / rule_entry::kSize + appRules.size() / app_rule_entry::kSize;
    if (reply.size() != 4 * records) {
        errno = EIO;
        return -1;
    }
    for (std::size_t i = 0; i < reply.size(); i += 4) results.push_back(static_cast<int>(be::get32(reply.data() + i)));
    return 0;
}

int brisel_get_number(int fd, uint32_t request, int* number) {
    // Only the number requests in this range are accepted.
    if (request < driver::kReqStatNumber || request > driver::kReqGetPacketNumber) {
        errno = EINVAL;
        return -1;
    }
    uint8_t bytes[4] = {};
    if (brisel_control(fd, request, bytes, sizeof bytes) != 0) return -1;
    *number = static_cast<int>(be::get32(bytes));
    return 0;
}

int brisel_stat(int number, int op, int selector, void* buffer, uint32_t* size) {
    if (size == nullptr || (op == static_cast<int>(driver::kStatStream) && buffer == nullptr)) {
        errno = EFAULT;
        return -1;
    }
    // Op 1 has no buffer: its *size is only an output.
    uint32_t capacity = op == static_cast<int>(driver::kStatStream) ? *size : 0;
    auto args = words<3>({static_cast<uint32_t>(op), static_cast<uint32_t>(selector), capacity});
    std::vector<uint8_t> reply;
    if (syscallExchange(static_cast<uint32_t>(number), args, reply) != 0) return -1;
    // The length op's reply is one word, stored in *size.
    if (op == static_cast<int>(driver::kStatLength)) {
        if (reply.size() != 4) {
            errno = EIO;
            return -1;
        }
        *size = be::get32(reply.data());
        return 0;
    }
    // Any other reply must fit the caller's capacity, and *size becomes the byte count copied.
    if (reply.size() > *size) {
        errno = EIO;
        return -1;
    }
    std::memcpy(buffer, reply.data(), reply.size());
    *size = static_cast<uint32_t>(reply.size());
    return 0;
}

int brisel_set_policy(int number, int selector, int32_t value) {
    auto args = words<2>({static_cast<uint32_t>(selector), static_cast<uint32_t>(value)});
    std::vector<uint8_t> reply;
    return syscallExchange(static_cast<uint32_t>(number), args, reply);
}

int brisel_get_policy(int number, int selector, int32_t* value) {
    if (value == nullptr) {
        errno = EFAULT;
        return -1;
    }
    auto args = words<1>({static_cast<uint32_t>(selector)});
    std::vector<uint8_t> reply;
    if (syscallExchange(static_cast<uint32_t>(number), args, reply) != 0) return -1;
    if (reply.size() != 4) {
        errno = EIO;
        return -1;
    }
    *value = be::getI32(reply.data());
    return 0;
}

namespace {

// One thread's events: the batch last fetched, handed out one at a time.
class EventReader {
public:
    EventReader() {
        // Loops until the id is nonzero.
        std::random_device device;
        while (reader_ == 0) reader_ = (uint64_t{device()} << 32) | device();
    }
    // A thread that ends has finished with what it took: the driver hears
    // so, and takes back only what was never handed out. (A reader with a
    // ledger leaves that to the ledger: the process may be ending before the
    // event in hand was written.)
    ~EventReader() {
        // Nothing is reported when a ledger is kept or when no fetch ever ran (number_ is 0).
        if (ledger_ || number_ == 0) return;
        // The event in hand counts as finished, so the driver takes back only the events after it.
        if (taken_ != 0) finished_ = taken_;
        std::vector<uint8_t> reply;
        // max 0 with the reader-ends flag; the reply is ignored.
        connection_.call(number_, fetchArgs(0, driver::kBatchReaderEnds), reply);
    }

    void keepLedger(std::unique_ptr<driver::DeliveryLedger> ledger) {
        ledger_ = std::move(ledger);
        // The reader takes the ledger's id and progress, so after a restart the driver sees the
        // same reader with the same last finished event.
        reader_ = ledger_->reader();
        instance_ = ledger_->finishedInstance();
        finished_ = ledger_->finished();
        // Whatever was fetched before the ledger belongs to no one now.
        batch_.clear();
        count_ = at_ = 0;
        taken_ = 0;
    }
    driver::DeliveryLedger* ledger() const { return ledger_.get(); }

    int next(uint32_t number, std::span<uint8_t, brisel_message_entry::kSize> entry) {
        // Coming back means the event handed out before is finished.
        if (taken_ != 0) {
            finished_ = taken_;
            taken_ = 0;
            if (ledger_) ledger_->finish();
        }
        // A new batch is fetched only when every item of the last one was handed out.
        if (at_ == count_ && fetch(number) != 0) return -1;
        // Each item starts with its 8-byte big-endian sequence number, followed by the entry
        // bytes.
        const uint8_t* item = batch_.data() + at_ * driver::kBatchItemSize;
        ++at_;
        taken_ = be::get64(item);
        // The ledger records the event in hand before it reaches the caller.
        if (ledger_) ledger_->take(instance_, taken_);
        std::memcpy(entry.data(), item + 8, entry.size());
        return 0;
    }

private:
    std::array<uint8_t, driver::kBatchFetchSize> fetchArgs(uint32_t max, uint32_t flags = 0) const {
        std::array<uint8_t, driver::kBatchFetchSize> args{};
        // Layout: reader id at 0, driver run at 8, last finished at 16, max at 24, flags at 28.
        // The lasting-reader flag is set whenever a ledger is kept.
        be::put64(args.data(), reader_);
        be::put64(args.data() + 8, instance_);
        be::put64(args.data() + 16, finished_);
        be::put32(args.data() + 24, max);
        be::put32(args.data() + 28, flags | (ledger_ ? driver::kBatchLastingReader : 0));
        return args;
    }

    int fetch(uint32_t number) {
        // Kept so the destructor knows which call to send the reader-ends notice on.
        number_ = number;
        auto args = fetchArgs(driver::kMaxBatch);
        std::vector<uint8_t> reply;
        if (connection_.call(number, args, reply) != 0) return -1;
        // The reply is an 8-byte driver run followed by whole items. A reply under 8 bytes, one
        // with no items, or one with a partial item is EIO.
        const std::size_t items = reply.size() < 8 ? 0 : (reply.size() - 8) / driver::kBatchItemSize;
        if (items == 0 || reply.size() != 8 + items * driver::kBatchItemSize) {
            errno = EIO;
            return -1;
        }
        // Later fetches report finished events against this driver run.
        instance_ = be::get64(reply.data());
        batch_.assign(reply.begin() + 8, reply.end());
        count_ = items;
        at_ = 0;
        return 0;
    }

    uint64_t reader_ = 0;
    uint64_t instance_ = 0;  // the driver run of the batch
    uint64_t finished_ = 0;  // the last event finished with
    uint64_t taken_ = 0;     // the event handed out last, 0 once finished
    std::vector<uint8_t> batch_;
    std::size_t count_ = 0;
    std::size_t at_ = 0;  // the next item to hand out
    uint32_t number_ = 0;
    std::unique_ptr<driver::DeliveryLedger> ledger_;
    // The reader's own connection, so it outlives nothing it needs.
    SyscallConnection connection_;
};

EventReader& threadReader() {
    // One reader per thread, so events handed to a thread are finished only by that thread.
    thread_local EventReader reader;
    return reader;
}

}  // namespace

int brisel_get_packet(int number, std::span<uint8_t, brisel_message_entry::kSize> entry) {
    return threadReader().next(static_cast<uint32_t>(number), entry);
}

int brisel_keep_delivery_ledger(std::string_view systemPath,
                                const std::function<bool(const driver::LogPlace&)>& written) {
    auto ledger = driver::DeliveryLedger::open(paths::real(systemPath));
    if (!ledger) return -1;
    // Settling comes before keepLedger, so the event in hand at a kill is resolved by the caller's
    // written check before the reader adopts the ledger's progress.
    ledger->settle(written);
    threadReader().keepLedger(std::move(ledger));
    return 0;
}

void brisel_note_event_write(const driver::LogPlace& place) {
    // Does nothing when the thread has no ledger.
    if (driver::DeliveryLedger* ledger = threadReader().ledger()) ledger->noteWrite(place);
}

int device_setup_key(uint32_t* key) {
    // The key device is opened for one request and closed again; errno is saved across the close.
    int fd = brisel_open_device(paths::kKeyDevice);
    if (fd < 0) {
        char text[40];
        hv_strerror_r(errno, text, sizeof text);
        logMessage("Could not open device descriptor for brsk1: %s\n", text);
        return -1;
    }
    uint8_t bytes[4] = {};
    int rc = brisel_control(fd, driver::kReqGetKey, bytes, sizeof bytes);
    int saved = errno;
    brisel_close_device(fd);
    if (rc != 0) {
        errno = saved;
        return -1;
    }
    *key = be::get32(bytes);
    return 0;
}

int brisel_tool_request(uint32_t request, std::span<const uint8_t> payload,
                        std::vector<uint8_t>& reply) {
    // Each tool request uses its own new connection, closed afterwards, so no lock is needed.
    int fd = brisel_open_device(paths::kControlDevice);
    if (fd < 0) return -1;
    int rc = exchange(fd, RequestKind::tool, request, payload, reply);
    int saved = errno;
    ::close(fd);
    errno = saved;
    return rc;
}

}  // namespace brs
