// The driver's listing streams (XDR, RFC 4506): rule tables (selectors 2-9)
// and the application table (selector 10). The driver substitute encodes
// them; the daemon decodes them. Decoding refuses malformed, truncated,
// oversized or trailing-garbage streams as a whole.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "records.h"

namespace brs {

struct rule_table_listing {
    uint32_t private_word = 0;  // not interpreted
    uint32_t policy = 0;        // the table's policy word
    uint32_t word2 = 0;         // not interpreted
    uint32_t word3 = 0;         // not interpreted
    std::vector<rule_entry> rules;
    friend bool operator==(const rule_table_listing&, const rule_table_listing&) = default;
};

struct app_access_entry {
    int32_t flags = 0;
    int32_t uid = 0;
    uint32_t addr = 0;
    uint16_t mask = 0;
    friend bool operator==(const app_access_entry&, const app_access_entry&) = default;
};

struct app_node {
    int32_t file_id = 0;
    int32_t state = 0;  // 1 when the executable is no longer the recorded file
    TextField<1024> app_path;
    std::vector<app_access_entry> access;
    friend bool operator==(const app_node&, const app_node&) = default;
};

struct app_table_listing {
    std::vector<app_node> nodes;
    friend bool operator==(const app_table_listing&, const app_table_listing&) = default;
};

// The largest stream either side accepts; a longer one is refused.
inline constexpr std::size_t kMaxListingBytes = 64u * 1024u * 1024u;

std::vector<uint8_t> encodeListing(const rule_table_listing& table);
std::vector<uint8_t> encodeListing(const app_table_listing& table);

std::optional<rule_table_listing> decodeRuleTableListing(std::span<const uint8_t> stream);
std::optional<app_table_listing> decodeAppTableListing(std::span<const uint8_t> stream);

// One app_rule_entry per access entry: file_id and app_path from the node,
// flags, uid, mask and addr from the entry.
std::vector<app_rule_entry> appRulesFromListing(const app_table_listing& table);

}  // namespace brs
