// A root laid out as an installed system, for the maintenance tool's tests:
// the users' root of users_fixture.h (alice with a preferences folder, bob
// without), the system's folders, logs, login items and systemd units, and
// a way to run brsfilehelper on it.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"
#include "users_fixture.h"

namespace brs::filehelper::test {

namespace fs = std::filesystem;

inline const std::string kTemp(paths::kFileHelperTempDir);

class FileHelperRoot : public users::test::UsersRoot {
protected:
    // Runs the tool on the root; its exit status and output.
    brs::test::RunResult run(const std::vector<std::string>& options) {
        std::vector<std::string> args{"--root", root.path()};
        args.insert(args.end(), options.begin(), options.end());
        return brs::test::runProgram(BRSFILEHELPER_PATH, args);
    }

    bool exists(std::string_view systemPath) const {
        struct stat st {};
        return lstat(root.real(systemPath).c_str(), &st) == 0;
    }

    void writeOwned(const std::string& systemPath, const std::string& text, uid_t uid) {
        root.writeFile(systemPath, text);
        ASSERT_EQ(chown(root.real(systemPath).c_str(), uid, users::test::kUsersGid), 0);
    }

    // The pieces of an installed system that the removal moves aside.
    void stageInstalledSystem() {
        root.writeFile(paths::kDaemonWorker, "daemon");
        root.writeFile(std::string(paths::kPrefPane) + "/Contents/MacOS/BRSPrefs", "pane");
        root.writeFile(paths::kFirewallLog, "firewall log");
        root.writeFile(paths::kAppLog, "app log");
        // Flushed logs the daemon has not archived yet.
        root.writeFile(std::string(paths::kFirewallLog) + ".flush", "flushed firewall log");
        root.writeFile(std::string(paths::kAppLog) + ".flush", "flushed app log");
        root.writeFile(std::string(paths::kLogArchiveDir) + "/2026-12-01.txt.gz", "archive");
        root.writeFile(std::string(paths::kDriverDbDir) + "/tables.db", "tables");
        root.writeFile(paths::kDaemonSettings, "<plist><dict/></plist>");
    }

    void stageBootUnits() {
        for (const char* unit : {"BRSDriver.service", "BRSDaemon.service"}) {
            root.writeFile(std::string("/lib/systemd/system/") + unit,
                           "[Unit]\nDescription=test\n[Service]\nExecStart=/bin/true\n"
                           "[Install]\nWantedBy=multi-user.target\n");
        }
    }

    std::string wantsLink(const char* unit) const {
        return "/etc/systemd/system/multi-user.target.wants/" + std::string(unit);
    }
};

}  // namespace brs::filehelper::test
