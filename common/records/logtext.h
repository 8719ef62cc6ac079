// The text of binary log records as people read it: the log viewer's rows,
// exported logs and the daemon's archive lines are all built here. A line
// is a list of parts, each with its emphasis, so the viewer can draw the
// verdict in colour and the addresses in bold while the archives and the
// text export take the plain text.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "records/records.h"
#include "users/user_utils.h"

namespace brs {

// Looks a text up by its English text in the pane's "Localizable" table.
using LogLocalizer = std::function<std::string(const char* english)>;

// strftime patterns for the dates of log lines, built from the user's short
// date and time formats.
struct LogDateFormats {
    std::string firewall;     // "<date> <time>"
    std::string application;  // "<date> <time> "
    static LogDateFormats from(const std::string& shortDateFormat, const std::string& timeFormat);
};

// One run of a line's text.
struct LogTextPart {
    enum class Colour : uint8_t { none, allowed, denied };
    std::string text;
    bool bold = false;
    Colour colour = Colour::none;
};
using LogTextParts = std::vector<LogTextPart>;

// The parts' texts joined.
std::string plainText(const LogTextParts& parts);

// Turns log records into lines. The localized words are looked up once, at
// construction, so one composer serves any number of threads and records.
class LogLineComposer {
public:
    LogLineComposer(LogDateFormats formats, const LogLocalizer& localize);

    LogTextParts firewallParts(const packet_log_record& r) const;
    // A user id without an account is shown in decimal.
    LogTextParts appParts(const app_log_record& r, const users::AccountTable& accounts) const;

    // The plain lines, each ending in a line feed.
    std::string firewallLine(const packet_log_record& r) const;
    std::string appLine(const app_log_record& r, const users::AccountTable& accounts) const;

private:
    struct Words {
        std::string allowed, denied, stealth, to, icmpType, via, underUser, accessing, accessedBy;
    };
    std::string date(const std::string& format, int32_t seconds) const;
    void addVerdict(LogTextParts& parts, const std::string& word, LogTextPart::Colour colour) const;

    LogDateFormats formats_;
    Words words_;
};

// The name users see for an executable or bundle path: its last component,
// without the ".app" extension a bundle hides.
std::string displayNameOfPath(const std::string& path);

}  // namespace brs
