#include "brsappalerts.h"

#include "brsprefsalerts.h"
#include "hvalertpanel.h"

namespace {

int oneButton(const QPixmap& image, QWidget* parent, const char* title, const char* message) {
    return hvRunAlertPanel(
        {BRSLocalized(title), BRSLocalized(message), BRSLocalized("OK"), {}, image, true}, parent);
}

}  // namespace

int throwBadAppPathAlert(const QPixmap& image, QWidget* parent) {
    return oneButton(image, parent, "Cannot find application.",
                     "The application path is not valid.  Please re-select the application "
                     "using the Browse button.");
}
