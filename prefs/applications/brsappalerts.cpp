/*
 * Shows the one-button alert for a sheet path that names no application, using the pane's
 * localized title and explanation.
 */
#include "brsappalerts.h"

#include "brsprefsalerts.h"
#include "localizablemark.h"

int throwBadAppPathAlert(const QPixmap& image, QWidget* parent) {
    return BRSRunOKAlert(
        image, parent, BRS_LOCALIZABLE("Cannot find application."),
        BRS_LOCALIZABLE("The application path is not valid.  Please re-select the application "
                        "using the Browse button."));
}
