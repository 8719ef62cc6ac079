#include "brsrulealerts.h"

#include "brsprefsalerts.h"
#include "hvalertpanel.h"

int throwDuplicateRuleAlert(const QPixmap& image, QWidget* parent) {
    return hvRunAlertPanel({BRSLocalized("Rule already exists."),
                            BRSLocalized("A rule matching this one already exists.  The new rule "
                                         "will be ignored."),
                            BRSLocalized("OK"),
                            {},
                            image,
                            true},
                           parent);
}

int throwExpirePastAlert(const QPixmap& image, QWidget* parent) {
    return hvRunAlertPanel({BRSLocalized("Expiration date has passed."),
                            BRSLocalized("The expire date you have chosen has already passed.  "
                                         "Please choose a later date."),
                            BRSLocalized("OK"),
                            {},
                            image,
                            true},
                           parent);
}
