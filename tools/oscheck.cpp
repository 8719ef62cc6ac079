// oscheck min max: exit status 0 when the running system's version v
// satisfies min <= v < max (hexadecimal bounds, compared as signed 32-bit
// values), 1 otherwise. Prints nothing but its usage complaint.
#include <cstdint>
#include <cstdio>

#include "platform/systemversion.h"
#include "programinfo.h"

int main(int argc, char** argv) {
    if (brs::answeredInfoRequest(argc, argv, "oscheck",
                                 "usage: oscheck min max\n"
                                 "Exit status 0 when the running system's version lies in "
                                 "[min, max) (hexadecimal), 1 otherwise.\n")) {
        return 0;
    }
    if (argc < 3) {
        std::printf("No enough args\n");
        return 1;
    }
    unsigned long min = 0;
    unsigned long max = 0;
    // Text without hexadecimal digits at its start leaves the bound at 0.
    std::sscanf(argv[1], "%lx", &min);
    std::sscanf(argv[2], "%lx", &max);
    auto version = brs::runningSystemVersion();
    if (!version) return 1;
    auto v = static_cast<int32_t>(*version);
    return (static_cast<int32_t>(min) <= v && v < static_cast<int32_t>(max)) ? 0 : 1;
}
