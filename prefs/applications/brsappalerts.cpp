#include "brsappalerts.h"

#include "brsprefsalerts.h"

int throwBadAppPathAlert(const QPixmap& image, QWidget* parent) {
    return BRSRunOKAlert(image, parent, "Cannot find application.",
                     "The application path is not valid.  Please re-select the application "
                     "using the Browse button.");
}
