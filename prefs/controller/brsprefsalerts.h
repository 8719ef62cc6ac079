// The pane's message boxes: every text is looked up by its English text in
// the pane bundle's "Localizable" table. One-button alerts return 0;
// two-button alerts 1 for the default button, 0 for the other.
#pragma once

#include <QtCore/QString>
#include <QtGui/QPixmap>

class QWidget;

// A text of the pane in the user's language (the English text when the
// table has none).
QString BRSLocalized(const char* english);
// Installs the pane bundle's "Localizable" table for BRSLocalized.
void BRSLoadLocalizableTable();

// A one-button alert: its title and message (English texts of the table)
// and "OK".
int BRSRunOKAlert(const QPixmap& image, QWidget* parent, const char* title, const char* message);

int throwDaemonNotRunningAlert(const QPixmap& image, QWidget* parent);
int throwAlerterNotLaunch(const QPixmap& image, QWidget* parent);
int throwClassicDisabledAlert(const QPixmap& image, QWidget* parent);
// The first-run question; it does not beep.
int throwSetupAssistantAlert(const QPixmap& image, QWidget* parent);
// The daemon refused a change because of who asks: "Not allowed." with
// "You are not allowed to change this setting."
int throwNotAllowedAlert(const QPixmap& image, QWidget* parent);
// The daemon-failure alert: "Error" with the exception's name and reason.
int throwDaemonExceptionAlert(const QPixmap& image, QWidget* parent, const QString& name,
                              const QString& reason);

// The default policies panel's warnings: "Cancel" (1, default) or
// "Continue" (0); the Classic notice: "OK" (1) or "Go To Classic Pane" (0).
int throwLoopbackAlert(const QPixmap& image, QWidget* parent);
int throwSystemProcessesAlert(const QPixmap& image, QWidget* parent);
int throwClassicAlert(const QPixmap& image, QWidget* parent);
