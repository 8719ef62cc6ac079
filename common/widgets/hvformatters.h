// Number formatters of the time fields: what a field shows, what it reads,
// and which partial edits it accepts or corrects while the user types. Each
// is a QValidator, so a line edit applies the same rules as it is edited.
#pragma once

#include <QString>
#include <QValidator>
#include <QVariant>
#include <optional>

namespace brs {

// True when the value holds an integer of any width and sign.
bool hvHoldsInteger(const QVariant& value);

class HVNumberFormatter : public QValidator {
    Q_OBJECT
public:
    using QValidator::QValidator;

    // The number in the display format; a null string for anything that is
    // not a number.
    QString stringForObjectValue(const QVariant& value) const;

    // The empty string reads as itself (an invalid QVariant); otherwise only
    // a string that is entirely one integer, optionally signed and preceded
    // by blanks, reads as that number. Anything else fails with
    // "Couldn't convert to integer".
    bool getObjectValue(QVariant* value, const QString& string, QString* errorDescription) const;

    // True when the edited text may stand. False otherwise; then a non-null
    // newEditingString is the correction that replaces the text.
    bool isPartialStringValid(const QString& partial, QString* newEditingString,
                              QString* errorDescription) const;

    State validate(QString& input, int& pos) const override;

protected:
    // The rule for a non-empty all-digit edit: nullopt accepts it, a string
    // replaces it, the empty string refuses it.
    virtual std::optional<QString> correction(const QString& digits) const = 0;
    virtual bool acceptsEmpty() const { return true; }
    virtual const char* displayFormat() const { return "%d"; }

    // The value of an all-digit string, saturated far above any field's range.
    static long long saturatedValue(const QString& digits);
    static const QString kRefuse;
};

class HVHour12Formatter : public HVNumberFormatter {
    Q_OBJECT
public:
    using HVNumberFormatter::HVNumberFormatter;

protected:
    std::optional<QString> correction(const QString& digits) const override;
};

class HVHour24Formatter : public HVNumberFormatter {
    Q_OBJECT
public:
    using HVNumberFormatter::HVNumberFormatter;

protected:
    std::optional<QString> correction(const QString& digits) const override;
};

class HVMinuteFormatter : public HVNumberFormatter {
    Q_OBJECT
public:
    using HVNumberFormatter::HVNumberFormatter;

protected:
    std::optional<QString> correction(const QString& digits) const override;
    const char* displayFormat() const override { return "%02d"; }
};

// A count from 1 to 99999999; an empty or zero entry becomes 1.
class HVTimeFormatter : public HVNumberFormatter {
    Q_OBJECT
public:
    using HVNumberFormatter::HVNumberFormatter;

protected:
    std::optional<QString> correction(const QString& digits) const override;
    bool acceptsEmpty() const override { return false; }
};

}  // namespace brs
