/*
 * Fills and runs the modal ask dialog, which asks whether a connection should be allowed. Allow
 * and deny end the dialog at once, and ignore goes through the controller. The until-date choice
 * uses the expiry sheet's calendar. Any answer that makes a rule is encoded and handed to the
 * controller for delivery to the daemon.
 */
#include "askwindow.h"

#include <QApplication>
#include <ctime>

#include "alertrules.h"
#include "controller.h"
#include "expiresheet.h"
#include "hostlookup.h"
#include "alertpanels.h"
#include "hvcalendarview.h"
#include "localized.h"
#include "records/codes.h"
#include "syslogger.h"
#include "ui_askwindow.h"

namespace brs::alerter {

// For ICMP the source pair holds the type, and the destination label and text stay empty. So {8,
// 0} shows "Type:" with "8"; for TCP or UDP both ports are shown.
PortLines portLinesFor(const brisel_message_entry& entry) {
    const std::string all = localized("all").toStdString();
    PortLines lines;
    lines.sourceText = QString::fromStdString(portPairText(entry.src_port, all));
    if (entry.flags & EVT_ICMP) {
        lines.sourceLabel = localized("Type:");
        return lines;
    }
    lines.sourceLabel = localized("Source Port:");
    lines.destLabel = localized("Dest. Port:");
    lines.destText = QString::fromStdString(portPairText(entry.dst_port, all));
    return lines;
}

BRSAskWindow::BRSAskWindow(Controller& controller)
    : controller_(controller), ui_(std::make_unique<Ui::BRSAskWindow>()) {
    ui_->setupUi(this);
    sheet_ = new BRSExpireSheet(*this);
    connect(ui_->askAllowButton, &QPushButton::clicked, this, &BRSAskWindow::askAllowAction);
    connect(ui_->askDenyButton, &QPushButton::clicked, this, &BRSAskWindow::askDenyAction);
    connect(ui_->askExpireButton, &QPushButton::clicked, this, &BRSAskWindow::askExpireAction);
    connect(ui_->ignoreButton, &QPushButton::clicked, this, &BRSAskWindow::ignore);
}

BRSAskWindow::~BRSAskWindow() = default;

void BRSAskWindow::awakeCalendar() {
    sheet_->calendar().setController(&controller_);
    sheet_->calendar().awakeFromNib();
}

void BRSAskWindow::askAllowAction() {
    done(code::kAskAllow);
}

void BRSAskWindow::askDenyAction() {
    done(code::kAskDeny);
}

void BRSAskWindow::askExpireAction() {
    // The calendar is set to today each time before the sheet opens.
    const QDate today = QDate::currentDate();
    sheet_->calendar().setupForCurrentDate(today, today.day());
    sheet_->open();
}

void BRSAskWindow::ignore() {
    controller_.stopWithFlushCheck(*this, code::kAskIgnore);
}

// Hiding the sheet first means no expiry sheet stays open after the dialog ends, whatever button
// ended it.
void BRSAskWindow::done(int code) {
    sheet_->hide();
    QDialog::done(code);
}

void BRSAskWindow::fill(const brisel_message_entry& entry) {
    controller_.hostLookup().findHostname(ui_->askHostname, entry.src_addr,
                                          localized("Looking") + QChar(0x2026), localized("N/A"));
    ui_->askHostname->setAlignment(Qt::AlignCenter);
    ui_->askSourceIP->setText(QString::fromStdString(addressText(entry.src_addr)));
    const PortLines ports = portLinesFor(entry);
    ui_->askSourcePortField->setText(ports.sourceLabel);
    ui_->askSourcePort->setText(ports.sourceText);
    ui_->askDestPortField->setText(ports.destLabel);
    ui_->askDestPort->setText(ports.destText);
    ui_->askDestIP->setText(QString::fromStdString(addressText(entry.dst_addr)));
    ui_->askProtocol->setText(QString::fromStdString(protocolWord(entry.flags, "?")));
    ui_->askDevice->setText(QString::fromStdString(controller_.deviceDescription(entry)));
}

void BRSAskWindow::runAskAlert(const brisel_message_entry& entry) {
    fill(entry);
    int answer = controller_.runModalAlert(*this);
    if (answer == code::kAborted) answer = askAnswerForAutoRespond(controller_.respondAction());
    // lastAnswer_ is recorded before the quit check, so it also holds negative codes.
    lastAnswer_ = answer;
    // kAborted has already been mapped by this point, so any negative code left ends the alert
    // without a rule.
    if (answer < 0) return;  // the program is quitting
    // An answer while the daemon is out of reach (the session away, the
    // daemon restarting) is kept by the controller and sent later.
    act(answer, entry);
}

void BRSAskWindow::act(int answer, const brisel_message_entry& entry) {
    switch (answer) {
        case code::kAskAllow: send(entry, true, 0); break;
        case code::kAskDeny: send(entry, false, 0); break;
        case code::kAskUntilDate: {
            // The chosen expiry is compared with the current time in seconds; one not in the
            // future makes no rule.
            const long expires = sheet_->calendar().getTimeoutValue();
            sheet_->hide();
            if (expires > static_cast<long>(std::time(nullptr))) {
                // Index 0 of the state menu means allow; any other index makes a deny rule that
                // lasts until the date.
                send(entry, ui_->askState->currentIndex() == 0, static_cast<uint32_t>(expires));
            } else {
                QApplication::beep();
                // An expired date gets a beep and the "Rule expired" panel instead of a rule.
                throwRuleExpiredAlert(this);
            }
            break;
        }
        default: break;  // ignore
    }
}

void BRSAskWindow::send(const brisel_message_entry& entry, bool allow, uint32_t expires) {
    const rule_entry rule =
        ruleFromAskAnswer(entry, allow, expires, localized("Added from ask alert").toStdString());
    const auto bytes = encodeRecord(rule);
    const QByteArray data(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    // The log line shows only the low end of each port pair.
    logMessage("Ask alert answered %s for %s:%u to port %u\n", allow ? "Allow" : "Deny",
               addressText(entry.src_addr).c_str(), entry.src_port.low, entry.dst_port.low);
    controller_.deliverRule("processRule_add_refreshPrefs", data, "Error processing rule\n");
}

}  // namespace brs::alerter
