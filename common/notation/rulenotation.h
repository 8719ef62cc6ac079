// The textual notation of rules: addresses with their masks, port ranges,
// ICMP type ranges and devices as the user types and reads them, and the
// rule_entry fields they stand for. The rule sheet, the application rules
// sheet, the log viewer, the setup assistant and the configuration report
// all read and write rules through these functions.
//
// Address texts (A, B, C, D decimal 0-255, leading zeros read as decimal;
// M a prefix length 0-32):
//   the any-address word, "x.x.x.x"  mask 0,  address 255.255.255.255
//   A.x.x.x                          mask 8,  address A.255.255.255
//   A.B.x.x                          mask 16, address A.B.255.255
//   A.B.C.x                          mask 24, address A.B.C.255
//   A.B.C.D                          mask 32, address A.B.C.D
//   A.B.C.D/M                        mask M,  address A.B.C.D
// Addresses are held as in the records: the first octet is the most
// significant byte.
//
// Port texts (a "from" and a "to" field): the all-ports word gives 0-65535,
// P with an empty second field gives P-P, P and Q give P-Q. For ICMP rules
// the source fields hold the first and last ICMP type.
#pragma once

#include <QtCore/QString>
#include <cstdint>
#include <optional>

#include "devices/devicelist.h"
#include "records/records.h"

namespace brs {

// The localized words of the notation. The wildcard letter "x" is never
// localized.
struct NotationWords {
    QString any = QStringLiteral("any");                  // the any-address word
    QString all = QStringLiteral("all");                  // the all-ports word
    QString allDevices = QStringLiteral("All devices");  // the any-device title

    // The words looked up by their English text ("any", "all", "All
    // devices") in the program's "Localizable" table.
    static NotationWords localized(const Localizer& localize = localizableText);
};

// An address with its prefix length, as a rule stores it.
struct MaskedAddress {
    uint16_t maskBits = 0;
    uint32_t address = 0;
    friend bool operator==(const MaskedAddress&, const MaskedAddress&) = default;
};

// The address and mask a text stands for; nullopt for a text that is not
// in the notation (a wildcard in the middle, a fifth component, a mask
// above 32 or an empty one, a component above 255, ...).
std::optional<MaskedAddress> parseAddressText(const QString& text, const NotationWords& words);

// Fills mask and address from the text. A text outside the notation is
// logged and leaves both unchanged; the result tells which happened.
bool createMaskAndIPFromString(uint16_t& maskBits, uint32_t& address, const QString& text,
                               const NotationWords& words);

// The text of a stored address: mask 0 the any-address word; 8, 16 and 24
// the leading octets followed by ".x"s; 32 the dotted address; any other
// mask "A.B.C.D/M".
QString createStringFromIPAndMask(uint16_t maskBits, uint32_t address, const NotationWords& words);

// The port pair of the two port fields. A text that is neither the
// all-ports word nor a number from 0 to 65535 is logged and leaves the pair
// unchanged; the result tells which happened.
bool insertPortValuesFromString(port_pair& ports, const QString& first, const QString& second,
                                const NotationWords& words);

// The text of a port pair: "P" when low equals high, the all-ports word for
// 0-65535, "P-Q" otherwise.
QString convertPortRangeToString(port_pair ports, const NotationWords& words);

// The two port fields' texts for a stored pair, as the rule sheet shows
// them: the all-ports word and empty, "P" and empty, or "P" and "Q".
struct PortFieldTexts {
    QString first;
    QString second;
    friend bool operator==(const PortFieldTexts&, const PortFieldTexts&) = default;
};
PortFieldTexts portFieldTextsFromPair(port_pair ports, const NotationWords& words);

// Fills a rule's interface fields from the title chosen in a device menu:
// the row with that description gives its name, split into family and unit
// at the trailing digits ("enp3s0" is "enp3s" and 0). A title not in the
// list is logged ("Could not find device in list") and changes nothing.
bool insertDeviceValuesFromString(TextField<16>& interfaceName, uint16_t& unit, const QString& title,
                                  const DeviceList& devices);

// A rule's comment as text, and the bounded copy of a text into it: at most
// the field's 100 bytes of UTF-8, never cutting a character in two.
QString commentText(const TextField<rule_entry::kCommentWidth>& comment);
void setCommentText(TextField<rule_entry::kCommentWidth>& comment, const QString& text);

// Submission checks on texts (the field checks with their alerts are in
// rulenotationfields.h).

// One address component: not empty, not "x", a decimal number up to 255.
bool checkIPComponent(const QString& component);

// Whether an address text is in the notation (parseAddressText succeeds).
bool isAcceptableIPAddress(const QString& text, const NotationWords& words);

// Which port field, if any, holds a bad value. The first field is the
// all-ports word, or a number up to 65535; a non-empty second field is a
// number up to 65535 greater than the first. An empty first field reads as
// 0.
enum class PortFieldFault { None, First, Second };
PortFieldFault checkPortTexts(const QString& first, const QString& second,
                              const NotationWords& words);

}  // namespace brs
