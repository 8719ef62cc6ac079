/*
 * Reads the daemon's settings file as a property list into AlerterSettings, keeping only the
 * fields the alert application uses and reading missing numbers as 0.
 */
#include "alertersettings.h"

#include "plistfile.h"
#include "settingskeys.h"

namespace brs::alerter {

std::optional<AlerterSettings> readAlerterSettings(const std::string& realPath,
                                                   const std::string& userName) {
    plistfile::NodePtr root = plistfile::readNode(realPath);
    // A file that reads but whose root is not a dictionary is treated like a missing file.
    if (!root || plist_get_node_type(root.get()) != PLIST_DICT) return std::nullopt;
    AlerterSettings settings;
    if (plistfile::itemOfType(root.get(), settings::kAlertUsers, PLIST_ARRAY)) {
        settings.alertUsers = plistfile::stringArrayValue(root.get(), settings::kAlertUsers);
    }
    if (plist_t keep = plistfile::itemOfType(root.get(), settings::kKeepFrontDict, PLIST_DICT)) {
        // The keep-in-front choice is looked up under the user's own name in its dictionary.
        settings.keepFront = plistfile::booleanValue(keep, userName.c_str());
    }
    auto integer = [&](const char* key) {
        return static_cast<int>(plistfile::integerValue(root.get(), key).value_or(0));
    };
    settings.autoRespond.on = integer(settings::kAutoRespondStatus) != 0;
    // The time goes through boundedAutoRespondSeconds, so any stored value lands in the allowed
    // range before it is narrowed to int.
    settings.autoRespond.time = settings::boundedAutoRespondSeconds(
        plistfile::integerValue(root.get(), settings::kAutoRespondTime).value_or(0));
    // The action is kept raw; askAnswerForAutoRespond and appAnswerForAutoRespond decide what an
    // unknown value means.
    settings.autoRespond.action = integer(settings::kAutoRespondAction);
    return settings;
}

}  // namespace brs::alerter
