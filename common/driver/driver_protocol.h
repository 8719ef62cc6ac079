// The wire protocol of the driver's device nodes. Each node is a Unix stream
// socket; a caller sends one framed request and reads one framed reply:
//
//   request: magic, kind, number, payload length (4 big-endian words), payload
//   reply:   magic, result, errno, payload length (4 big-endian words), payload
//
// The kinds are control requests (the ioctl-style requests 0-15), private
// system calls (numbered by what requests 10-13 return) and tool requests
// (brsdriverctl only, on the control node). This header is the one place
// where the request numbers, their payload sizes and the frame layout live.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace brs::driver {

inline constexpr uint32_t kFrameMagic = 0x4252534B;  // "BRSK"
inline constexpr std::size_t kFrameHeaderSize = 16;
// No request of the protocol carries more; a larger frame is refused.
inline constexpr uint32_t kMaxRequestPayload = 1u << 20;
// Replies carry listing streams, bounded like the streams themselves.
inline constexpr uint32_t kMaxReplyPayload = 64u * 1024u * 1024u + 4096u;

enum class RequestKind : uint32_t { control = 1, syscall = 2, tool = 3 };

// Control requests (group 'f').
enum ControlRequest : uint32_t {
    kReqGetKey = 0,
    kReqAddRule = 1,
    kReqDeleteRule = 2,
    kReqReplaceRule = 3,
    kReqAddAppRule = 6,
    kReqDeleteAppRule = 7,
    kReqReplaceAppRule = 8,
    kReqEmptyTables = 9,
    kReqStatNumber = 10,
    kReqSetPolicyNumber = 11,
    kReqGetPolicyNumber = 12,
    kReqGetPacketNumber = 13,
    kReqRecheckApps = 14,
    kReqAppChecksum = 15,
    // Several rules at once: the payload is whole rule records, the reply
    // one big-endian errno word per rule (0 added, EEXIST, EINVAL).
    kReqAddRules = 16,
    // A whole rule set (policies and switches, rule tables, application
    // table), staged on the caller's connection and put in place at once:
    // start (the set's policies as big-endian selector/value word pairs),
    // its rules and application rules (whole records, as many requests as
    // needed), then commit, whose reply is one big-endian errno word per
    // policy, then per rule, then per application rule. Until the commit the
    // driver keeps its set; a connection that ends drops what it staged.
    kReqSetStart = 17,
    kReqSetRules = 18,
    kReqSetAppRules = 19,
    kReqSetCommit = 20,
};

enum class PayloadDirection { in, out };

struct ControlRequestShape {
    PayloadDirection direction;
    std::size_t size;
    bool onKeyDevice;  // served on brsk1 (else on brsk0)
    // A request of several records carries 1 to maxRecords of them, each
    // of `size` bytes.
    std::size_t maxRecords = 1;

    bool fits(std::size_t payloadSize) const {
        return maxRecords == 1 ? payloadSize == size
                               : payloadSize != 0 && payloadSize % size == 0 && payloadSize / size <= maxRecords;
    }
};

// The most rules one kReqAddRules or kReqSetRules request carries.
inline constexpr std::size_t kMaxRulesPerRequest = kMaxRequestPayload / 172;
// The most application rules one kReqSetAppRules request carries.
inline constexpr std::size_t kMaxAppRulesPerRequest = kMaxRequestPayload / 1052;
// One policy of kReqSetStart: selector and value.
inline constexpr std::size_t kSetPolicySize = 8;
inline constexpr std::size_t kMaxSetPolicies = 32;

// The shape of a known control request; nullopt for an unknown number.
std::optional<ControlRequestShape> controlRequestShape(uint32_t request);

// The private system calls, by the numbers requests 10-13 hand out.
enum SyscallNumber : uint32_t {
    kSysStat = 0x1B50,
    kSysSetPolicy = 0x1B51,
    kSysGetPolicy = 0x1B52,
    kSysGetPacket = 0x1B53,
};

// brisel_get_packet's call with a payload fetches a batch of events:
//   request: reader id, driver run, last event finished with (three
//            big-endian 64-bit words), most events wanted, flags (32-bit)
//   reply:   driver run (64-bit), then per event its sequence number
//            (64-bit) and its 1092 bytes
// Without a payload the call takes one event, as it always did.
inline constexpr std::size_t kBatchFetchSize = 32;
inline constexpr std::size_t kBatchItemSize = 8 + 1092;
inline constexpr uint32_t kMaxBatch = 256;
inline constexpr uint32_t kBatchLastingReader = 1;  // flag: keep held events across connections
inline constexpr uint32_t kBatchReaderEnds = 2;     // flag: give back what was not finished now

// brisel_stat operations.
inline constexpr uint32_t kStatLength = 1;
inline constexpr uint32_t kStatStream = 2;

// Tool requests of brsdriverctl.
enum ToolRequest : uint32_t {
    kToolPacket = 1,  // payload: the packet's words, separated by '\n'; reply: verdict text
    kToolInject = 2,  // payload: whole 1092-byte message entries
    kToolDump = 3,    // reply: the readable tables and policies
};

struct FrameHeader {
    uint32_t magic = kFrameMagic;
    uint32_t word1 = 0;  // request: kind; reply: result
    uint32_t word2 = 0;  // request: number; reply: errno
    uint32_t length = 0;
};

void encodeHeader(const FrameHeader& h, std::span<uint8_t, kFrameHeaderSize> out);
FrameHeader decodeHeader(std::span<const uint8_t, kFrameHeaderSize> in);

// Whole-buffer socket I/O, retrying on EINTR. False with errno on failure;
// a peer that closed the connection gives ECONNRESET.
bool sendAll(int fd, const void* data, std::size_t size);
bool receiveAll(int fd, void* data, std::size_t size);

// Sends one frame (header and payload in one call).
bool sendFrame(int fd, const FrameHeader& header, std::span<const uint8_t> payload);

}  // namespace brs::driver
