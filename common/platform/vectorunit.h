// Whether the processor has the 128-bit vector unit the flood watcher's
// vector variant uses (SSE2 on x86-64, NEON on arm64).
#pragma once

namespace brs {

inline bool hasVectorUnit() {
#if defined(__x86_64__)
    return __builtin_cpu_supports("sse2");
#elif defined(__aarch64__)
    return true;
#else
    return false;
#endif
}

}  // namespace brs
