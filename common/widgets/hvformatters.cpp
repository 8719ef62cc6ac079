/*
 * Implements the time fields' formatters as QValidators. validate delegates to
 * isPartialStringValid, which accepts an empty or all-digit edit and asks the subclass's
 * correction for its range rule. A returned correction becomes replacement text. Subclasses differ
 * only in correction, in the empty rule and in the display format.
 */
#include "hvformatters.h"

#include <QRegularExpression>

namespace brs {

// Only its emptiness matters: isPartialStringValid then leaves the out-string null, which validate
// reports as Invalid.
const QString HVNumberFormatter::kRefuse = QStringLiteral("");

bool hvHoldsInteger(const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
            return true;
        default:
            return false;
    }
}

QString HVNumberFormatter::stringForObjectValue(const QVariant& value) const {
    const bool number = hvHoldsInteger(value) || value.typeId() == QMetaType::Double ||
                        value.typeId() == QMetaType::Float;
    // Formatted with the subclass's format, so 5 becomes "05" in a minute field. Non-numeric
    // values give a null string.
    return number ? QString::asprintf(displayFormat(), value.toInt()) : QString();
}

bool HVNumberFormatter::getObjectValue(QVariant* value, const QString& string,
                                       QString* errorDescription) const {
    if (string.isEmpty()) {
        if (value != nullptr) *value = QVariant();
        return true;
    }
    // Leading blanks and one sign are allowed, trailing characters are not. A number past int's
    // range makes toInt fail and gives the same error.
    static const QRegularExpression wholeInteger(QStringLiteral("^\\s*[+-]?\\d+$"));
    bool ok = wholeInteger.match(string).hasMatch();
    int number = ok ? string.trimmed().toInt(&ok) : 0;
    if (!ok) {
        if (errorDescription != nullptr)
            *errorDescription = QStringLiteral("Couldn't convert to integer");
        return false;
    }
    if (value != nullptr) *value = number;
    return true;
}

bool HVNumberFormatter::isPartialStringValid(const QString& partial, QString* newEditingString,
                                             QString* errorDescription) const {
    Q_UNUSED(errorDescription);
    // Null first, so the caller sees no correction unless one is set below.
    if (newEditingString != nullptr) *newEditingString = QString();
    if (partial.isEmpty()) {
        // Only the count field refuses an empty entry; it becomes 1.
        if (acceptsEmpty()) return true;
        if (newEditingString != nullptr) *newEditingString = QStringLiteral("1");
        return false;
    }
    // Every character must be a digit, not just the one typed last: a pasted
    // "1a2" would otherwise stand and read as no number at all.
    for (QChar c : partial) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    }
    std::optional<QString> corrected = correction(partial);
    if (!corrected) return true;
    if (!corrected->isEmpty() && newEditingString != nullptr) *newEditingString = *corrected;
    return false;
}

QValidator::State HVNumberFormatter::validate(QString& input, int& pos) const {
    QString corrected;
    // Three outcomes: the edit stands; a correction replaces it with the cursor at the end; or
    // neither happens, and Invalid makes the line edit reject the keystroke.
    if (isPartialStringValid(input, &corrected, nullptr)) return Acceptable;
    if (corrected.isNull()) return Invalid;
    input = corrected;
    pos = static_cast<int>(input.size());
    return Acceptable;
}

long long HVNumberFormatter::saturatedValue(const QString& digits) {
    long long value = 0;
    for (QChar c : digits) {
        value = value * 10 + (c.unicode() - '0');
        // Stops at a billion so a long pasted run of digits cannot overflow. Every field's limit
        // is far below this.
        if (value > 1'000'000'000LL) return 1'000'000'000LL;
    }
    return value;
}

// 0 becomes 1 and 13 or more becomes 12. "012" is refused for its third digit even though its
// value fits.
std::optional<QString> HVHour12Formatter::correction(const QString& digits) const {
    long long value = saturatedValue(digits);
    if (value == 0) return QStringLiteral("1");
    if (value >= 13) return QStringLiteral("12");
    if (digits.size() > 2) return kRefuse;
    return std::nullopt;
}

std::optional<QString> HVHour24Formatter::correction(const QString& digits) const {
    // 24 or more wraps to 0, and a third digit is refused.
    if (saturatedValue(digits) >= 24) return QStringLiteral("0");
    if (digits.size() > 2) return kRefuse;
    return std::nullopt;
}

std::optional<QString> HVMinuteFormatter::correction(const QString& digits) const {
    if (digits.size() == 3 && digits.front() == QLatin1Char('0')) {
        // A digit typed after a leading zero ("05" then 7) keeps the last two;
        // they still have to be a minute, so "075" becomes 59, not 75.
        QString lastTwo = digits.right(2);
        return saturatedValue(lastTwo) >= 60 ? QStringLiteral("59") : lastTwo;
    }
    if (saturatedValue(digits) >= 60) return QStringLiteral("59");
    if (digits.size() > 2) return kRefuse;
    return std::nullopt;
}

// Zero becomes 1, and a ninth digit is refused, which caps the count at 99999999.
std::optional<QString> HVTimeFormatter::correction(const QString& digits) const {
    if (saturatedValue(digits) == 0) return QStringLiteral("1");
    if (digits.size() > 8) return kRefuse;
    return std::nullopt;
}

}  // namespace brs
