// Interface names as rules store them: a family name and a unit number.
#pragma once

#include <string>
#include <string_view>

namespace brs {

struct InterfaceName {
    std::string family;
    int unit = 0;
};

// Splits a kernel interface name at its trailing digits: "enp3s0" is
// ("enp3s", 0), "eth12" is ("eth", 12); a name without trailing digits has
// unit 0 ("lo" is ("lo", 0)). Digits too many for an int are not a unit:
// the whole name is the family, with unit 0.
InterfaceName splitInterfaceName(std::string_view name);

// The name formed from a family and a unit ("%s%d").
std::string formInterfaceName(std::string_view family, int unit);

}  // namespace brs
