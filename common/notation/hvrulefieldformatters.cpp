/*
 * Implements the rule editor's field formatters, each of which converts between a field's value
 * and its text and decides, keystroke by keystroke, whether an edited text may stand. validate
 * connects this to QValidator. An accepted text is Acceptable, a refusal (a null replacement) is
 * Invalid, and a proposal replaces the input. The address and port fields share HVWordCompletion,
 * so typing the first letter of the any or all word completes it. The anonymous-namespace helpers
 * keep the digit checks, the capped number value and the refuse/propose convention in one place.
 */
#include "notation/hvrulefieldformatters.h"

#include "hvformatters.h"

#include <QtCore/QRegularExpression>
#include <QtWidgets/QApplication>

namespace brs {

namespace {

// The whole alphabet of an address text apart from the any word; "x" stands for a wildcard
// component.
const QString kIPCharacters = QStringLiteral("1234567890x./");
constexpr int kIPMaximumLength = 18;

// True only for a non-empty run of ASCII 0-9, so each caller handles the empty field before
// calling this.
bool allDigits(QStringView text) {
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    }
    return !text.isEmpty();
}

// The value of an all-digit text, saturated far above every bound here.
long long digitsValue(QStringView digits) {
    long long value = 0;
    for (QChar c : digits) {
        // The cap keeps value * 10 within long long for a pasted text of any length:
        // "99999999999999" stops at 1,000,000,000, still above 65535, so the bound checks still
        // refuse it.
        value = std::min(value * 10 + (c.unicode() - '0'), 1'000'000'000LL);
    }
    return value;
}

// The pattern allows leading blanks and a sign but nothing trailing; toInt then fails on values
// outside int, such as "3000000000", and false is returned.
bool isWholeNumber(const QString& string, int* number) {
    static const QRegularExpression wholeInteger(QStringLiteral("^\\s*[+-]?\\d+$"));
    bool ok = wholeInteger.match(string).hasMatch();
    if (ok) *number = string.trimmed().toInt(&ok);
    return ok;
}


// A null replacement is the refusal signal that validate turns into Invalid.
bool refuse(QString* newEditingString) {
    if (newEditingString != nullptr) *newEditingString = QString();
    return false;
}

bool propose(QString* newEditingString, const QString& text) {
    // A proposal is never null, so the empty proposal is told from a refusal.
    if (newEditingString != nullptr) *newEditingString = text.isNull() ? QStringLiteral("") : text;
    // The edited text itself is not accepted; validate substitutes the proposal for it.
    return false;
}

// Any text is a value here; only a missing destination fails.
bool textAsValue(QVariant* value, const QString& string, QString* errorDescription) {
    if (value == nullptr) {
        if (errorDescription != nullptr)
            *errorDescription = QStringLiteral("Couldn't convert to string");
        return false;
    }
    *value = string;
    return true;
}

// The address grammar after the character set and the length are known to
// be right: no "xx", at most four components, and a "/" only after four
// components without wildcards, followed by a prefix length 0-32.
bool validAddressShape(const QString& text) {
    // Rejects a doubled wildcard such as "10.xx".
    if (text.contains(QStringLiteral("xx"))) return false;
    const qsizetype slash = text.indexOf(QLatin1Char('/'));
    const QString dotted = slash < 0 ? text : text.left(slash);
    // More than three dots would mean more than four components.
    if (dotted.count(QLatin1Char('.')) > 3) return false;
    // Without a slash, incomplete addresses such as "10." or "10.x" may stand while typing.
    if (slash < 0) return true;
    if (dotted.count(QLatin1Char('.')) != 3 || dotted.contains(QLatin1Char('x'))) return false;
    const QStringView bits = QStringView(text).mid(slash + 1);
    // An empty prefix after "/" stands while typing; three or more prefix digits never do.
    if (bits.size() > 2) return false;
    if (bits.size() >= 1 && (bits[0] < QLatin1Char('0') || bits[0] > QLatin1Char('3')))
        return false;
    // The first digit 0-3 was checked above, so "3" stands, "32" passes and "33" is refused.
    if (bits.size() == 2 && (!allDigits(bits) || digitsValue(bits) > 32)) return false;
    return true;
}

}  // namespace

QString HVFieldFormatter::attributedStringForObjectValue(const QVariant&) const {
    return QString();
}

// A proposal is never null (propose turns it into an empty string), so an empty proposal clears
// the field instead of being refused; the cursor goes to the end of the new text.
QValidator::State HVFieldFormatter::validate(QString& input, int& pos) const {
    QString replacement;
    if (isPartialStringValid(input, &replacement, nullptr)) return Acceptable;
    if (replacement.isNull()) return Invalid;
    input = replacement;
    pos = static_cast<int>(input.size());
    return Acceptable;
}

HVWordCompletion::HVWordCompletion(QString word) : word_(std::move(word)) {
    // An empty word leaves both letters null; proposal returns nullopt for it before they are
    // used.
    const QString first = word_.toLower().left(1);
    lower_ = first.isEmpty() ? QChar() : first[0];
    upper_ = first.isEmpty() ? QChar() : first.toUpper()[0];
}

std::optional<QString> HVWordCompletion::proposal(const QString& partial) const {
    if (word_.isEmpty() || partial.isEmpty()) return std::nullopt;
    const QChar last = partial.back();
    // With the word "any", typing "a" or "A" into an empty field gives "any".
    if (partial.size() == 1 && (last == lower_ || last == upper_) && partial != word_) return word_;
    // Erasing the word's last letter leaves a text ending in its
    // second-to-last letter: the field empties.
    if (word_.size() >= 2 && last == word_[word_.size() - 2] && partial.size() <= word_.size() &&
        word_.startsWith(partial)) {
        return QStringLiteral("");
    }
    return std::nullopt;
}

HVIPFormatter::HVIPFormatter(QObject* parent, const QString& anyWord)
    : HVFieldFormatter(parent), any_(anyWord) {}

QString HVIPFormatter::stringForObjectValue(const QVariant& value) const {
    return value.toString();
}

bool HVIPFormatter::getObjectValue(QVariant* value, const QString& string,
                                   QString* errorDescription) const {
    return textAsValue(value, string, errorDescription);
}

bool HVIPFormatter::isPartialStringValid(const QString& partial, QString* newEditingString,
                                         QString*) const {
    // The empty field and the complete any word always stand.
    if (partial.isEmpty() || partial == any_.word()) return true;
    const bool charactersFit = std::all_of(partial.begin(), partial.end(),
                                           [](QChar c) { return kIPCharacters.contains(c); });
    // Only text outside the address alphabet, or longer than 18 characters, goes to word
    // completion.
    if (!charactersFit || partial.size() > kIPMaximumLength) {
        std::optional<QString> proposal = any_.proposal(partial);
        return proposal ? propose(newEditingString, *proposal) : refuse(newEditingString);
    }
    // The shape check sees only texts made of address characters within the length limit; refuse
    // sets the null replacement and yields false.
    return validAddressShape(partial) || refuse(newEditingString);
}

HVPortFieldFormatter::HVPortFieldFormatter(QObject* parent, int maximum, const QString& allWord)
    : HVFieldFormatter(parent), maximum_(maximum) {
    // With no word, all_ stays empty and the field takes numbers only.
    if (!allWord.isEmpty()) all_.emplace(allWord);
}

QString HVPortFieldFormatter::stringForObjectValue(const QVariant& value) const {
    // A value holding an integer is written in decimal; any other value, such as the all-ports
    // word, is written as its text.
    if (hvHoldsInteger(value)) return QString::asprintf("%d", value.toInt());
    return value.toString();
}

bool HVPortFieldFormatter::getObjectValue(QVariant* value, const QString& string,
                                          QString* errorDescription) const {
    if (value == nullptr) {
        if (errorDescription != nullptr)
            *errorDescription = QStringLiteral("Couldn't convert to integer");
        return false;
    }
    int number = 0;
    // The empty text stays text and a whole number becomes an int; anything else, including a
    // number too large for int, is kept as text.
    if (string.isEmpty())
        *value = string;
    else if (isWholeNumber(string, &number))
        *value = number;
    else
        *value = string;  // the all-ports word
    return true;
}

bool HVPortFieldFormatter::isPartialStringValid(const QString& partial, QString* newEditingString,
                                                QString*) const {
    if (partial.isEmpty() || (all_ && partial == all_->word())) return true;
    if (allDigits(partial)) {
        // Leading zeros are allowed: "0080" counts as 80.
        if (digitsValue(partial) <= maximum_) return true;
        // With the ICMP type bound of 18, typing "19" makes the field read "18".
        return propose(newEditingString, QString::number(maximum_));
    }
    if (all_) {
        std::optional<QString> proposal = all_->proposal(partial);
        if (proposal) return propose(newEditingString, *proposal);
    }
    return refuse(newEditingString);
}

QString HVIntegerFormatter::stringForObjectValue(const QVariant& value) const {
    if (hvHoldsInteger(value)) return QString::asprintf("%d", value.toInt());
    return QString();
}

bool HVIntegerFormatter::getObjectValue(QVariant* value, const QString& string,
                                        QString* errorDescription) const {
    int number = 0;
    // Fails both when there is nowhere to store the value and when the text is not a whole number
    // in int range.
    if (value == nullptr || !isWholeNumber(string, &number)) {
        if (errorDescription != nullptr)
            *errorDescription = QStringLiteral("Couldn't convert to integer");
        return false;
    }
    *value = number;
    return true;
}

bool HVIntegerFormatter::isPartialStringValid(const QString& partial, QString* newEditingString,
                                              QString*) const {
    if (partial.isEmpty()) return true;
    if (!allDigits(partial)) return refuse(newEditingString);
    // Leading zeros count as their value, so "01" stands and "00" goes on to the beep.
    if (digitsValue(partial) != 0) return true;
    QApplication::beep();
    return propose(newEditingString, QStringLiteral("1"));
}

QString HVCommentFormatter::stringForObjectValue(const QVariant& value) const {
    return value.toString();
}

bool HVCommentFormatter::getObjectValue(QVariant* value, const QString& string,
                                        QString* errorDescription) const {
    return textAsValue(value, string, errorDescription);
}

bool HVCommentFormatter::isPartialStringValid(const QString& partial, QString* newEditingString,
                                              QString*) const {
    // Characters as the user sees them, not UTF-16 units.
    if (partial.toUcs4().size() <= kMaximumLength) return true;
    // A paste that would make the comment 33 characters long is refused, and the old text stays.
    return refuse(newEditingString);
}

}  // namespace brs
