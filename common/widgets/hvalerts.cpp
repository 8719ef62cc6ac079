/*
 * Builds one modal QMessageBox from a title, a message and up to three button labels, blocks until
 * it closes, and maps the pressed button to a return code. The title is used as the window title,
 * as the main text and as the accessible name.
 */
#include "hvalerts.h"

#include <QMessageBox>
#include <QPushButton>

namespace brs {

int hvRunAlertPanel(QWidget* parent, const QString& title, const QString& message,
                    const QString& defaultButton, const QString& alternateButton,
                    const QString& otherButton) {
    QMessageBox box(parent);
    box.setObjectName(QStringLiteral("alertPanel"));
    box.setWindowTitle(title);
    // Plain text, so a title that came from outside is never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(title);
    box.setInformativeText(message);
    box.setAccessibleName(title);
    box.setAccessibleDescription(message);
    QPushButton* main = box.addButton(defaultButton, QMessageBox::AcceptRole);
    main->setAccessibleName(defaultButton);
    QPushButton* alternate = nullptr;
    QPushButton* other = nullptr;
    if (!alternateButton.isEmpty()) {
        alternate = box.addButton(alternateButton, QMessageBox::RejectRole);
        alternate->setAccessibleName(alternateButton);
    }
    if (!otherButton.isEmpty()) {
        other = box.addButton(otherButton, QMessageBox::DestructiveRole);
        other->setAccessibleName(otherButton);
    }
    box.setDefaultButton(main);
    box.exec();
    // The null checks stop an absent alternate or other button from matching a null clickedButton.
    // Any other outcome falls through to the default code.
    if (box.clickedButton() == alternate && alternate) return kAlertAlternateReturn;
    if (box.clickedButton() == other && other) return kAlertOtherReturn;
    return kAlertDefaultReturn;
}

}  // namespace brs
