// The applications panel's alerts (one "OK" button, the pane's localized
// texts).
#pragma once

#include <QtGui/QPixmap>

class QWidget;

// The sheet's path names no file.
int throwBadAppPathAlert(const QPixmap& image, QWidget* parent);
// The daemon has the application rule already: the rules' duplicate alert,
// throwDuplicateRuleAlert (brsrulealerts.h).
