// The notice window: a rule with the alert option passed or refused a
// connection ("Connection Allowed" / "Connection Denied"). OK closes it;
// nothing is sent.
#pragma once

#include <QDialog>
#include <memory>

#include "records/records.h"

namespace Ui {
class BRSNoticeWindow;
}

namespace brs::alerter {

class Controller;

class BRSNoticeWindow : public QDialog {
    Q_OBJECT
public:
    explicit BRSNoticeWindow(Controller& controller);
    ~BRSNoticeWindow() override;

    void fill(const brisel_message_entry& entry);
    void runNoticeAlert(const brisel_message_entry& entry);

public slots:
    void alertOKAction();

protected:
    void reject() override { alertOKAction(); }

private:
    Controller& controller_;
    std::unique_ptr<Ui::BRSNoticeWindow> ui_;
};

}  // namespace brs::alerter
