// Readable forms of the driver's records (for brsdriverctl and its dump) and
// the parsers of the words brsdriverctl takes for packets and rules.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "packet.h"
#include "records/records.h"

namespace brs::driver {

std::string selectorName(int selector);
std::string policyText(int32_t word);
std::string eventFlagsText(int32_t flags);
std::string ruleText(const rule_entry& r);
std::string eventText(const brisel_message_entry& e);

// "A.B.C.D" (each part 0-255) as a record address.
std::optional<uint32_t> parseAddress(std::string_view text);
// "eth0" -> "eth", 0, split as splitInterfaceName does; false for an empty
// name or one too long for the field.
bool parseInterface(std::string_view text, TextField<16>& name, uint16_t& unit);

// PROTO DIR SRC[:PORT] DST[:PORT] IFACE [syn|synack|fin|rst] [--uid N --app PATH].
// For ICMP the source's port is the ICMP type. nullopt with a reason.
std::optional<Packet> parsePacketWords(const std::vector<std::string>& words, std::string& error);

// PROTO DIR ACTION SRC DST [on IFACE] [log] [alert] [keep-state]
// [expires +SECONDS|TIME] [comment TEXT]; SRC and DST are
// any|A.B.C.D[/MASK] followed by :all, :N or :N-M (default all).
std::optional<rule_entry> parseRuleWords(const std::vector<std::string>& words, uint32_t now,
                                         std::string& error);

}  // namespace brs::driver
