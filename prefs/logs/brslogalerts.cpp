/*
 * Shows the log panel's alerts and returns the alert runner's result: two go through BRSRunOKAlert
 * with fixed texts marked for localization, two build an HVAlertPanel directly with a formatted
 * message and a single OK button.
 */
#include "brslogalerts.h"

#include <cstring>

#include "brsprefsalerts.h"
#include "hvalertpanel.h"
#include "localizablemark.h"

int throwCurruptLogAlert(const QPixmap& image, QWidget* parent) {
    return BRSRunOKAlert(
        image, parent, BRS_LOCALIZABLE("Log files are corrupt."),
        BRS_LOCALIZABLE("The log files have been corrupted.  Brisel X will need to flush them "
                        "and start new ones."));
}

int throwAppPathAlert(const QPixmap& image, QWidget* parent) {
    return BRSRunOKAlert(
        image, parent, BRS_LOCALIZABLE("Cannot add application."),
        BRS_LOCALIZABLE("The executed path was not the application's full path.  Please manually "
                        "add the application."));
}

int throwWritePermissionAlert(QWidget* parent, const QString& folder) {
    // No title and no image; the folder is put into the localized message at %1.
    return hvRunAlertPanel({QString(),
                            BRSLocalized("You do not have write permissions for %1.").arg(folder),
                            BRSLocalized("OK"),
                            {},
                            QPixmap(),
                            true},
                           parent);
}

// error is an errno value; std::strerror gives the system's text for it, decoded from the local
// encoding and placed after the path.
int throwExportErrorAlert(const QPixmap& image, QWidget* parent, const QString& path, int error) {
    return hvRunAlertPanel({BRSLocalized("The log could not be exported."),
                            BRSLocalized("The file %1 could not be written: %2")
                                .arg(path, QString::fromLocal8Bit(std::strerror(error))),
                            BRSLocalized("OK"),
                            {},
                            image,
                            true},
                           parent);
}
