/*
 * Runs the about box. The constructor fills in the credits once, and runAbout sets the heading,
 * rewinds the scroller and starts a 50 ms timer. Each tick moves the vertical scroll bar down one
 * step until it reaches its maximum. The timer stops at the end of the credits, when Close is
 * clicked, when the dialog finishes, and after exec returns, so a later runAbout starts again from
 * the top.
 */
#include "hvaboutcontroller.h"

#include <QtWidgets/QDialog>
#include <QtWidgets/QScrollBar>

#include "brsprefsalerts.h"
#include "ui_hvaboutwindow.h"

namespace {
constexpr int kTickMs = 50;
}

HVAboutController::HVAboutController(QString version, QString buildID, QWidget* parent)
    : window_(std::make_unique<QDialog>(parent)),
      ui_(std::make_unique<Ui::HVAboutWindow>()),
      version_(std::move(version)),
      buildID_(std::move(buildID)) {
    ui_->setupUi(window_.get());
    ui_->aboutText->setText(BRSLocalized(
        "Brisel X 2\n\nA personal network firewall.\n\nFilter engine, daemon, alerts and "
        "settings by the Brisel X team.\n\nThanks to everyone who tested it and sent us "
        "their rules, their logs and their patience.\n\n\n"));
    timer_.setInterval(kTickMs);
    connect(&timer_, &QTimer::timeout, this, &HVAboutController::scrollOnePoint);
    connect(ui_->aboutCloseButton, &QPushButton::clicked, this, &HVAboutController::closeAbout);
    // However the dialog ends, the scrolling stops with it.
    connect(window_.get(), &QDialog::finished, &timer_, &QTimer::stop);
}

HVAboutController::~HVAboutController() = default;

void HVAboutController::runAbout() {
    QString heading = BRSLocalized("Brisel X 2 %1").arg(version_);
    // The build appears in parentheses only when one was given.
    if (!buildID_.isEmpty()) heading += QStringLiteral(" (%1)").arg(buildID_);
    ui_->aboutInfo->setText(heading);
    QScrollBar* scroller = ui_->aboutScroller->verticalScrollBar();
    point_ = 0;
    scroller->setValue(0);
    // end_ is first read here, after the scroll bar has been reset.
    end_ = scroller->maximum();
    timer_.start();
    window_->exec();
    timer_.stop();
}

void HVAboutController::scrollOnePoint() {
    QScrollBar* scroller = ui_->aboutScroller->verticalScrollBar();
    // The maximum is read again on every tick, so scrolling follows a range that changes after the
    // box opens.
    end_ = scroller->maximum();
    if (point_ >= end_) {
        timer_.stop();
        return;
    }
    scroller->setValue(++point_);
}

void HVAboutController::closeAbout() {
    timer_.stop();
    window_->done(0);
}
