// The formatters of the rule editor's fields: what a field shows for a
// value, what value a text stands for, and which edits it lets through as
// the user types. Each is a QValidator, so a line edit filters every
// keystroke (and every paste) with the same rules. A refused edit keeps the
// field's previous text; a proposed replacement becomes the field's text.
#pragma once

#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtGui/QValidator>

#include "notation/rulenotation.h"

namespace brs {

// The four operations every field formatter has.
class HVFieldFormatter : public QValidator {
    Q_OBJECT
public:
    using QValidator::QValidator;

    virtual QString stringForObjectValue(const QVariant& value) const = 0;
    // False, with errorDescription set, when the text has no value here or
    // there is no place (value is null) to put it.
    virtual bool getObjectValue(QVariant* value, const QString& string,
                                QString* errorDescription) const = 0;
    // No field shows rich text: always a null string.
    QString attributedStringForObjectValue(const QVariant& value) const;
    // True when the edited text may stand. False otherwise; then a non-null
    // newEditingString is the text that replaces it.
    virtual bool isPartialStringValid(const QString& partial, QString* newEditingString,
                                      QString* errorDescription) const = 0;

    State validate(QString& input, int& pos) const override;
};

// The first letter of a localized word, in lower and upper case, and the
// word: typing that letter into an empty field completes the word, and
// erasing one letter of the word empties the field.
class HVWordCompletion {
public:
    explicit HVWordCompletion(QString word);
    const QString& word() const { return word_; }
    // The replacement for an edit outside the field's own characters:
    // the word, the empty text, or nullopt (the edit is refused).
    std::optional<QString> proposal(const QString& partial) const;

private:
    QString word_;
    QChar lower_;
    QChar upper_;
};

// Source and destination addresses: digits, "x", "." and "/", at most 18
// characters, at most four components, a prefix length only after a whole
// address ("/" then 0-32), and the any-address word.
class HVIPFormatter : public HVFieldFormatter {
    Q_OBJECT
public:
    explicit HVIPFormatter(QObject* parent = nullptr,
                           const QString& anyWord = NotationWords::localized().any);
    QString stringForObjectValue(const QVariant& value) const override;
    bool getObjectValue(QVariant* value, const QString& string,
                        QString* errorDescription) const override;
    bool isPartialStringValid(const QString& partial, QString* newEditingString,
                              QString* errorDescription) const override;

private:
    HVWordCompletion any_;
};

// The port and ICMP type fields: digits up to a bound. A value above the
// bound proposes the bound. The first field of a side also takes the
// all-ports word.
class HVPortFieldFormatter : public HVFieldFormatter {
    Q_OBJECT
public:
    // An empty allWord: the field takes numbers only.
    HVPortFieldFormatter(QObject* parent, int maximum, const QString& allWord);
    int maximum() const { return maximum_; }
    QString stringForObjectValue(const QVariant& value) const override;
    bool getObjectValue(QVariant* value, const QString& string,
                        QString* errorDescription) const override;
    bool isPartialStringValid(const QString& partial, QString* newEditingString,
                              QString* errorDescription) const override;

private:
    int maximum_;
    std::optional<HVWordCompletion> all_;
};

// First port field of TCP and UDP rules: 0-65535 or the all-ports word.
class HVPortFormatter : public HVPortFieldFormatter {
    Q_OBJECT
public:
    explicit HVPortFormatter(QObject* parent = nullptr,
                             const QString& allWord = NotationWords::localized().all)
        : HVPortFieldFormatter(parent, 65535, allWord) {}
};

// Second port field of TCP and UDP rules: 0-65535.
class HVPortFormatterT : public HVPortFieldFormatter {
    Q_OBJECT
public:
    explicit HVPortFormatterT(QObject* parent = nullptr) : HVPortFieldFormatter(parent, 65535, {}) {}
};

// First type field of ICMP rules: 0-65535 or the all-ports word.
class HVPortFormatterICMP : public HVPortFieldFormatter {
    Q_OBJECT
public:
    explicit HVPortFormatterICMP(QObject* parent = nullptr,
                                 const QString& allWord = NotationWords::localized().all)
        : HVPortFieldFormatter(parent, 65535, allWord) {}
};

// Second type field of ICMP rules: 0-18.
class HVPortFormatterTICMP : public HVPortFieldFormatter {
    Q_OBJECT
public:
    explicit HVPortFormatterTICMP(QObject* parent = nullptr) : HVPortFieldFormatter(parent, 18, {}) {}
};

// Whole numbers from 1 up; a 0 beeps and becomes 1.
class HVIntegerFormatter : public HVFieldFormatter {
    Q_OBJECT
public:
    using HVFieldFormatter::HVFieldFormatter;
    QString stringForObjectValue(const QVariant& value) const override;
    bool getObjectValue(QVariant* value, const QString& string,
                        QString* errorDescription) const override;
    bool isPartialStringValid(const QString& partial, QString* newEditingString,
                              QString* errorDescription) const override;
};

// A rule's comment: at most 32 characters.
class HVCommentFormatter : public HVFieldFormatter {
    Q_OBJECT
public:
    static constexpr int kMaximumLength = 32;
    using HVFieldFormatter::HVFieldFormatter;
    QString stringForObjectValue(const QVariant& value) const override;
    bool getObjectValue(QVariant* value, const QString& string,
                        QString* errorDescription) const override;
    bool isPartialStringValid(const QString& partial, QString* newEditingString,
                              QString* errorDescription) const override;
};

}  // namespace brs
