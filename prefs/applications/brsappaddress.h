// The remote address of an application rule as the sheet and the outline
// show it, through the pane's address notation.
#pragma once

#include <QtCore/QString>
#include <QtGui/QPixmap>
#include <cstdint>
#include <optional>

class QLineEdit;
class QWidget;

struct HVAppRuleAddress {
    uint16_t mask = 0;
    uint32_t addr = 0;
};

// The text of a rule's mask and address.
QString appRuleAddressText(uint16_t mask, uint32_t addr);
// The mask and address of an address field (empty means any address);
// nullopt after the bad-address alert when the text is not an address.
std::optional<HVAppRuleAddress> appRuleAddressFromField(QLineEdit* field, const QPixmap& image,
                                                        QWidget* parent);
// The any-address word's mask and address.
HVAppRuleAddress appRuleAnyAddress();
// Puts the pane's address checking on a field.
void installAppRuleAddressFormatter(QLineEdit* field);
