/*
 * Shows a rule whose expiry time has passed, filled from the event record, as a modal alert run by
 * the Controller. OK and closing the dialog both call done with the notice-OK code directly,
 * without going through the controller.
 */
#include "ruleexpiredwindow.h"

#include <QScreen>

#include "alertrules.h"
#include "controller.h"
#include "localizablemark.h"
#include "localized.h"
#include "records/codes.h"
#include "syslogger.h"
#include "ui_ruleexpiredwindow.h"

namespace brs::alerter {

BRSRuleExpiredWindow::BRSRuleExpiredWindow(Controller& controller)
    : controller_(controller), ui_(std::make_unique<Ui::BRSRuleExpiredWindow>()) {
    ui_->setupUi(this);
    connect(ui_->ruleExpireOKButton, &QPushButton::clicked, this,
            &BRSRuleExpiredWindow::ruleExpireOKAction);
}

BRSRuleExpiredWindow::~BRSRuleExpiredWindow() = default;

void BRSRuleExpiredWindow::ruleExpireOKAction() {
    done(code::kNoticeOK);
}

void BRSRuleExpiredWindow::fill(const brisel_message_entry& entry) {
    // Ask wins over Allowed: an entry with both flags shows "Ask", and one with neither shows
    // "Deny". The marked English text is translated by localized below.
    const char* action = (entry.flags & EVT_ASK)       ? BRS_LOCALIZABLE("Ask")
                         : (entry.flags & EVT_ALLOWED) ? BRS_LOCALIZABLE("Allow")
                                                       : BRS_LOCALIZABLE("Deny");
    ui_->ruleExpireAction->setText(localized(action));
    const std::string any = localized("any").toStdString();
    ui_->ruleExpireSourceIP->setText(
        QString::fromStdString(maskedAddressText(entry.src_addr, entry.src_mask, any)));
    ui_->ruleExpireDestIP->setText(
        QString::fromStdString(maskedAddressText(entry.dst_addr, entry.dst_mask, any)));
    const std::string all = localized("all").toStdString();
    ui_->ruleExpireSourcePort->setText(QString::fromStdString(portPairText(entry.src_port, all)));
    ui_->ruleExpireDestPort->setText(QString::fromStdString(portPairText(entry.dst_port, all)));
    // Unlike the texts for addresses and ports, the protocol fallback "?" is not localized.
    ui_->ruleExpireProtocol->setText(QString::fromStdString(protocolWord(entry.flags, "?")));
    ui_->ruleExpireDevice->setText(QString::fromStdString(controller_.deviceDescription(entry)));
}

void BRSRuleExpiredWindow::runRuleExpiredAlert(const brisel_message_entry& entry) {
    fill(entry);
    // The size is fitted to the filled texts first, so rect() is the final size when the window is
    // centred on the screen's available area; with no screen the window stays where it is.
    adjustSize();
    if (QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
    logMessage("Rule expired shown: %s\n", qPrintable(ui_->ruleExpireSourceIP->text()));
    controller_.runModalAlert(*this);
}

}  // namespace brs::alerter
