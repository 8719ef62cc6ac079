/*
 * Links application-rule addresses with the pane's address notation, in the localized words. It
 * formats a mask and address as text, parses an address field back into them with the pane's check
 * and alert, and gives the mask and address of the any-address word.
 */
#include "brsappaddress.h"

#include <QtWidgets/QLineEdit>

#include "notation/hvrulefieldformatters.h"
#include "notation/rulenotation.h"
#include "notation/rulenotationfields.h"

QString appRuleAddressText(uint16_t mask, uint32_t addr) {
    return brs::createStringFromIPAndMask(mask, addr, brs::NotationWords::localized());
}

std::optional<HVAppRuleAddress> appRuleAddressFromField(QLineEdit* field, const QPixmap& image,
                                                        QWidget*) {
    const brs::NotationWords words = brs::NotationWords::localized();
    // An empty field is any address.
    if (field->text().trimmed().isEmpty()) field->setText(words.any);
    // A zero from checkIPAddress means the text was rejected; the header says the alert has
    // already been shown by then.
    if (brs::checkIPAddress(field, image, words) == 0) return std::nullopt;
    HVAppRuleAddress out;
    if (!brs::createMaskAndIPFromString(out.mask, out.addr, field->text().trimmed(), words)) {
        return std::nullopt;
    }
    return out;
}

HVAppRuleAddress appRuleAnyAddress() {
    const brs::NotationWords words = brs::NotationWords::localized();
    HVAppRuleAddress out;
    // The any word goes through the same parser as typed text, so it yields the same mask and
    // address as a field that holds it.
    brs::createMaskAndIPFromString(out.mask, out.addr, words.any, words);
    return out;
}

void installAppRuleAddressFormatter(QLineEdit* field) {
    field->setValidator(new brs::HVIPFormatter(field));
}
