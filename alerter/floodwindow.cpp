/*
 * Shows a flood or scan report and records the user's choice in the controller's ignore list.
 * runFloodAlert first asks the ignore list about the source and kind, and returns false with no
 * window when that pair is ignored. Otherwise fill sets the texts, the pulse icon runs while
 * runModalAlert waits, and the answer code decides whether the source is ignored for good, for the
 * typed minutes, or not at all.
 */
#include "floodwindow.h"

#include <QRegularExpression>
#include <limits>

#include "alertrules.h"
#include "controller.h"
#include "hostlookup.h"
#include "hvpulseview.h"
#include "localized.h"
#include "records/codes.h"
#include "syslogger.h"
#include "ui_floodwindow.h"

namespace brs::alerter {

namespace {
constexpr int kPulseStepMs = 50;
}

// " 15 " gives 15. "99999999999999999999" overflows toLongLong but is all digits, so it gives the
// int64 maximum. "abc" and an empty field give 0.
int64_t minutesOf(const QString& text) {
    const QString digits = text.trimmed();
    bool ok = false;
    const qlonglong minutes = digits.toLongLong(&ok);
    if (ok) return minutes;
    // A number too long for 64 bits is as long as an ignore can last.
    static const QRegularExpression number(QStringLiteral("^\\d+$"));
    return number.match(digits).hasMatch() ? std::numeric_limits<int64_t>::max() : 0;
}

FloodKind floodKindOf(const brisel_message_entry& entry, bool scan) {
    if (scan) return FloodKind::Scan;
    // Only the TCP flag is tested, so any non-scan report without it counts as a ping flood.
    return (entry.flags & EVT_TCP) ? FloodKind::Syn : FloodKind::Ping;
}

BRSFloodWindow::BRSFloodWindow(Controller& controller)
    : controller_(controller), ui_(std::make_unique<Ui::BRSFloodWindow>()) {
    ui_->setupUi(this);
    connect(ui_->floodIgnoreAlwaysButton, &QPushButton::clicked, this,
            &BRSFloodWindow::floodIgnoreAlwaysAction);
    connect(ui_->floodIgnoreButton, &QPushButton::clicked, this, &BRSFloodWindow::floodIgnoreAction);
    connect(ui_->floodTimeIgnoreButton, &QPushButton::clicked, this,
            &BRSFloodWindow::floodTimeIgnoreAction);
}

BRSFloodWindow::~BRSFloodWindow() = default;

void BRSFloodWindow::prepareIcon(const QImage& off, const QImage& on) {
    ui_->floodIcon->setStartImage(off, on);
}

HVPulseView& BRSFloodWindow::icon() {
    return *ui_->floodIcon;
}

void BRSFloodWindow::floodIgnoreAlwaysAction() {
    done(code::kFloodIgnoreAlways);
}

void BRSFloodWindow::floodIgnoreAction() {
    // Dismiss, and Escape through reject, go through the controller so the three-key flush
    // applies. The two ignore buttons end the session directly.
    controller_.stopWithFlushCheck(*this, code::kFloodDismiss);
}

void BRSFloodWindow::floodTimeIgnoreAction() {
    done(code::kFloodIgnoreMinutes);
}

void BRSFloodWindow::fill(const brisel_message_entry& entry, bool scan) {
    controller_.hostLookup().findHostname(ui_->floodHost, entry.src_addr, localized("Looking..."),
                                          localized("N/A"));
    const FloodKind kind = floodKindOf(entry, scan);
    setWindowTitle(scan ? localized("Port Scan Detected") : localized("Flood Detected"));
    setAccessibleName(windowTitle());
    ui_->floodSourceIP->setText(QString::fromStdString(addressText(entry.src_addr)));
    switch (kind) {
        case FloodKind::Syn:
            ui_->floodType->setText(localized("SYN"));
            ui_->floodAbout->setText(localized(
                "Brisel X has detected that this machine is being attacked with a SYN flood."));
            break;
        case FloodKind::Ping:
            ui_->floodType->setText(localized("Ping"));
            ui_->floodAbout->setText(localized(
                "Brisel X has detected that this machine is being attacked with a ping flood."));
            break;
        case FloodKind::Scan:
            ui_->floodType->setText(localized("Port Scan"));
            ui_->floodAbout->setText(
                localized("Brisel X has detected that a port scan of this machine is in progress."));
            break;
    }
    ui_->floodDevice->setText(QString::fromStdString(controller_.deviceDescription(entry)));
    // The minutes field starts at 1 for each report, so an untouched field ignores the source for
    // one minute.
    ui_->floodTimeField->setText(QStringLiteral("1"));
}

bool BRSFloodWindow::runFloodAlert(const brisel_message_entry& entry, bool scan) {
    const FloodKind kind = floodKindOf(entry, scan);
    // An ignored source returns before fill, so the window's fields still show the previous
    // report.
    if (controller_.ignoreList().isIgnored(entry.src_addr, kind)) return false;
    fill(entry, scan);
    logMessage("%s shown: %s\n", qPrintable(windowTitle()), addressText(entry.src_addr).c_str());
    ui_->floodIcon->animateWithInterval(kPulseStepMs, true);
    int answer = controller_.runModalAlert(*this);
    ui_->floodIcon->haltAnimation();
    // An auto-respond timeout always dismisses and never adds an ignore.
    if (answer == code::kAborted) answer = code::kFloodDismiss;  // auto-respond only dismisses
    if (answer == code::kFloodIgnoreAlways) {
        controller_.ignoreList().ignoreAlways(entry.src_addr, kind);
    } else if (answer == code::kFloodIgnoreMinutes) {
        // The minutes are read after the session ends, so text typed before pressing the button
        // counts.
        controller_.ignoreList().ignoreForMinutes(entry.src_addr, kind,
                                                  minutesOf(ui_->floodTimeField->text()));
    }
    return true;
}

}  // namespace brs::alerter
