// Leak reports the sanitizer build ignores in widget tests: fontconfig keeps
// its configuration caches until the process ends, by design.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
