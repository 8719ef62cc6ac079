// Leak reports the sanitizer build ignores in the channel programs: QtDBus
// and libdbus keep per-process caches (type registry, connection data) until
// the process ends, by design.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n"
           "leak:libQt6DBus.so\n";
}
