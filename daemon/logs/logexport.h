// Export of the binary event logs into dated, gzip-compressed text
// archives: one line per record, UTF-16 big-endian text after one
// byte-order mark, under the archives folder (paths::kLogArchiveDir, under the root).
#pragma once

#include <ctime>
#include <functional>
#include <string>

#include "records/logtext.h"
#include "records/records.h"
#include "users/user_utils.h"

namespace brs::daemon {

// The lines are composed by the shared log text (also the log viewer's).
using brs::displayNameOfPath;
using brs::LogDateFormats;
using brs::LogLineComposer;
using brs::LogLocalizer;

// The system paths of the two archives for the local date of now.
struct LogArchivePaths {
    std::string firewall;
    std::string application;
    static LogArchivePaths forDate(std::time_t now);
};

// Where the records to export are read from: real paths of binary logs.
struct LogSources {
    std::string firewallLog;
    std::string appLog;
};

class LogExporter {
public:
    explicit LogExporter(LogLineComposer composer);

    // Writes today's archives from the two logs; an archive that would
    // hold no line is deleted. Reloads the account table first. Returns false, after logging "BRSDaemon: error exporting
    // logs\n", when a log or an archive cannot be opened; the archive
    // files created so far then stay empty. Also false, after "BRSDaemon:
    // Could not write log archive %s\n", when an archive could not be
    // written whole.
    bool exportLogs(const LogSources& sources, std::time_t now);

private:
    LogLineComposer composer_;
    users::AccountTable accounts_;
};

}  // namespace brs::daemon
