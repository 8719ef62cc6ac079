// The flood window: a SYN flood, a ping flood or a port scan was detected.
// The source can be ignored for good or for a number of minutes; an
// ignored source's reports show no window.
#pragma once

#include <QDialog>
#include <memory>

#include "ignorelist.h"
#include "records/records.h"

namespace Ui {
class BRSFloodWindow;
}

namespace brs {
class HVPulseView;
}

namespace brs::alerter {

class Controller;

// The kind of a report: a scan, else a SYN flood when the TCP bit is set,
// else a ping flood.
FloodKind floodKindOf(const brisel_message_entry& entry, bool scan);

// The minutes typed for a timed ignore: a number, the longest ignore for
// a number too long to hold, 0 for anything else.
int64_t minutesOf(const QString& text);

class BRSFloodWindow : public QDialog {
    Q_OBJECT
public:
    explicit BRSFloodWindow(Controller& controller);
    ~BRSFloodWindow() override;

    void prepareIcon(const QImage& off, const QImage& on);
    HVPulseView& icon();
    void fill(const brisel_message_entry& entry, bool scan);
    // False when the source is ignored (no window was shown).
    bool runFloodAlert(const brisel_message_entry& entry, bool scan);

public slots:
    void floodIgnoreAlwaysAction();
    void floodIgnoreAction();
    void floodTimeIgnoreAction();

protected:
    void reject() override { floodIgnoreAction(); }

private:
    Controller& controller_;
    std::unique_ptr<Ui::BRSFloodWindow> ui_;
};

}  // namespace brs::alerter
