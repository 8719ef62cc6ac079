/*
 * Runs the editor's submission checks and shows their alerts. Each check hands the field texts to
 * the text checks of rulenotation.h; on a fault refuseField shows the matching one-button alert
 * over the field's window, then focuses and selects that field so the user can retype it.
 * checkIPField stops at a bad address, so one call shows at most one alert.
 */
#include "notation/rulenotationfields.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>

#include "hvalertpanel.h"
#include "localizablemark.h"

namespace brs {

namespace {

QString localized(const char* english) {
    // Looks the English text up in the "Localizable" translation context; with no translation Qt
    // returns the text as given.
    return QCoreApplication::translate("Localizable", english);
}

int oneButton(const QPixmap& image, QWidget* parent, const char* title, const char* message) {
    return hvRunAlertPanel({localized(title), localized(message), localized("OK"), {}, image, true},
                           parent);
}

int refuseField(QLineEdit* field, int (*alert)(const QPixmap&, QWidget*), const QPixmap& image) {
    // The alert's own result is dropped: the check reports only 0.
    alert(image, field->window());
    field->setFocus();
    field->selectAll();
    return 0;
}

}  // namespace

int throwIPAlertForField(const QPixmap& image, QWidget* parent) {
    return oneButton(image, parent, BRS_LOCALIZABLE("Bad IP address."),
                     BRS_LOCALIZABLE("Please check and re-enter the IP address"));
}

int throwPortAlertForField(const QPixmap& image, QWidget* parent) {
    return oneButton(image, parent, BRS_LOCALIZABLE("Bad port number."),
                     BRS_LOCALIZABLE("Please check and re-enter the port numbers."));
}

int throwICMPTypeAlertForField(const QPixmap& image, QWidget* parent) {
    return oneButton(image, parent, BRS_LOCALIZABLE("Bad ICMP type."),
                     BRS_LOCALIZABLE("Please check and re-enter the ICMP type numbers."));
}

int checkIPAddress(QLineEdit* address, const QPixmap& image, const NotationWords& words) {
    if (isAcceptableIPAddress(address->text(), words)) return 1;
    return refuseField(address, throwIPAlertForField, image);
}

int checkIPField(QLineEdit* address, QLineEdit* port1, QLineEdit* port2, const QPixmap& image,
                 const NotationWords& words, const QComboBox* protocol) {
    if (checkIPAddress(address, image, words) == 0) return 0;
    return checkPortValues(port1, port2, image, words, protocol);
}

int checkPortValues(QLineEdit* port1, QLineEdit* port2, const QPixmap& image,
                    const NotationWords& words, const QComboBox* protocol) {
    const PortFieldFault fault = checkPortTexts(port1->text(), port2->text(), words);
    if (fault == PortFieldFault::None) return 1;
    // Without a protocol pop-up the port alert is used; ICMP swaps in the type alert, while the
    // field refused stays the one checkPortTexts named.
    const bool icmp = protocol != nullptr && protocol->currentIndex() == kProtocolIndexICMP;
    return refuseField(fault == PortFieldFault::First ? port1 : port2,
                       icmp ? throwICMPTypeAlertForField : throwPortAlertForField, image);
}

void populateControlWithValues(QComboBox* popup, const DeviceList& devices) {
    // Clearing first lets the menu be refilled without duplicates; the item titles are the
    // descriptions insertDeviceValuesFromString looks up.
    popup->clear();
    for (const DeviceEntry& device : devices) {
        popup->addItem(QString::fromStdString(device.description));
    }
}

}  // namespace brs
