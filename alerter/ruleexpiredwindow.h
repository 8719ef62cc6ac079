// The rule-expired window: a rule with an expiry date has run out. OK
// closes it; nothing is sent.
#pragma once

#include <QDialog>
#include <memory>

#include "records/records.h"

namespace Ui {
class BRSRuleExpiredWindow;
}

namespace brs::alerter {

class Controller;

class BRSRuleExpiredWindow : public QDialog {
    Q_OBJECT
public:
    explicit BRSRuleExpiredWindow(Controller& controller);
    ~BRSRuleExpiredWindow() override;

    void fill(const brisel_message_entry& entry);
    void runRuleExpiredAlert(const brisel_message_entry& entry);

public slots:
    void ruleExpireOKAction();

protected:
    void reject() override { ruleExpireOKAction(); }

private:
    Controller& controller_;
    std::unique_ptr<Ui::BRSRuleExpiredWindow> ui_;
};

}  // namespace brs::alerter
