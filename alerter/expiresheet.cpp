/*
 * Holds the ask window's expiry calendar as a window-modal child. Set ends the ask window's
 * session with the until-date code, while Cancel, Escape and the close box only hide the sheet.
 */
#include "expiresheet.h"

#include "alertrules.h"
#include "hvcalendarview.h"
#include "ui_expiresheet.h"

namespace brs::alerter {

BRSExpireSheet::BRSExpireSheet(QDialog& askWindow)
    : QDialog(&askWindow), ui_(std::make_unique<Ui::BRSExpireSheet>()), askWindow_(askWindow) {
    ui_->setupUi(this);
    setWindowModality(Qt::WindowModal);
    connect(ui_->expireSetButton, &QPushButton::clicked, this, &BRSExpireSheet::expireSetAction);
    connect(ui_->closeExpireButton, &QPushButton::clicked, this, &BRSExpireSheet::closeExpireAction);
}

BRSExpireSheet::~BRSExpireSheet() = default;

HVCalendarView& BRSExpireSheet::calendar() {
    return *ui_->expireCalendar;
}

void BRSExpireSheet::expireSetAction() {
    askWindow_.done(code::kAskUntilDate);
}

void BRSExpireSheet::closeExpireAction() {
    hide();
}

}  // namespace brs::alerter
