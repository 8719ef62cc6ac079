// The log panel's alerts; texts are looked up in the "Localizable" table.
#pragma once

#include <QtCore/QString>
#include <QtGui/QPixmap>

class QWidget;

int throwCurruptLogAlert(const QPixmap& image, QWidget* parent);
int throwAppPathAlert(const QPixmap& image, QWidget* parent);
// The save sheet's folder cannot be written by the user.
int throwWritePermissionAlert(QWidget* parent, const QString& folder);
// An export that could not be written whole.
int throwExportErrorAlert(const QPixmap& image, QWidget* parent, const QString& path, int error);
