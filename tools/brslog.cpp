// What the system logs under a root other than "/", for people: "listen"
// receives the programs' messages on <root>/dev/log and prints them as they
// come; "records" prints the binary event logs as archive lines; "paths"
// prints the system's places under the root as shell assignments
// (kPrefsDir='<root>/var/lib/briselx', ...), so the demo's scripts name no
// path of their own.
//   brslog --root R listen
//   brslog --root R records
//   brslog --root R paths
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "localedictionary.h"
#include "programinfo.h"
#include "logexport.h"
#include "paths.h"
#include "records/records.h"
#include "syslogger.h"
#include "users/user_utils.h"

namespace {

volatile sig_atomic_t stopping = 0;

int listen() {
    std::string path = brs::paths::real(brs::paths::kLogSocket);
    int fd = brs::bindLogSocket(path);
    if (fd < 0) {
        std::perror(path.c_str());
        return 1;
    }
    struct sigaction sa {};
    sa.sa_handler = [](int) { stopping = 1; };
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    char buffer[8192];
    while (!stopping) {
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) continue;
        brs::LogDatagram d = brs::parseLogDatagram(std::string_view(buffer, static_cast<size_t>(n)));
        // Most messages name their program already ("BRSDaemon: ...").
        if (d.ident.empty() || d.text.starts_with(d.ident + ":"))
            std::printf("  log: %s\n", d.text.c_str());
        else
            std::printf("  log: %s: %s\n", d.ident.c_str(), d.text.c_str());
        std::fflush(stdout);
    }
    close(fd);
    unlink(path.c_str());
    return 0;
}

template <typename Record, typename Print>
void printRecords(std::string_view systemPath, Print print) {
    FILE* f = std::fopen(brs::paths::real(systemPath).c_str(), "rb");
    if (f == nullptr) return;
    brs::RecordBytes<Record> bytes;
    while (std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size())
        std::fputs(print(*brs::decodeRecord<Record>(bytes)).c_str(), stdout);
    std::fclose(f);
}

int records() {
    brs::daemon::buildLocaleDictionary();
    const brs::UserLocaleDefaults& locale = brs::daemon::localeDictionary();
    brs::daemon::LogLineComposer composer(
        brs::daemon::LogDateFormats::from(locale.shortDateFormat, locale.timeFormat), nullptr);
    brs::users::AccountTable accounts;
    brs::users::getFullListOfSystemUsers(nullptr, &accounts);
    std::printf("Firewall log (%s):\n", std::string(brs::paths::kFirewallLog).c_str());
    printRecords<brs::packet_log_record>(brs::paths::kFirewallLog, [&](const auto& r) {
        return "  " + composer.firewallLine(r);
    });
    std::printf("Application log (%s):\n", std::string(brs::paths::kAppLog).c_str());
    printRecords<brs::app_log_record>(brs::paths::kAppLog, [&](const auto& r) {
        return "  " + composer.appLine(r, accounts);
    });
    return 0;
}

// The places a script of the demo or of the tests needs, by their names in
// paths.h. Places inside a home folder stay relative to the home.
struct NamedPlace {
    const char* name;
    std::string_view path;
    bool inHome;
};
constexpr NamedPlace kNamedPlaces[] = {
    {"kSupportDir", brs::paths::kSupportDir, false},
    {"kPrefPane", brs::paths::kPrefPane, false},
    {"kPrefsDir", brs::paths::kPrefsDir, false},
    {"kDaemonSettings", brs::paths::kDaemonSettings, false},
    {"kLocationsDir", brs::paths::kLocationsDir, false},
    {"kNetworkPreferences", brs::paths::kNetworkPreferences, false},
    {"kLogDir", brs::paths::kLogDir, false},
    {"kLogArchiveDir", brs::paths::kLogArchiveDir, false},
    {"kFirewallLog", brs::paths::kFirewallLog, false},
    {"kAppLog", brs::paths::kAppLog, false},
    {"kDriverDbDir", brs::paths::kDriverDbDir, false},
    {"kFileHelperTempDir", brs::paths::kFileHelperTempDir, false},
    {"kRunDir", brs::paths::kRunDir, false},
    {"kControlDevice", brs::paths::kControlDevice, false},
    {"kKeyDevice", brs::paths::kKeyDevice, false},
    {"kDaemonRunDir", brs::paths::kDaemonRunDir, false},
    {"kLogSocket", brs::paths::kLogSocket, false},
    {"kSystemBusSocket", brs::paths::kSystemBusSocket, false},
    {"kSystemdUnitDir", brs::paths::kSystemdUnitDir, false},
    {"kUserPreferencesDir", brs::paths::kUserPreferencesDir, true},
    {"kUserCacheDir", brs::paths::kUserCacheDir, true},
    {"kUserAutostartDir", brs::paths::kUserAutostartDir, true},
};

int printPaths() {
    for (const NamedPlace& place : kNamedPlaces) {
        std::string value = place.inHome ? std::string(place.path) : brs::paths::real(place.path);
        std::string quoted;
        for (char c : value) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        std::printf("%s='%s'\n", place.name, quoted.c_str());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    constexpr const char* kUsage = "usage: brslog [--root R] listen|records|paths\n";
    if (brs::answeredInfoRequest(argc, argv, "brslog", kUsage)) return 0;
    if (!brs::paths::takeRootArgument(argc, argv) || argc != 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::string command = argv[1];
    if (command == "listen") return listen();
    if (command == "records") return records();
    if (command == "paths") return printPaths();
    std::fprintf(stderr, "brslog: unknown command %s\n", argv[1]);
    return 2;
}
