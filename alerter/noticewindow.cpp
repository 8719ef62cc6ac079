/*
 * Shows one firewall event that a rule allowed or denied, filled from a brisel_message_entry, as a
 * modal alert run by the Controller. OK and closing the dialog both end it, since reject calls
 * alertOKAction, which hands the window to the controller's stopWithFlushCheck with the notice-OK
 * code.
 */
#include "noticewindow.h"

#include <QPixmap>

#include "alertrules.h"
#include "askwindow.h"
#include "controller.h"
#include "hostlookup.h"
#include "localized.h"
#include "records/codes.h"
#include "syslogger.h"
#include "ui_noticewindow.h"

namespace brs::alerter {

BRSNoticeWindow::BRSNoticeWindow(Controller& controller)
    : controller_(controller), ui_(std::make_unique<Ui::BRSNoticeWindow>()) {
    ui_->setupUi(this);
    connect(ui_->alertOKButton, &QPushButton::clicked, this, &BRSNoticeWindow::alertOKAction);
}

BRSNoticeWindow::~BRSNoticeWindow() = default;

void BRSNoticeWindow::alertOKAction() {
    controller_.stopWithFlushCheck(*this, code::kNoticeOK);
}

void BRSNoticeWindow::fill(const brisel_message_entry& entry) {
    // The hostname label is passed with a placeholder, the localized "Looking" plus an ellipsis,
    // and with the fallback "N/A".
    controller_.hostLookup().findHostname(ui_->alertHostname, entry.src_addr,
                                          localized("Looking") + QChar(0x2026), localized("N/A"));
    ui_->alertHostname->setAlignment(Qt::AlignCenter);
    // The allowed flag alone chooses the title and the icon; without it the event reads as denied.
    const bool allowed = (entry.flags & EVT_ALLOWED) != 0;
    setWindowTitle(allowed ? localized("Connection Allowed") : localized("Connection Denied"));
    setAccessibleName(windowTitle());
    ui_->alertIcon->setPixmap(
        QPixmap::fromImage(allowed ? controller_.allowImage() : controller_.denyImage()));
    // portLinesFor supplies both the labels and the texts of the port rows, so the labels vary
    // with the event.
    const PortLines ports = portLinesFor(entry);
    ui_->alertSourcePortField->setText(ports.sourceLabel);
    ui_->alertSourcePort->setText(ports.sourceText);
    ui_->alertDestPortField->setText(ports.destLabel);
    ui_->alertDestPort->setText(ports.destText);
    ui_->alertSourceIP->setText(QString::fromStdString(addressText(entry.src_addr)));
    ui_->alertDestIP->setText(QString::fromStdString(addressText(entry.dst_addr)));
    ui_->alertProtocol->setText(
        QString::fromStdString(protocolWord(entry.flags, localized("Unknown").toStdString())));
    ui_->alertDevice->setText(QString::fromStdString(controller_.deviceDescription(entry)));
}

void BRSNoticeWindow::runNoticeAlert(const brisel_message_entry& entry) {
    fill(entry);
    logMessage("Notice shown: %s, %s to %s\n", qPrintable(windowTitle()),
               addressText(entry.src_addr).c_str(), addressText(entry.dst_addr).c_str());
    controller_.runModalAlert(*this);
}

}  // namespace brs::alerter
