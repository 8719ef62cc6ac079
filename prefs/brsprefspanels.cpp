#include "brslogpanel.h"
#include "brsprefspanel.h"

// One line per panel: {"<tab object name>", [](auto& controller, auto* tab)
// { return new BRSSomePanel(controller, tab); }}. A tab without a maker
// stays empty.
const std::vector<BRSPrefsPanelSlot>& brsPrefsPanels() {
    static const std::vector<BRSPrefsPanelSlot> panels = {
        {"advancedRulesTab", nullptr},         // rules and the rule editor
        {"advancedDefaultsTab", nullptr},      // default policies and switches
        {"advancedApplicationsTab", nullptr},  // application rules
        {"advancedAlertsUsersTab", nullptr},   // alerts and users
        {"advancedLogsTab",  // the logs
         [](auto& controller, auto* tab) { return new BRSLogPanel(controller, tab); }},
    };
    return panels;
}
