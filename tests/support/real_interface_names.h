// Interface names as this machine's kernel gives them, with the family and
// unit a rule stores for each. The pane, the alert application and the
// driver must all split them so.
#pragma once

namespace brs::test {

struct RealInterfaceName {
    const char* name;
    const char* family;
    int unit;
};

inline constexpr RealInterfaceName kRealInterfaceNames[] = {
    {"eth0", "eth", 0},
    {"eth12", "eth", 12},
    {"enp3s0", "enp3s", 0},
    {"wlp2s0", "wlp2s", 0},
    {"wlp0s20f3", "wlp0s20f", 3},
    {"enx00e04c680001", "enx00e04c680001", 0},  // trailing 680001: no 16-bit unit
    {"wg0", "wg", 0},
    {"br-1a2b3c4d5e6f", "br-1a2b3c4d5e6f", 0},
    {"veth1234abc", "veth1234abc", 0},
    {"lo", "lo", 0},
    {"tun65535", "tun", 65535},
    {"tun65536", "tun65536", 0},
    {"eth01", "eth01", 0},  // "eth" with unit 1 would be "eth1"
    {"1234", "1234", 0},
};

}  // namespace brs::test
