// Interface names as rules store them: a family name and a unit number.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace brs {

struct InterfaceName {
    std::string family;
    int unit = 0;
    bool operator==(const InterfaceName&) const = default;
};

// The largest unit a rule can hold (its unit field has 16 bits).
inline constexpr int kMaxInterfaceUnit = UINT16_MAX;

// Splits a kernel interface name at its trailing digits: "enp3s0" is
// ("enp3s", 0), "eth12" is ("eth", 12). The digits are a unit only when
// the name is formed again from family and unit: they fit a rule's unit
// (at most 65535), have no leading zero and leave a family. Otherwise the
// whole name is the family, with unit 0: "lo", "veth1234abc",
// "enx00e04c680001" (680001 is too large), "eth01".
// The pane, the alert application and the driver all split names here.
InterfaceName splitInterfaceName(std::string_view name);

// The name formed from a family and a unit: "%s%d", except that a family
// ending in a digit is a whole name kept with unit 0 and is returned as it is.
std::string formInterfaceName(std::string_view family, int unit);

// Whether the interface called name is the one stored as family and unit.
bool interfaceNameMatches(std::string_view name, std::string_view family, int unit);

}  // namespace brs
