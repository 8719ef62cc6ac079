#include "devices/interfacename.h"

#include <cctype>
#include <charconv>

namespace brs {

InterfaceName splitInterfaceName(std::string_view name) {
    size_t digits = name.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1]))) --digits;
    if (digits == name.size()) return {std::string(name), 0};
    int unit = 0;
    std::string_view tail = name.substr(digits);
    auto [end, ec] = std::from_chars(tail.data(), tail.data() + tail.size(), unit);
    if (ec != std::errc() || end != tail.data() + tail.size()) return {std::string(name), 0};
    return {std::string(name.substr(0, digits)), unit};
}

std::string formInterfaceName(std::string_view family, int unit) {
    return std::string(family) + std::to_string(unit);
}

}  // namespace brs
