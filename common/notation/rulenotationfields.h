// The submission checks on the editor's fields and their alerts. Each check
// returns 1 when its fields are acceptable; otherwise it shows its alert
// (one "OK" button, the given image as icon), selects the offending field's
// text and returns 0.
#pragma once

#include <QtGui/QPixmap>

#include "devices/devicelist.h"
#include "notation/rulenotation.h"

class QComboBox;
class QLineEdit;
class QWidget;

namespace brs {

// The protocol pop-up's index for ICMP: its fields hold ICMP types.
inline constexpr int kProtocolIndexICMP = 2;

int throwIPAlertForField(const QPixmap& image, QWidget* parent);
int throwPortAlertForField(const QPixmap& image, QWidget* parent);
int throwICMPTypeAlertForField(const QPixmap& image, QWidget* parent);

// The address field alone.
int checkIPAddress(QLineEdit* address, const QPixmap& image, const NotationWords& words);

// The address field, then its two port fields.
int checkIPField(QLineEdit* address, QLineEdit* port1, QLineEdit* port2, const QPixmap& image,
                 const NotationWords& words, const QComboBox* protocol);

// The two port fields; the alert speaks of ICMP types when the protocol
// pop-up shows ICMP.
int checkPortValues(QLineEdit* port1, QLineEdit* port2, const QPixmap& image,
                    const NotationWords& words, const QComboBox* protocol);

// Empties the pop-up, then adds one item per device titled with its
// description, in list order.
void populateControlWithValues(QComboBox* popup, const DeviceList& devices);

}  // namespace brs
