// Export of the binary event logs into dated, gzip-compressed text
// archives: one line per record, UTF-16 big-endian text after one
// byte-order mark, under "/Library/Logs/Brisel X Logs" (under the root).
#pragma once

#include <ctime>
#include <functional>
#include <string>

#include "records/records.h"
#include "users/user_utils.h"

namespace brs::daemon {

// Looks a text up by its English text in the pane's "Localizable" table.
using LogLocalizer = std::function<std::string(const char* english)>;

// strftime patterns for the dates of archive lines, built from the locale
// dictionary's short date and time formats.
struct LogDateFormats {
    std::string firewall;     // "<date> <time>"
    std::string application;  // "<date> <time> "
    static LogDateFormats from(const std::string& shortDateFormat, const std::string& timeFormat);
};

// Turns log records into archive lines (each ending in a line feed).
class LogLineComposer {
public:
    LogLineComposer(LogDateFormats formats, LogLocalizer localize);

    std::string firewallLine(const packet_log_record& r) const;
    std::string appLine(const app_log_record& r, const users::AccountTable& accounts) const;

private:
    std::string date(const std::string& format, int32_t seconds) const;
    std::string text(const char* english) const;

    LogDateFormats formats_;
    LogLocalizer localize_;
};

// The name users see for an executable or bundle path: its last component,
// without the ".app" extension a bundle hides.
std::string displayNameOfPath(const std::string& path);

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
