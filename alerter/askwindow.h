// The ask window: a connection met a rule or policy that asks. Allow and
// Deny make a rule for the connection; "Until..." opens the expiry sheet
// for a rule that ends at a date (its action from the pop-up); Ignore makes
// nothing. The answer goes to the daemon as a new rule.
#pragma once

#include <QDialog>
#include <memory>

#include "records/records.h"

namespace Ui {
class BRSAskWindow;
}

namespace brs::alerter {

class Controller;
class BRSExpireSheet;

class BRSAskWindow : public QDialog {
    Q_OBJECT
public:
    explicit BRSAskWindow(Controller& controller);
    ~BRSAskWindow() override;

    void awakeCalendar();
    BRSExpireSheet& expireSheet() { return *sheet_; }
    // Shows the event, waits for the answer and acts on it.
    void runAskAlert(const brisel_message_entry& entry);
    // The answer the session ended with, once mapped (auto-respond).
    int lastAnswer() const { return lastAnswer_; }
    void fill(const brisel_message_entry& entry);

public slots:
    void askAllowAction();
    void askDenyAction();
    void askExpireAction();
    void ignore();
    void done(int code) override;

protected:
    // Escape and the close box ignore the connection.
    void reject() override { ignore(); }

private:
    void act(int answer, const brisel_message_entry& entry);
    void send(const brisel_message_entry& entry, bool allow, uint32_t expires);

    Controller& controller_;
    std::unique_ptr<Ui::BRSAskWindow> ui_;
    BRSExpireSheet* sheet_;
    int lastAnswer_ = -1;
};

// The ports of an event as the windows show them: an ICMP event shows its
// type on the source line and leaves the destination line empty.
struct PortLines {
    QString sourceLabel, sourceText, destLabel, destText;
};
PortLines portLinesFor(const brisel_message_entry& entry);

}  // namespace brs::alerter
