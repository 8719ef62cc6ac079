// Alert panels: one modal message box with the system's title, message and
// up to three buttons (default, alternate, other), shown as plain text.
// Returns the code of the button pressed. The programs' throw…Alert
// functions are built on it.
#pragma once

#include <QString>

class QWidget;

namespace brs {

inline constexpr int kAlertDefaultReturn = 1;
inline constexpr int kAlertAlternateReturn = 0;
inline constexpr int kAlertOtherReturn = -1;

int hvRunAlertPanel(QWidget* parent, const QString& title, const QString& message,
                    const QString& defaultButton, const QString& alternateButton = {},
                    const QString& otherButton = {});

}  // namespace brs
