// Every program answers --help and --version before it starts anything:
// no bus, no driver, no daemon, no window.
#pragma once

#include <cstdio>
#include <cstring>

namespace brs {

// When argv holds "--help" or "--version", prints the usage text (or the
// program's name and version) to standard output and returns true; the
// program then ends with status 0.
inline bool answeredInfoRequest(int argc, char** argv, const char* program, const char* usage) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(usage, stdout);
            return true;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%s %s\n", program, BRS_VERSION);
            return true;
        }
    }
    return false;
}

}  // namespace brs
