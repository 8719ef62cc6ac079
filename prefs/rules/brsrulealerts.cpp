#include "brsrulealerts.h"

#include "brsprefsalerts.h"
#include "hvalertpanel.h"

int throwDuplicateRuleAlert(const QPixmap& image, QWidget* parent) {
    return BRSRunOKAlert(image, parent, "Rule already exists.",
                         "A rule matching this one already exists.  The new rule will be ignored.");
}

int throwExpirePastAlert(const QPixmap& image, QWidget* parent) {
    return BRSRunOKAlert(image, parent, "Expiration date has passed.",
                         "The expire date you have chosen has already passed.  Please choose a "
                         "later date.");
}
