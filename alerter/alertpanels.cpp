/*
 * Shows the two fixed-text panels raised when an answer cannot become a rule, each with a
 * localized title, message and one OK button, over the given parent window.
 */
#include "alertpanels.h"

#include "hvalertpanel.h"
#include "localized.h"

namespace brs::alerter {

void throwRuleExpiredAlert(QWidget* parent) {
    hvRunAlertPanel({localized("Rule expired"),
                     localized("The expiration date entered has already passed.  Therefore, the rule has expired"),
                     localized("OK"), {}, {}, false},
                    parent);
}

void throwAppPathAlert(QWidget* parent) {
    hvRunAlertPanel({localized("Cannot add rule."),
                     localized("The executed path was not the application's full path.  Please use the "
                               "Brisel X preferences pane to add the application rule."),
                     localized("OK"), {}, {}, false},
                    parent);
}

}  // namespace brs::alerter
