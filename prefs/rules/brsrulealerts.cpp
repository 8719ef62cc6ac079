/*
 * Two OK-only alerts of the rule sheet: a duplicate rule and an expiry already past. Each returns
 * BRSRunOKAlert's result, with its texts marked for localization.
 */
#include "brsrulealerts.h"

#include "brsprefsalerts.h"
#include "hvalertpanel.h"
#include "localizablemark.h"

int throwDuplicateRuleAlert(const QPixmap& image, QWidget* parent) {
    return BRSRunOKAlert(
        image, parent, BRS_LOCALIZABLE("Rule already exists."),
        BRS_LOCALIZABLE("A rule matching this one already exists.  The new rule will be ignored."));
}

int throwExpirePastAlert(const QPixmap& image, QWidget* parent) {
    return BRSRunOKAlert(
        image, parent, BRS_LOCALIZABLE("Expiration date has passed."),
        BRS_LOCALIZABLE("The expire date you have chosen has already passed.  Please choose a "
                        "later date."));
}
