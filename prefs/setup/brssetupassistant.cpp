/*
 * A modal three-page wizard and the controller code that applies its answers. A stacked widget
 * shows the introduction and then two question pages, and one button is re-wired at each page to
 * continue, next and done. Cancelling or closing the window clears runFlags_. kQuestions maps the
 * checked radio button of each question to a mask bit. After Done, the controller side runs
 * brsApplySetup, reloads the panels, and on success clears the undo stack and offers to turn the
 * firewall on.
 */
#include "brssetupassistant.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtGui/QUndoStack>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QStackedWidget>

#include "brsprefsalerts.h"
#include "brsprefscontroller.h"
#include "brsprefspref.h"
#include "brsprefsviews.h"
#include "brsrulealerts.h"
#include "hvalertpanel.h"
#include "ui_brsmainview.h"
#include "ui_brssetupassistant.h"

namespace {

// The window's sizes: the introduction, and the question pages (at least;
// the questions' layout may ask for more).
constexpr QSize kSmallSize(417, 146);
constexpr QSize kBigSize(579, 331);

// matrix points to a member of the generated Ui struct, so one static table serves whatever ui_
// instance it is applied to.
struct Question {
    QGroupBox* Ui::BRSSetupAssistantWindow::*matrix;
    uint32_t bit;
    int row;  // the answer that sets the bit
};

// The defaults check answer 0 everywhere, so an untouched assistant yields kSetupAppleShare |
// kSetupDHCP | kSetupQuickTime, the three questions whose bit is set by answer 0.
const Question kQuestions[] = {
    {&Ui::BRSSetupAssistantWindow::appleShareRadio, kSetupAppleShare, 0},
    {&Ui::BRSSetupAssistantWindow::dhcpRadio, kSetupDHCP, 0},
    {&Ui::BRSSetupAssistantWindow::pingRadio, kSetupPing, 1},
    {&Ui::BRSSetupAssistantWindow::ftpRadio, kSetupFTP, 1},
    {&Ui::BRSSetupAssistantWindow::identdRadio, kSetupIdentd, 1},
    {&Ui::BRSSetupAssistantWindow::ipfwRadio, kSetupIPFW, 1},
    {&Ui::BRSSetupAssistantWindow::newsRadio, kSetupNews, 1},
    {&Ui::BRSSetupAssistantWindow::sambaRadio, kSetupSamba, 1},
    {&Ui::BRSSetupAssistantWindow::sshRadio, kSetupSSH, 1},
    {&Ui::BRSSetupAssistantWindow::telnetRadio, kSetupTelnet, 1},
    {&Ui::BRSSetupAssistantWindow::timbuktuRadio, kSetupTimbuktu, 1},
    {&Ui::BRSSetupAssistantWindow::webserverRadio, kSetupWebServer, 1},
    {&Ui::BRSSetupAssistantWindow::qtssRadio, kSetupQuickTime, 0},
};

// The answer (row) of a question's matrix: its two radio buttons in order.
QRadioButton* rowOf(QGroupBox* matrix, int row) {
    // This relies on each button being named after its group with the row appended, as
    // "pingRadio0" and "pingRadio1" inside "pingRadio".
    return matrix->findChild<QRadioButton*>(matrix->objectName() + QString::number(row));
}

}  // namespace

BRSSetupAssistant::BRSSetupAssistant(BRSSetupAssistantControllerProtocol& controller,
                                     QWidget* parent)
    : controller_(controller),
      mainwin_(new QDialog(parent)),
      ui_(std::make_unique<Ui::BRSSetupAssistantWindow>()) {
    ui_->setupUi(mainwin_);
    // cancelAction ends in done(Rejected), so the rejected handler runs as well. doneAction's
    // done(Accepted) does not emit rejected, so runFlags_ stays set.
    connect(ui_->cancelButton, &QAbstractButton::clicked, this, &BRSSetupAssistant::cancelAction);
    // Closing the window is a cancel too.
    connect(mainwin_, &QDialog::rejected, this, [this] { runFlags_ = false; });
}

BRSSetupAssistant::~BRSSetupAssistant() { delete mainwin_; }

void BRSSetupAssistant::startSetup() {
    if (mainwin_->isVisible()) return;  // already running
    flags_ = 0;
    runFlags_ = false;
    // The big page is laid out first only to measure the window for centring. A 579 × 331 window
    // on an area centred at (960, 540) gives centerPointBig = (671, 375).
    showPage(ui_->firewallWindow2, kBigSize);
    if (QScreen* screen = mainwin_->screen()) {
        const QRect area = screen->availableGeometry();
        centerPointBig = area.center() - QPoint(mainwin_->width() / 2, mainwin_->height() / 2);
    }
    setToDefaults();
    mainwin_->exec();
    mainwin_->hide();
    // The daemon work starts only after the window is hidden, and only when Done set runFlags_.
    if (runFlags_) controller_.processSetupWithFlags(flags_);
}

void BRSSetupAssistant::showPage(QWidget* page, QSize size) {
    // The window fits the page shown, not the largest of the three.
    for (int i = 0; i < ui_->mainview->count(); ++i) {
        QWidget* each = ui_->mainview->widget(i);
        // Hidden pages get Ignored size policies so the stacked widget's size hint comes from the
        // shown page alone.
        each->setSizePolicy(each == page ? QSizePolicy::Preferred : QSizePolicy::Ignored,
                            each == page ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    }
    ui_->mainview->setCurrentWidget(page);
    // Clearing the minimum size lets the window shrink back to the introduction's size. The final
    // size is the larger of the requested size and the layout's hint in each dimension.
    mainwin_->setMinimumSize(0, 0);
    mainwin_->adjustSize();
    mainwin_->resize(size.expandedTo(mainwin_->sizeHint()));
}

void BRSSetupAssistant::setToDefaults() {
    showPage(ui_->introWindow, kSmallSize);
    for (const Question& q : kQuestions) rowOf(ui_.get()->*q.matrix, 0)->setChecked(true);
    setButton(BRSLocalized("Continue"), &BRSSetupAssistant::continueAction);
}

void BRSSetupAssistant::setButton(const QString& title, void (BRSSetupAssistant::*action)()) {
    // Every connection from this button to the assistant is dropped, so a click runs only the
    // current page's action. The cancel button is a different sender and keeps its connection.
    ui_->continueButton->disconnect(this);
    ui_->continueButton->setText(title);
    connect(ui_->continueButton, &QAbstractButton::clicked, this, action);
}

void BRSSetupAssistant::continueAction() {
    showPage(ui_->firewallWindow, kBigSize);
    // The window has just grown from the introduction's size, so it is moved to the point measured
    // in startSetup.
    mainwin_->move(centerPointBig);
    setButton(BRSLocalized("Next"), &BRSSetupAssistant::nextAction);
}

void BRSSetupAssistant::nextAction() {
    showPage(ui_->firewallWindow2, kBigSize);
    setButton(BRSLocalized("Done"), &BRSSetupAssistant::doneAction);
}

void BRSSetupAssistant::doneAction() {
    flags_ = answerMask();
    runFlags_ = true;
    mainwin_->done(QDialog::Accepted);
}

void BRSSetupAssistant::cancelAction() {
    runFlags_ = false;
    mainwin_->done(QDialog::Rejected);
}

uint32_t BRSSetupAssistant::answerMask() const {
    uint32_t mask = 0;
    for (const Question& q : kQuestions) {
        if (rowOf(ui_.get()->*q.matrix, q.row)->isChecked()) mask |= q.bit;
    }
    return mask;
}

// ---- The controller's side ----

BRSPrefsSetup::BRSPrefsSetup(BRSPrefsController& controller)
    : QObject(&controller), controller_(controller) {
    connect(&controller_, &BRSPrefsController::setupAssistantRequested, this,
            &BRSPrefsSetup::advancedSetupAssistantAction);
}

BRSPrefsSetup::~BRSPrefsSetup() = default;

void BRSPrefsSetup::advancedSetupAssistantAction() {
    // The assistant is created on the first request and kept, so later runs reuse the same window.
    if (!assistant_) assistant_ = std::make_unique<BRSSetupAssistant>(*this, controller_.mainwin());
    assistant_->startSetup();
}

void BRSPrefsSetup::processSetupWithFlags(uint32_t flags) {
    BRSSetupDaemonConnection daemon(controller_.prefsToDaemonConnection());
    // The callback shows a duplicate-rule alert for each preset rule the daemon already holds.
    const BRSSetupOutcome outcome = brsApplySetup(daemon, flags, [this] {
        throwDuplicateRuleAlert(controller_.infoImage, controller_.mainwin());
    });
    // The panels show what the daemon holds now, whatever happened.
    controller_.updatePolicies();
    controller_.refreshICMPTable();
    controller_.refreshUDPTable();
    controller_.refreshTCPTable();
    switch (outcome) {
        case BRSSetupOutcome::Unreachable:
            return;  // the connection has shown its daemon-failure alert
        case BRSSetupOutcome::RolledBack:
        case BRSSetupOutcome::Incomplete:
            // restored is true only when every step was undone.
            throwSetupNotFinishedAlert(controller_.cautionImage, controller_.mainwin(),
                                       outcome == BRSSetupOutcome::RolledBack);
            return;
        case BRSSetupOutcome::Done:
            break;
    }
    // The replacement cannot be undone step by step.
    controller_.mainTabUndoStack().clear();
    QComboBox* popUp = controller_.window().mainView()->ui().mainViewStatusButton;
    // With the status pop-up disabled, no question is asked and the firewall state is left as it
    // is.
    if (!popUp->isEnabled()) return;
    // Yes (1) selects item 0 and any other answer selects item 1, and the pop-up's action then
    // runs as if the user had chosen that item.
    const int item = throwSetupDoneAlert(controller_.infoImage, controller_.mainwin()) == 1 ? 0 : 1;
    popUp->setCurrentIndex(item);
    controller_.mainViewStatusButtonAction(item);
}

int throwSetupDoneAlert(const QPixmap& image, QWidget* parent) {
    return hvRunAlertPanel(
        {BRSLocalized("Setup finished."),
         BRSLocalized("The Setup Assistant has finished the configuration.  "
                      "Do you want the firewall to be immediately active?"),
         BRSLocalized("Yes"), BRSLocalized("No, I'll Do It Later"), image, false},
        parent);
}

int throwSetupNotFinishedAlert(const QPixmap& image, QWidget* parent, bool restored) {
    return hvRunAlertPanel(
        {BRSLocalized("Setup not finished."),
         restored ? BRSLocalized("The firewall refused a change of the setup.  Your previous rules "
                                 "and default policies have been restored.")
                  : BRSLocalized("The firewall refused a change of the setup, and your previous "
                                 "rules and default policies could not be restored completely.  "
                                 "Please check them."),
         BRSLocalized("OK"),
         {},
         image,
         true},
        parent);
}
