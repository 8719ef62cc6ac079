/*
 * Builds every message box of the pane on hvRunAlertPanel and translates each text with
 * BRSLocalized, which looks it up in the Localizable table that BRSLoadLocalizableTable installs;
 * until then texts stay English. Each alert passes a title, a message, a default button, an
 * optional second button, an image and a beep flag, and returns hvRunAlertPanel's answer
 * unchanged. BRSRunOKAlert covers the one-button alerts, cancelOrContinue the two warnings, and
 * only the first-run question turns the beep off.
 */
#include "brsprefsalerts.h"

#include "hvalertpanel.h"
#include "localizable.h"
#include "localizablemark.h"
#include "paths.h"

QString BRSLocalized(const char* english) { return brs::localizedText(english); }

void BRSLoadLocalizableTable() { brs::installLocalizableTable(brs::paths::kPrefPane); }

// The title and message stay English keys until this point; the second button is left empty, so
// only OK shows.
int BRSRunOKAlert(const QPixmap& image, QWidget* parent, const char* title, const char* message) {
    return hvRunAlertPanel(
        {BRSLocalized(title), BRSLocalized(message), BRSLocalized("OK"), {}, image, true}, parent);
}

int throwDaemonNotRunningAlert(const QPixmap& image, QWidget* parent) {
    // The texts reach BRSRunOKAlert as English strings and are translated there at run time.
    return BRSRunOKAlert(
        image, parent, BRS_LOCALIZABLE("BRSDaemon is not running."),
        BRS_LOCALIZABLE("Please start the BRSDaemon and reopen System Preferences."));
}

int throwAlerterNotLaunch(const QPixmap& image, QWidget* parent) {
    return BRSRunOKAlert(
        image, parent, BRS_LOCALIZABLE("BRSAlerter could not be launched."),
        BRS_LOCALIZABLE("BRSAlerter has failed to launch.  You will not be able to receive "
                        "alerters.  Please refresh your Brisel X installation."));
}

int throwClassicDisabledAlert(const QPixmap& image, QWidget* parent) {
    return BRSRunOKAlert(
        image, parent, BRS_LOCALIZABLE("Classic status."),
        BRS_LOCALIZABLE("Classic has been disallowed from using the network.  Eventhough Brisel X "
                        "2 will be inactive, Classic will remain unable to use the network until "
                        "you re-enable it in the application defaults and restart Classic."));
}

int throwSetupAssistantAlert(const QPixmap& image, QWidget* parent) {
    // "Yes" is the default button, so doFirstRun acts on a return of 1.
    return hvRunAlertPanel({BRSLocalized("First run."),
                            BRSLocalized("This is the first time you have used Brisel X 2.  "
                                         "Would you like to start with the setup assistant?"),
                            BRSLocalized("Yes"), BRSLocalized("No"), image, false},
                           parent);
}

int throwNotAllowedAlert(const QPixmap& image, QWidget* parent) {
    return BRSRunOKAlert(image, parent, BRS_LOCALIZABLE("Not allowed."),
                         BRS_LOCALIZABLE("You are not allowed to change this setting."));
}

// The name and reason come from the daemon and are inserted after translation, so they appear
// exactly as received.
int throwDaemonExceptionAlert(const QPixmap& image, QWidget* parent, const QString& name,
                              const QString& reason) {
    QString message =
        BRSLocalized("An %1 exception has occurred.\nDaemon is probably unavailable.\nReason: %2")
            .arg(name, reason);
    return hvRunAlertPanel({BRSLocalized("Error"), message, BRSLocalized("OK"), {}, image, true},
                           parent);
}

namespace {

// "Cancel" is the default button, so a return of 1 means the risky change should not go ahead.
int cancelOrContinue(const QPixmap& image, QWidget* parent, const char* message) {
    return hvRunAlertPanel({BRSLocalized("WARNING!"), BRSLocalized(message), BRSLocalized("Cancel"),
                            BRSLocalized("Continue"), image, true},
                           parent);
}

}  // namespace

int throwLoopbackAlert(const QPixmap& image, QWidget* parent) {
    return cancelOrContinue(
        image, parent,
        BRS_LOCALIZABLE(
            "Do not disable loopback traffic unless you have made proper provisions to do so.  "
            "Stopping all loopback traffic will render the system unresponsive.  Only disable this "
            "option if you are absolutely sure of its affects."));
}

int throwSystemProcessesAlert(const QPixmap& image, QWidget* parent) {
    return cancelOrContinue(image, parent,
                            BRS_LOCALIZABLE("Do not disable access for system processes unless you "
                                            "have made proper provisions to do "
                                            "so.  Blocking access for these could render the "
                                            "system unresponsive.  Only disable this "
                                            "option if you are absolutely sure of its affects."));
}

int throwClassicAlert(const QPixmap& image, QWidget* parent) {
    // OK is the default and returns 1; 0 stands for the Go To Classic Pane button, and acting on
    // it is left to the caller.
    return hvRunAlertPanel(
        {BRSLocalized("Must restart Classic."),
         BRSLocalized("You must restart Classic for the changes to take effect."),
         BRSLocalized("OK"), BRSLocalized("Go To Classic Pane"), image, true},
        parent);
}
