/*
 * Converts between kernel interface names and the family-plus-unit pair that rules store.
 * interfaceNameMatches compares a kernel name through the same split, so a name is found exactly
 * when its split equals the stored pair.
 */
#include "devices/interfacename.h"

#include <cctype>
#include <charconv>

namespace brs {

namespace {

bool isDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

}  // namespace

InterfaceName splitInterfaceName(std::string_view name) {
    size_t digits = name.size();
    while (digits > 0 && isDigit(name[digits - 1])) --digits;
    const std::string_view tail = name.substr(digits);
    // A name with no trailing digits ("lo"), or one made only of digits, is kept whole with unit
    // 0.
    if (tail.empty() || digits == 0) return {std::string(name), 0};
    // "eth01" would form again as "eth1", so it is kept whole.
    if (tail.size() > 1 && tail.front() == '0') return {std::string(name), 0};
    int unit = 0;
    auto [end, ec] = std::from_chars(tail.data(), tail.data() + tail.size(), unit);
    // from_chars reports overflow for very long tails; any unit above 65535 also keeps the name
    // whole.
    if (ec != std::errc() || end != tail.data() + tail.size() || unit > kMaxInterfaceUnit)
        return {std::string(name), 0};
    return {std::string(name.substr(0, digits)), unit};
}

std::string formInterfaceName(std::string_view family, int unit) {
    // Such a family comes only from a name kept whole, e.g. "eth01" with unit 0, which must not
    // become "eth010".
    if (unit == 0 && !family.empty() && isDigit(family.back())) return std::string(family);
    return std::string(family) + std::to_string(unit);
}

bool interfaceNameMatches(std::string_view name, std::string_view family, int unit) {
    const InterfaceName split = splitInterfaceName(name);
    return split.family == family && split.unit == unit;
}

}  // namespace brs
