// The expiry sheet of the ask window: a date and time picker and two
// buttons. Set ends the ask window's session with "rule until a date";
// Cancel closes the sheet and the ask window goes on waiting.
#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class BRSExpireSheet;
}

namespace brs {
class HVCalendarView;
}

namespace brs::alerter {

class BRSExpireSheet : public QDialog {
    Q_OBJECT
public:
    explicit BRSExpireSheet(QDialog& askWindow);
    ~BRSExpireSheet() override;

    HVCalendarView& calendar();

public slots:
    void expireSetAction();
    void closeExpireAction();

protected:
    void reject() override { closeExpireAction(); }

private:
    std::unique_ptr<Ui::BRSExpireSheet> ui_;
    QDialog& askWindow_;
};

}  // namespace brs::alerter
