// The user programs' modal message boxes: a title, a message, one or two
// buttons and an icon, run modally over QMessageBox. Each program's
// throw...Alert functions are one-line callers of hvRunAlertPanel with their
// own texts. Titles and messages are always shown as plain text, so a text
// that came from outside (an exception's reason, a user name) can never be
// taken for markup.
#pragma once

#include <QtCore/QString>
#include <QtGui/QPixmap>
#include <functional>

class QWidget;

struct HVAlertPanel {
    QString title;
    QString message;
    QString defaultButton;    // code 1 in a two-button alert, 0 in a one-button alert
    QString alternateButton;  // empty: a one-button alert; code 0
    QPixmap icon;
    bool beep = true;
};

// Runs the panel modally (window-modal over parent when one is given) and
// returns its code: 0 for a one-button alert; 1 (default button) or 0
// (alternate button, or the panel closed otherwise) for a two-button alert.
int hvRunAlertPanel(const HVAlertPanel& panel, QWidget* parent = nullptr);

// A program that runs without anyone to answer (printing its state and
// ending) replaces the modal session: runner receives each panel and
// returns its code. An empty function restores the modal session.
void hvSetAlertPanelRunner(std::function<int(const HVAlertPanel&)> runner);

// The object name of the panels' message box, and of their buttons, so a
// test finds them as a person sees them.
inline constexpr const char* kHVAlertPanelName = "hvAlertPanel";
inline constexpr const char* kHVAlertDefaultButtonName = "hvAlertDefaultButton";
inline constexpr const char* kHVAlertAlternateButtonName = "hvAlertAlternateButton";
