// The application window: a program used the network and was allowed or
// denied. Besides OK it offers to reverse the decision, which sends an
// application rule for the program's reported path, this user and any
// address.
#pragma once

#include <QDialog>
#include <memory>

#include "records/records.h"

namespace Ui {
class BRSAppWindow;
}

namespace brs::alerter {

class Controller;

class BRSAppWindow : public QDialog {
    Q_OBJECT
public:
    explicit BRSAppWindow(Controller& controller);
    ~BRSAppWindow() override;

    void fill(const brisel_message_entry& entry);
    void runAppAlert(const brisel_message_entry& entry);

public slots:
    void appActionResponse();
    void alertOKAction();

protected:
    void reject() override { alertOKAction(); }

private:
    void reverse(const brisel_message_entry& entry, bool& pathError);

    Controller& controller_;
    std::unique_ptr<Ui::BRSAppWindow> ui_;
};

}  // namespace brs::alerter
