/*
 * Shows an HVAlertPanel as a modal QMessageBox, or passes it to the runner set by
 * hvSetAlertPanelRunner, which then replaces the box entirely. The result is 1 only when an
 * alternate button exists and the default one was clicked; otherwise 0.
 */
#include "hvalertpanel.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

namespace {

// A function-local static, created on first use whatever the order of static setup.
std::function<int(const HVAlertPanel&)>& runnerSlot() {
    static std::function<int(const HVAlertPanel&)> runner;
    return runner;
}

}  // namespace

void hvSetAlertPanelRunner(std::function<int(const HVAlertPanel&)> runner) {
    runnerSlot() = std::move(runner);
}

int hvRunAlertPanel(const HVAlertPanel& panel, QWidget* parent) {
    // A set runner's return value is the result; no box is shown.
    if (runnerSlot()) return runnerSlot()(panel);

    QMessageBox box(parent);
    box.setObjectName(kHVAlertPanelName);
    box.setWindowTitle(panel.title);
    // Plain text keeps titles and messages from being read as rich text.
    box.setTextFormat(Qt::PlainText);
    box.setText(panel.title);
    box.setInformativeText(panel.message);
    // QMessageBox keeps its own format for the informative text: make that
    // label plain text too.
    for (QLabel* label : box.findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
    if (!panel.icon.isNull()) box.setIconPixmap(panel.icon);

    QPushButton* defaultButton = box.addButton(panel.defaultButton, QMessageBox::AcceptRole);
    defaultButton->setObjectName(kHVAlertDefaultButtonName);
    defaultButton->setAccessibleName(panel.defaultButton);
    QPushButton* alternateButton = nullptr;
    if (!panel.alternateButton.isEmpty()) {
        alternateButton = box.addButton(panel.alternateButton, QMessageBox::RejectRole);
        alternateButton->setObjectName(kHVAlertAlternateButtonName);
        alternateButton->setAccessibleName(panel.alternateButton);
    }
    box.setDefaultButton(defaultButton);
    // Escape maps to the alternate button, or to the default one when it is alone.
    box.setEscapeButton(alternateButton ? static_cast<QAbstractButton*>(alternateButton)
                                        : defaultButton);
    box.setAccessibleName(panel.title);
    box.setAccessibleDescription(panel.message);
    if (panel.beep) QApplication::beep();
    box.exec();
    // With a single button, every way of closing gives 0.
    if (alternateButton == nullptr) return 0;
    return box.clickedButton() == defaultButton ? 1 : 0;
}
