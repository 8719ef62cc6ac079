/*
 * Implements the driver protocol's frame codec and socket I/O. controlRequestShape gives each
 * known control request its payload direction, record size, serving node and record limit, and the
 * shape's fits method tells whether a payload size is acceptable. encodeHeader and decodeHeader
 * turn the 16-byte header into four big-endian words and back. sendAll and receiveAll loop over
 * partial transfers, and sendFrame hands header and payload to one sendmsg, finishing any short
 * write through sendAll.
 */
#include "driver/driver_protocol.h"

#include <sys/socket.h>
#include <sys/uio.h>

#include <cerrno>

#include "records/byteorder.h"
#include "records/records.h"

namespace brs::driver {

// Only kReqGetKey is served on the key node. The batch requests set maxRecords above 1, so fits
// accepts any nonzero whole multiple of the record size up to that count: for kReqAddRules, 3
// rules is 516 bytes, while 517 bytes is refused.
std::optional<ControlRequestShape> controlRequestShape(uint32_t request) {
    using D = PayloadDirection;
    switch (request) {
        case kReqGetKey: return ControlRequestShape{D::out, 4, true};
        case kReqAddRule:
        case kReqDeleteRule: return ControlRequestShape{D::in, rule_entry::kSize, false};
        case kReqReplaceRule: return ControlRequestShape{D::in, 2 * rule_entry::kSize, false};
        case kReqAddAppRule:
        case kReqDeleteAppRule: return ControlRequestShape{D::in, app_rule_entry::kSize, false};
        case kReqReplaceAppRule: return ControlRequestShape{D::in, 2 * app_rule_entry::kSize, false};
        case kReqEmptyTables:
        case kReqRecheckApps: return ControlRequestShape{D::out, 1, false};
        case kReqStatNumber:
        case kReqSetPolicyNumber:
        case kReqGetPolicyNumber:
        case kReqGetPacketNumber: return ControlRequestShape{D::out, 4, false};
        case kReqAppChecksum: return ControlRequestShape{D::out, 16, false};
        case kReqAddRules:
        case kReqSetRules: return ControlRequestShape{D::in, rule_entry::kSize, false, kMaxRulesPerRequest};
        case kReqSetStart: return ControlRequestShape{D::in, kSetPolicySize, false, kMaxSetPolicies};
        case kReqSetAppRules:
            return ControlRequestShape{D::in, app_rule_entry::kSize, false, kMaxAppRulesPerRequest};
        case kReqSetCommit: return ControlRequestShape{D::in, 4, false};
        default: return std::nullopt;
    }
}

void encodeHeader(const FrameHeader& h, std::span<uint8_t, kFrameHeaderSize> out) {
    be::put32(out.data(), h.magic);
    be::put32(out.data() + 4, h.word1);
    be::put32(out.data() + 8, h.word2);
    be::put32(out.data() + 12, h.length);
}

FrameHeader decodeHeader(std::span<const uint8_t, kFrameHeaderSize> in) {
    return {be::get32(in.data()), be::get32(in.data() + 4), be::get32(in.data() + 8),
            be::get32(in.data() + 12)};
}

// MSG_NOSIGNAL makes a closed peer fail with an errno instead of raising SIGPIPE; only EINTR is
// retried.
bool sendAll(int fd, const void* data, std::size_t size) {
    auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool receiveAll(int fd, void* data, std::size_t size) {
    auto* p = static_cast<uint8_t*>(data);
    while (size > 0) {
        ssize_t n = ::recv(fd, p, size, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // recv returning 0 means the peer closed before size bytes arrived; setting ECONNRESET
        // gives the caller an errno that recv itself did not set.
        if (n == 0) {
            errno = ECONNRESET;
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool sendFrame(int fd, const FrameHeader& header, std::span<const uint8_t> payload) {
    uint8_t head[kFrameHeaderSize];
    FrameHeader h = header;
    // The length field always comes from the payload, whatever the caller's header held.
    h.length = static_cast<uint32_t>(payload.size());
    encodeHeader(h, head);
    iovec parts[2] = {{head, sizeof head},
                      {const_cast<uint8_t*>(payload.data()), payload.size()}};
    msghdr msg{};
    msg.msg_iov = parts;
    msg.msg_iovlen = payload.empty() ? 1 : 2;
    ssize_t n;
    do {
        n = ::sendmsg(fd, &msg, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return false;
    auto sent = static_cast<std::size_t>(n);
    // A short sendmsg is finished by hand. If 10 header bytes went out, the other 6 follow, then
    // the whole payload. If 116 bytes went out, sent becomes 100, and payload bytes from 100
    // onward follow.
    if (sent < sizeof head) {
        return sendAll(fd, head + sent, sizeof head - sent) &&
               sendAll(fd, payload.data(), payload.size());
    }
    sent -= sizeof head;
    return sendAll(fd, payload.data() + sent, payload.size() - sent);
}

}  // namespace brs::driver
