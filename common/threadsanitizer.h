// BRS_THREAD_SANITIZER is defined in a ThreadSanitizer build (clang or gcc):
// the one place that tells, for the code that must differ there.
#pragma once

#if defined(__SANITIZE_THREAD__)
#define BRS_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define BRS_THREAD_SANITIZER 1
#endif
#endif
