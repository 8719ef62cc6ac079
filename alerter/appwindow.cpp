/*
 * Fills and runs the modal application-alert dialog for one event. OK goes through the
 * controller's flush check, while the action button ends the dialog as a reversal. A reversal,
 * typed or chosen by auto-respond, encodes an application rule from the event and hands it to the
 * controller for delivery to the daemon.
 */
#include "appwindow.h"

#include <QPixmap>

#include "alertpanels.h"
#include "alertrules.h"
#include "appicons.h"
#include "apppaths.h"
#include "controller.h"
#include "hostlookup.h"
#include "localized.h"
#include "records/codes.h"
#include "syslogger.h"
#include "ui_appwindow.h"
#include "users/user_utils.h"

namespace brs::alerter {

namespace {

// The name of the event's user in the account database; empty when unknown.
std::string userNameOf(uint32_t uid) {
    users::AccountTable table;
    // The whole account list is read again for each alert shown.
    users::getFullListOfSystemUsers(nullptr, &table);
    auto found = table.nameOfUid.find(static_cast<uid_t>(uid));
    return found == table.nameOfUid.end() ? std::string() : found->second;
}

}  // namespace

BRSAppWindow::BRSAppWindow(Controller& controller)
    : controller_(controller), ui_(std::make_unique<Ui::BRSAppWindow>()) {
    ui_->setupUi(this);
    connect(ui_->appActionButton, &QPushButton::clicked, this, &BRSAppWindow::appActionResponse);
    connect(ui_->appOKButton, &QPushButton::clicked, this, &BRSAppWindow::alertOKAction);
}

BRSAppWindow::~BRSAppWindow() = default;

void BRSAppWindow::appActionResponse() {
    // Reversal ends the dialog directly; OK and Escape go through the controller instead.
    done(code::kAppReverse);
}

void BRSAppWindow::alertOKAction() {
    controller_.stopWithFlushCheck(*this, code::kAppDismiss);
}

void BRSAppWindow::fill(const brisel_message_entry& entry) {
    // The host shown is the event's destination address, looked up by the controller while the
    // window is up.
    controller_.hostLookup().findHostname(ui_->appHostField, entry.dst_addr, localized("Looking..."),
                                          localized("N/A"));
    const bool allowed = (entry.flags & EVT_ALLOWED) != 0;
    setWindowTitle(allowed ? localized("Allowed Application") : localized("Denied Application"));
    setAccessibleName(windowTitle());
    ui_->appIcon->setPixmap(QPixmap::fromImage(allowed ? controller_.allowImage() : controller_.denyImage()));
    // The button always offers the opposite of what happened, which is why its answer is a
    // reversal.
    ui_->appActionButton->setText(allowed ? localized("Deny Application") : localized("Allow Application"));
    ui_->appActionButton->setAccessibleName(ui_->appActionButton->text());
    // The name, path field and icon use the path as shown, while reverse() uses the reported path.
    const std::string shown = shownApplicationPath(entry.app_path.str());
    ui_->appNameField->setText(QString::fromStdString(applicationDisplayName(shown)));
    ui_->appPathField->setText(QString::fromStdString(shown));
    ui_->appAppIcon->setPixmap(QPixmap::fromImage(
        HVGetMoreSmoothedImageOfSize(applicationIconAtPath(QString::fromStdString(shown)), 16)));
    ui_->appUserField->setText(QString::fromStdString(userNameOf(entry.uid)));
    const bool outbound = (entry.flags & EVT_OUTBOUND) != 0;
    ui_->appIPNameField->setText(outbound ? localized("Accessed IP:") : localized("Accessed by IP:"));
    ui_->appHostNameField->setText(outbound ? localized("Accessed Host:") : localized("Accessed by Host:"));
    ui_->appIPField->setText(QString::fromStdString(addressText(entry.dst_addr)));
}

void BRSAppWindow::runAppAlert(const brisel_message_entry& entry) {
    fill(entry);
    logMessage("Application alert shown: %s %s\n", qPrintable(windowTitle()), entry.app_path.str().c_str());
    // runModalAlert returns kAborted when the auto-respond timer ended the dialog, so the answer
    // is then taken from the respond action.
    int answer = controller_.runModalAlert(*this);
    const bool allowed = (entry.flags & EVT_ALLOWED) != 0;
    if (answer == code::kAborted) answer = appAnswerForAutoRespond(controller_.respondAction(), allowed);
    bool pathError = false;
    if (answer == code::kAppReverse) reverse(entry, pathError);
    // The path panel is raised only after the alert dialog has returned.
    if (pathError) throwAppPathAlert(this);
}

void BRSAppWindow::reverse(const brisel_message_entry& entry, bool& pathError) {
    // The rule is made for the path the driver reported, not the bundle shown.
    if (!checkAppPathIsValid(entry.app_path.str())) {
        pathError = true;
        return;
    }
    // The rule is encoded to the record bytes the daemon's call expects, then copied into a
    // QByteArray.
    const auto bytes = encodeRecord(appRuleFromEvent(entry));
    const QByteArray data(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    logMessage("Application alert reversed for %s\n", entry.app_path.str().c_str());
    // Without the daemon the rule waits for it (the controller keeps it).
    controller_.deliverRule("processAppRule_add_refreshPrefs", data, "Error sending app rule\n");
}

}  // namespace brs::alerter
