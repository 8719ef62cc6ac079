#include "brsprefspanel.h"

// One line per panel: {"<tab object name>", [](auto& controller, auto* tab)
// { return new BRSSomePanel(controller, tab); }}. A tab without a maker
// stays empty.
const std::vector<BRSPrefsPanelSlot>& brsPrefsPanels() {
    static const std::vector<BRSPrefsPanelSlot> panels = {
        {"advancedRulesTab", nullptr},
        {"advancedDefaultsTab", nullptr},
        {"advancedApplicationsTab", nullptr},
        {"advancedAlertsUsersTab", nullptr},
        {"advancedLogsTab", nullptr},
    };
    return panels;
}
