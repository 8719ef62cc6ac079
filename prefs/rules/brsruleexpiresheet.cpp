/*
 * Window-modal sheet for picking a rule's expiry on the calendar view. start prepares the calendar
 * and opens the sheet. Set emits the chosen time in seconds and accepts, unless that time is past.
 * Never, and any rejection, emits 0 and rejects. BRSRuleSheet connects expiryChosen to setExpiry.
 */
#include "brsruleexpiresheet.h"

#include <ctime>

#include "brsrulealerts.h"
#include "hvcalendarview.h"
#include "ui_brsruleexpiresheet.h"

BRSRuleExpireSheet::BRSRuleExpireSheet(QWidget* parent, QPixmap cautionImage)
    : QDialog(parent),
      ui_(std::make_unique<Ui::BRSRuleExpireSheet>()),
      cautionImage_(std::move(cautionImage)) {
    ui_->setupUi(this);
    setWindowModality(Qt::WindowModal);
    connect(ui_->advancedExpireSetButton, &QPushButton::clicked, this,
            &BRSRuleExpireSheet::advancedExpireSetAction);
    connect(ui_->advancedExpireCloseButton, &QPushButton::clicked, this,
            &BRSRuleExpireSheet::advancedExpireCloseAction);
}

BRSRuleExpireSheet::~BRSRuleExpireSheet() = default;

brs::HVCalendarView& BRSRuleExpireSheet::calendar() { return *ui_->advancedExpireCalendarView; }

void BRSRuleExpireSheet::start() {
    // awakeFromNib runs only on the first start; later starts only reset the date.
    if (!awake_) {
        calendar().awakeFromNib();
        awake_ = true;
    }
    const QDate today = QDate::currentDate();
    calendar().setupForCurrentDate(today, today.day());
    open();
}

void BRSRuleExpireSheet::advancedExpireSetAction() {
    const long chosen = calendar().getTimeoutValue();
    // A moment equal to the current second is accepted. After the alert the sheet stays open for
    // another choice.
    if (chosen < static_cast<long>(std::time(nullptr))) {
        throwExpirePastAlert(cautionImage_, this);
        return;
    }
    emit expiryChosen(static_cast<uint32_t>(chosen));
    QDialog::accept();
}

void BRSRuleExpireSheet::advancedExpireCloseAction() {
    emit expiryChosen(0);
    // Calls QDialog::reject directly because reject is overridden to call this method; calling
    // reject() would recurse.
    QDialog::reject();
}
