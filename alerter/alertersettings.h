// What the alert application reads from the daemon's settings file (it
// never writes it): the alert users, the user's keep-in-front choice and
// the auto-respond settings.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace brs::alerter {

struct AutoRespondSettings {
    bool on = false;
    int time = 5;    // seconds an alert waits for an answer, 0 to 2147483
    int action = 0;  // 0 allow, 1 deny, else ignore
};

struct AlerterSettings {
    std::optional<std::vector<std::string>> alertUsers;  // when the file has the list
    std::optional<bool> keepFront;                       // the user's entry, when there is one
    AutoRespondSettings autoRespond;                     // missing keys read as 0
};

// nullopt when the file is missing or cannot be read as a dictionary.
std::optional<AlerterSettings> readAlerterSettings(const std::string& realPath,
                                                   const std::string& userName);

}  // namespace brs::alerter
