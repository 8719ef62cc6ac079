/*
 * Encodes and decodes listing streams through XDR memory streams, with one set of field filters
 * for both directions so the two field orders cannot drift apart. Each table is a chain of items,
 * each item preceded by a 4-byte presence flag, and a 0 flag ends the chain. In the application
 * table, each node carries its own nested chain of access entries. Encoding sizes its buffer
 * exactly from the item counts and must fill it, and decoding must consume every byte; either
 * returns nothing otherwise.
 */
#include "listing.h"

#include <rpc/xdr.h>

#include <memory>

namespace brs {
namespace {

// An XDR memory stream over a byte buffer, destroyed on every path.
class XdrStream {
public:
    XdrStream(uint8_t* data, std::size_t size, xdr_op op) {
        xdrmem_create(&xdr_, reinterpret_cast<char*>(data), static_cast<u_int>(size), op);
    }
    ~XdrStream() { xdr_destroy(&xdr_); }
    XdrStream(const XdrStream&) = delete;
    XdrStream& operator=(const XdrStream&) = delete;
    XDR* get() { return &xdr_; }
    std::size_t position() { return xdr_getpos(&xdr_); }

private:
    XDR xdr_{};
};

// Field filters. Encoding and decoding share them; decoding is strict: a
// 16-bit field must hold a value below 65536 and an optional pointer's flag
// must be 0 or 1.
bool word(XDR* x, uint32_t& v) { return xdr_u_int(x, &v); }
bool word(XDR* x, int32_t& v) { return xdr_int(x, &v); }
// Sent as a full 4-byte XDR word; on decode, a value above 0xffff fails instead of being
// truncated.
bool half(XDR* x, uint16_t& v) {
    u_int wide = v;
    if (!xdr_u_int(x, &wide)) return false;
    if (wide > 0xffff) return false;
    v = static_cast<uint16_t>(wide);
    return true;
}
// Exactly N bytes with no length word in front; XDR rounds the length up to a multiple of 4.
template <std::size_t N>
bool opaque(XDR* x, TextField<N>& t) {
    return xdr_opaque(x, t.bytes.data(), static_cast<u_int>(N));
}
// The presence flag of an XDR optional-data chain: encoding writes present as 1 or 0, and decoding
// sets it and fails on any value above 1.
bool more(XDR* x, bool& present) {
    u_int flag = present ? 1 : 0;
    if (!xdr_u_int(x, &flag)) return false;
    if (flag > 1) return false;
    present = flag == 1;
    return true;
}

// The field order here is the wire order, and the && chain stops at the first filter that fails.
bool ruleBody(XDR* x, rule_entry& r) {
    return word(x, r.flags) && word(x, r.hits) && opaque(x, r.comment) && word(x, r.private1) &&
           word(x, r.private2) && word(x, r.src_addr) && word(x, r.dst_addr) &&
           half(x, r.src_mask) && half(x, r.dst_mask) && word(x, r.expires) &&
           half(x, r.src_port.low) && half(x, r.src_port.high) && half(x, r.dst_port.low) &&
           half(x, r.dst_port.high) && half(x, r.unit) && opaque(x, r.interface_name);
}

bool accessBody(XDR* x, app_access_entry& a) {
    return word(x, a.flags) && word(x, a.uid) && word(x, a.addr) && half(x, a.mask);
}

bool nodeHead(XDR* x, app_node& n) {
    return word(x, n.file_id) && word(x, n.state) && opaque(x, n.app_path);
}

// Sizes of the encoded items, to size the encoder's buffer exactly.
constexpr std::size_t kRuleHeaderBytes = 4 * 4;
// Seven 32-bit fields and seven 16-bit fields at 4 bytes each, plus 100 and 16 opaque bytes: 56 +
// 116 = 172.
constexpr std::size_t kRuleBytes = 4 * 14 + 100 + 16;
constexpr std::size_t kAccessBytes = 4 * 4;
constexpr std::size_t kNodeBytes = 4 * 2 + 1024;
constexpr std::size_t kPointerBytes = 4;

// Two rules give 16 + 4 + 2 × (172 + 4) = 372: the header, each rule with its flag, and the
// closing 0 flag.
std::size_t encodedSize(const rule_table_listing& t) {
    return kRuleHeaderBytes + kPointerBytes + t.rules.size() * (kRuleBytes + kPointerBytes);
}

// Each node adds its own flag and the 0 flag closing its access chain, and each access entry adds
// its flag. One node with three entries gives 4 + 1032 + 8 + 3 × 20 = 1104.
std::size_t encodedSize(const app_table_listing& t) {
    std::size_t n = kPointerBytes;
    for (const auto& node : t.nodes) {
        n += kNodeBytes + 2 * kPointerBytes + node.access.size() * (kAccessBytes + kPointerBytes);
    }
    return n;
}

// Writing fewer bytes than the computed size, or leaving trailing bytes unread, counts as failure.
bool finished(XdrStream& s, std::size_t size) { return s.position() == size; }

}  // namespace

std::vector<uint8_t> encodeListing(const rule_table_listing& table) {
    std::vector<uint8_t> out(encodedSize(table));
    XdrStream s(out.data(), out.size(), XDR_ENCODE);
    XDR* x = s.get();
    auto t = table;  // the XDR filters take non-const references
    bool ok = word(x, t.private_word) && word(x, t.policy) && word(x, t.word2) && word(x, t.word3);
    for (auto& r : t.rules) {
        bool present = true;
        ok = ok && more(x, present) && ruleBody(x, r);
    }
    bool last = false;
    ok = ok && more(x, last);
    // A failed filter or a size mismatch yields an empty vector, never a partial stream.
    if (!ok || !finished(s, out.size())) return {};
    return out;
}

std::vector<uint8_t> encodeListing(const app_table_listing& table) {
    std::vector<uint8_t> out(encodedSize(table));
    XdrStream s(out.data(), out.size(), XDR_ENCODE);
    XDR* x = s.get();
    auto t = table;
    bool ok = true;
    bool present = true;
    bool absent = false;
    for (auto& node : t.nodes) {
        ok = ok && more(x, present) && nodeHead(x, node);
        for (auto& a : node.access) ok = ok && more(x, present) && accessBody(x, a);
        ok = ok && more(x, absent);
    }
    ok = ok && more(x, absent);
    if (!ok || !finished(s, out.size())) return {};
    return out;
}

std::optional<rule_table_listing> decodeRuleTableListing(std::span<const uint8_t> stream) {
    if (stream.size() > kMaxListingBytes) return std::nullopt;
    // Decoding only reads the buffer.
    XdrStream s(const_cast<uint8_t*>(stream.data()), stream.size(), XDR_DECODE);
    XDR* x = s.get();
    rule_table_listing t;
    if (!(word(x, t.private_word) && word(x, t.policy) && word(x, t.word2) && word(x, t.word3))) {
        return std::nullopt;
    }
    // Each rule consumes bytes of the stream, so the loop ends with it, and
    // the stream's size bounds how many rules it can hold: room for them
    // all is made once instead of growing the table rule by rule.
    t.rules.reserve((stream.size() - kRuleHeaderBytes) / (kRuleBytes + kPointerBytes));
    // The 16 header bytes were read, so the stream is at least that long and the reserve count
    // above cannot wrap.
    bool present = false;
    if (!more(x, present)) return std::nullopt;
    // Each rule's trailing flag says whether another rule follows.
    while (present) {
        rule_entry r;
        if (!ruleBody(x, r) || !more(x, present)) return std::nullopt;
        t.rules.push_back(r);
    }
    if (!finished(s, stream.size())) return std::nullopt;
    return t;
}

std::optional<app_table_listing> decodeAppTableListing(std::span<const uint8_t> stream) {
    if (stream.size() > kMaxListingBytes) return std::nullopt;
    // Decoding only reads the buffer.
    XdrStream s(const_cast<uint8_t*>(stream.data()), stream.size(), XDR_DECODE);
    XDR* x = s.get();
    app_table_listing t;
    bool nodePresent = false;
    if (!more(x, nodePresent)) return std::nullopt;
    // Each access chain ends with its own 0 flag before the flag that says whether another node
    // follows.
    while (nodePresent) {
        app_node node;
        bool accessPresent = false;
        if (!nodeHead(x, node) || !more(x, accessPresent)) return std::nullopt;
        while (accessPresent) {
            app_access_entry a;
            if (!accessBody(x, a) || !more(x, accessPresent)) return std::nullopt;
            node.access.push_back(a);
        }
        if (!more(x, nodePresent)) return std::nullopt;
        t.nodes.push_back(std::move(node));
    }
    if (!finished(s, stream.size())) return std::nullopt;
    return t;
}

// Flattens the table; a node with no access entries yields no rule, so its path does not appear in
// the result.
std::vector<app_rule_entry> appRulesFromListing(const app_table_listing& table) {
    std::vector<app_rule_entry> rules;
    for (const auto& node : table.nodes) {
        for (const auto& a : node.access) {
            app_rule_entry r;
            r.file_id = static_cast<uint32_t>(node.file_id);
            r.app_path = node.app_path;
            r.flags = a.flags;
            r.uid = a.uid;
            r.mask = a.mask;
            r.addr = a.addr;
            rules.push_back(r);
        }
    }
    return rules;
}

}  // namespace brs
