/*
 * Both functions reach the settings file through the messenger's SettingsFile, so these values
 * share the locked save and the fresh load of every other setting.
 */
#include "autorespond.h"

#include "machmessenger.h"
#include "plistfile.h"
#include "settings.h"
#include "settingskeys.h"

namespace brs::daemon {

void setAutoRespondStatus(MachMessenger& messenger, bool on, int32_t seconds, int32_t action) {
    messenger.settingsFile().save([&](plist_t dict) {
        // The switch is stored as the integer 1 or 0, not as a boolean.
        plistfile::setInteger(dict, settings::kAutoRespondStatus, on ? 1 : 0);
        plistfile::setInteger(dict, settings::kAutoRespondTime, settings::boundedAutoRespondSeconds(seconds));
        plistfile::setInteger(dict, settings::kAutoRespondAction, action);
    });
    messenger.notifyAlerterPrefs(QStringLiteral("updateAutoRespond"));
}

QList<int> returnReponseStatus(MachMessenger& messenger) {
    plistfile::NodePtr dict = messenger.settingsFile().load();
    QList<int> status;
    for (const char* key :
         {settings::kAutoRespondStatus, settings::kAutoRespondTime, settings::kAutoRespondAction}) {
        // Absent keys are skipped, so positions can shift: with only the time stored, the list
        // holds one value, the time.
        if (auto value = plistfile::integerValue(dict.get(), key)) status.append(static_cast<int>(*value));
    }
    return status;
}

}  // namespace brs::daemon
