#include "brsalertsuserspanel.h"
#include "brsapplicationspanel.h"
#include "brsdefaultspanel.h"
#include "brslogpanel.h"
#include "brsprefspanel.h"
#include "brsrulespanel.h"

// One line per panel: {"<tab object name>", [](auto& controller, auto* tab)
// { return new BRSSomePanel(controller, tab); }}. A tab without a maker
// stays empty.
const std::vector<BRSPrefsPanelSlot>& brsPrefsPanels() {
    static const std::vector<BRSPrefsPanelSlot> panels = {
        {"advancedRulesTab",  // rules and the rule editor
         [](auto& controller, auto* tab) { return new BRSRulesPanel(controller, tab); }},
        {"advancedDefaultsTab",  // default policies and switches
         [](auto& controller, auto* tab) { return new BRSDefaultsPanel(controller, tab); }},
        {"advancedApplicationsTab",  // application rules
         [](auto& controller, auto* tab) { return new BRSApplicationsPanel(controller, tab); }},
        {"advancedAlertsUsersTab",  // alerts and users
         [](auto& controller, auto* tab) { return new BRSAlertsUsersPanel(controller, tab); }},
        {"advancedLogsTab",  // the logs
         [](auto& controller, auto* tab) { return new BRSLogPanel(controller, tab); }},
    };
    return panels;
}
