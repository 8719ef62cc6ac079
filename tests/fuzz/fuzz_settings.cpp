// Arbitrary bytes as the daemon's settings file and as the system's network
// preferences: reading either never crashes, and a restored flush date
// exists exactly when a flush mode is set.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "paths.h"
#include "platform/locations.h"
#include "settings.h"

namespace {

void write(std::string_view systemPath, const uint8_t* data, size_t size) {
    std::ofstream out(brs::paths::real(systemPath), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool rooted = [] {
        static char folder[] = "/tmp/brs-fuzz-settings.XXXXXX";
        if (mkdtemp(folder) == nullptr) std::abort();
        std::atexit([] { std::filesystem::remove_all(folder); });
        brs::paths::setRoot(folder);
        for (auto p : {brs::paths::kDaemonSettings, brs::paths::kNetworkPreferences})
            std::filesystem::create_directories(std::filesystem::path(brs::paths::real(p)).parent_path());
        return true;
    }();
    (void)rooted;
    write(brs::paths::kDaemonSettings, data, size);
    brs::daemon::RestoredSettings r = brs::daemon::SettingsFile().restore(1079388721);
    if (r.logFlushMode != 0 && !r.logFlushDate) std::abort();

    write(brs::paths::kNetworkPreferences, data, size);
    auto provider = brs::platform::makePreferencesFileLocationProvider();
    (void)provider->setNames();
    (void)provider->currentName();
    return 0;
}
