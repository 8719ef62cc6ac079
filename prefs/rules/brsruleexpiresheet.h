// The rule sheet's expiry sheet (advancedExpireSheet): a date and time
// picker, "Set" to take the picked moment (a moment already past is
// refused with "Expiration date has passed.") and "Never".
#pragma once

#include <QtGui/QPixmap>
#include <QtWidgets/QDialog>
#include <cstdint>
#include <memory>

namespace Ui {
class BRSRuleExpireSheet;
}
namespace brs {
class HVCalendarView;
}

class BRSRuleExpireSheet : public QDialog {
    Q_OBJECT
public:
    BRSRuleExpireSheet(QWidget* parent, QPixmap cautionImage);
    ~BRSRuleExpireSheet() override;

    brs::HVCalendarView& calendar();
    // Sets the picker to today at the current time of day and opens the
    // sheet (window-modal, without waiting).
    void start();

signals:
    void expiryChosen(uint32_t seconds);  // 0: never

public slots:
    void advancedExpireSetAction();
    void advancedExpireCloseAction();

protected:
    void reject() override { advancedExpireCloseAction(); }

private:
    std::unique_ptr<Ui::BRSRuleExpireSheet> ui_;
    QPixmap cautionImage_;
    bool awake_ = false;
};
