/*
 * Turns the rule notation's texts into rule_entry fields and back. Address texts all go through
 * parseAddressText, which both the filling function and the submission check call, and are printed
 * again by createStringFromIPAndMask. Port texts are vetted by checkPortTexts before
 * insertPortValuesFromString converts them, and are printed either as one range text or as the
 * editor's two fields. Each function takes the words it compares against as an argument. Device
 * titles and comments are copied into a rule's fixed-width text fields.
 */
#include "notation/rulenotation.h"

#include <QtCore/QStringList>

#include "devices/interfacename.h"
#include "hvutil.h"
#include "syslogger.h"

namespace brs {

namespace {

// Wildcard octets are stored as 255, so the any-address is all ones under mask 0.
constexpr uint32_t kAllOctets = 0xFFFFFFFFu;
const QString kWildcard = QStringLiteral("x");
const QString kAllWildcards = QStringLiteral("x.x.x.x");

// The value of a text made only of decimal digits, or nullopt. Long texts
// saturate far above every limit here, so they never wrap into range.
std::optional<uint32_t> decimalValue(QStringView text) {
    if (text.isEmpty()) return std::nullopt;
    uint32_t value = 0;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
        // value is at most 1,000,000 before this step, so value * 10 + 9 stays far inside
        // uint32_t; "1234567" ends as 1,000,000 and then fails the 255, 32 or 65535 limit checked
        // after it.
        value = std::min<uint32_t>(value * 10 + static_cast<uint32_t>(c.unicode() - '0'), 1'000'000);
    }
    return value;
}

std::optional<uint32_t> octet(QStringView text) {
    std::optional<uint32_t> value = decimalValue(text);
    if (!value || *value > 255) return std::nullopt;
    return value;
}

std::string utf8(const QString& text) { return text.toStdString(); }

}  // namespace

NotationWords NotationWords::localized(const Localizer& localize) {
    NotationWords words;
    // Without a localizer the English defaults stay.
    if (!localize) return words;
    words.any = QString::fromStdString(localize("any"));
    words.all = QString::fromStdString(localize("all"));
    words.allDevices = QString::fromStdString(localize("All devices"));
    return words;
}

std::optional<MaskedAddress> parseAddressText(const QString& text, const NotationWords& words) {
    // The any word and the all-wildcard text are matched whole before splitting, so "x.x.x.x"
    // escapes the rule that the first component is a number.
    if (text == words.any || text == kAllWildcards) return MaskedAddress{0, kAllOctets};
    const int slash = static_cast<int>(text.indexOf(QLatin1Char('/')));
    const QString dotted = slash < 0 ? text : text.left(slash);
    const QStringList parts = dotted.split(QLatin1Char('.'));
    // An empty text, "10.1.2" and a fifth component all fail here.
    if (parts.size() != 4) return std::nullopt;

    // Wildcards may only trail, and at least the first component is a number.
    int numbers = 0;
    while (numbers < 4 && parts[numbers] != kWildcard) ++numbers;
    for (int i = numbers; i < 4; ++i) {
        if (parts[i] != kWildcard) return std::nullopt;
    }
    if (numbers == 0) return std::nullopt;

    uint32_t address = 0;
    for (int i = 0; i < 4; ++i) {
        uint32_t value = 255;
        if (i < numbers) {
            std::optional<uint32_t> read = octet(parts[i]);
            if (!read) return std::nullopt;
            value = *read;
        }
        // Octets go in most significant first: "10.1.x.x" gives 0x0A01FFFF with mask 16.
        address = (address << 8) | value;
    }
    uint16_t maskBits = static_cast<uint16_t>(numbers * 8);
    if (slash >= 0) {
        // A prefix length is written only after a whole address.
        if (numbers != 4) return std::nullopt;
        std::optional<uint32_t> bits = decimalValue(QStringView(text).mid(slash + 1));
        if (!bits || *bits > 32) return std::nullopt;
        maskBits = static_cast<uint16_t>(*bits);
    }
    return MaskedAddress{maskBits, address};
}

bool createMaskAndIPFromString(uint16_t& maskBits, uint32_t& address, const QString& text,
                               const NotationWords& words) {
    std::optional<MaskedAddress> parsed = parseAddressText(text, words);
    if (!parsed) {
        logMessage("Could not read the address \"%s\"", utf8(text).c_str());
        return false;
    }
    maskBits = parsed->maskBits;
    address = parsed->address;
    return true;
}

QString createStringFromIPAndMask(uint16_t maskBits, uint32_t address, const NotationWords& words) {
    char dotted[16];
    hv_inet_ntoa_r(address, dotted, sizeof dotted);
    auto byte = [address](int i) { return QString::number((address >> (24 - 8 * i)) & 0xFF); };
    switch (maskBits) {
        case 0: return words.any;
        // The short forms print only the octets the mask covers; the lower stored octets are not
        // shown.
        case 8: return byte(0) + QStringLiteral(".x.x.x");
        case 16: return byte(0) + u'.' + byte(1) + QStringLiteral(".x.x");
        case 24: return byte(0) + u'.' + byte(1) + u'.' + byte(2) + QStringLiteral(".x");
        case 32: return QString::fromLatin1(dotted);
        default: return QString::fromLatin1(dotted) + u'/' + QString::number(maskBits);
    }
}

bool insertPortValuesFromString(port_pair& ports, const QString& first, const QString& second,
                                const NotationWords& words) {
    if (first == words.all) {
        ports = kAllPorts;
        return true;
    }
    if (checkPortTexts(first, second, words) != PortFieldFault::None) {
        logMessage("Could not read the ports \"%s\" \"%s\"", utf8(first).c_str(),
                   utf8(second).c_str());
        return false;
    }
    // checkPortTexts has just accepted both texts, so decimalValue yields a number of at most
    // 65535 and the cast keeps it; an empty second field repeats the first, so "80" and "" give
    // 80-80.
    const uint16_t low = first.isEmpty() ? 0 : static_cast<uint16_t>(*decimalValue(first));
    const uint16_t high = second.isEmpty() ? low : static_cast<uint16_t>(*decimalValue(second));
    ports = {low, high};
    return true;
}

QString convertPortRangeToString(port_pair ports, const NotationWords& words) {
    if (ports.low == ports.high) return QString::number(ports.low);
    if (ports == kAllPorts) return words.all;
    return QString::number(ports.low) + u'-' + QString::number(ports.high);
}

PortFieldTexts portFieldTextsFromPair(port_pair ports, const NotationWords& words) {
    if (ports == kAllPorts) return {words.all, {}};
    if (ports.low == ports.high) return {QString::number(ports.low), {}};
    return {QString::number(ports.low), QString::number(ports.high)};
}

bool insertDeviceValuesFromString(TextField<16>& interfaceName, uint16_t& unit, const QString& title,
                                  const DeviceList& devices) {
    std::optional<std::string> name = getNameForDescription(utf8(title), devices);
    if (!name) {
        logMessage("Could not find device in list");
        return false;
    }
    InterfaceName split = splitInterfaceName(*name);
    // An empty family is refused before either output is written, so both fields keep their
    // values.
    if (split.family.empty()) {
        logMessage("Device string is nil");
        return false;
    }
    interfaceName.set(split.family);
    unit = static_cast<uint16_t>(split.unit);
    return true;
}

QString commentText(const TextField<rule_entry::kCommentWidth>& comment) {
    return QString::fromUtf8(comment.str());
}

void setCommentText(TextField<rule_entry::kCommentWidth>& comment, const QString& text) {
    std::string bytes = utf8(text);
    // end starts at the field width or at the text's length if that is shorter.
    std::size_t end = std::min(bytes.size(), rule_entry::kCommentWidth);
    // Back off to the start of a character: continuation bytes are 10xxxxxx.
    if (end < bytes.size()) {
        while (end > 0 && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80) --end;
    }
    // With a two-byte character at bytes 99 and 100 of a 100-byte field, bytes[100] is a
    // continuation byte, so end falls back to 99 and the whole character is dropped.
    comment.set(std::string_view(bytes).substr(0, end));
}

bool checkIPComponent(const QString& component) {
    return component != kWildcard && octet(component).has_value();
}

bool isAcceptableIPAddress(const QString& text, const NotationWords& words) {
    return parseAddressText(text, words).has_value();
}

PortFieldFault checkPortTexts(const QString& first, const QString& second,
                              const NotationWords& words) {
    // The all-ports word accepts the pair whatever the second field holds.
    if (first == words.all) return PortFieldFault::None;
    std::optional<uint32_t> low = first.isEmpty() ? std::optional<uint32_t>(0) : decimalValue(first);
    if (second.isEmpty()) return low && *low <= 65535 ? PortFieldFault::None : PortFieldFault::First;
    std::optional<uint32_t> high = decimalValue(second);
    // The second field is judged first, so when both are bad the second is reported; it must also
    // be strictly greater, so "80" and "80" or "90" and "80" fault the first field.
    if (!high || *high > 65535) return PortFieldFault::Second;
    return low && *low < *high ? PortFieldFault::None : PortFieldFault::First;
}

}  // namespace brs
