#include "brsprefspanel.h"
#include "brsrulespanel.h"

// One line per panel: {"<tab object name>", [](auto& controller, auto* tab)
// { return new BRSSomePanel(controller, tab); }}. A tab without a maker
// stays empty.
const std::vector<BRSPrefsPanelSlot>& brsPrefsPanels() {
    static const std::vector<BRSPrefsPanelSlot> panels = {
        {"advancedRulesTab",  // rules and the rule editor
         [](auto& controller, auto* tab) { return new BRSRulesPanel(controller, tab); }},
        {"advancedDefaultsTab", nullptr},      // default policies and switches
        {"advancedApplicationsTab", nullptr},  // application rules
        {"advancedAlertsUsersTab", nullptr},   // alerts and users
        {"advancedLogsTab", nullptr},          // the logs
    };
    return panels;
}
