// Default policies and switches by selector, with the values a fresh driver
// starts from.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace brs::driver {

class Policies {
public:
    static constexpr int kMaxSelector = 17;

    Policies();
    // A selector a process may read or set: the policy words 2-4, 6-9, 11
    // and the switches 12-17. Selector 5 is the driver's own.
    static bool settable(int selector);
    // Policy words take only the defined bits; switches any value.
    static bool validValue(int selector, int32_t value);

    int32_t get(int selector) const { return values_[static_cast<std::size_t>(selector)]; }
    void set(int selector, int32_t value) { values_[static_cast<std::size_t>(selector)] = value; }

    // The TCP input policy in force: selector 4 while it asks, else 2.
    int32_t tcpInput() const;

private:
    std::array<int32_t, kMaxSelector + 1> values_{};
};

}  // namespace brs::driver
