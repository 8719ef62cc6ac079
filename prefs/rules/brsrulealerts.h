// The rules panel's alerts (one "OK" button, the pane's localized texts).
#pragma once

#include <QtGui/QPixmap>

class QWidget;

int throwDuplicateRuleAlert(const QPixmap& image, QWidget* parent);
int throwExpirePastAlert(const QPixmap& image, QWidget* parent);
