/*
 * Tests the HV number formatters behind the time fields. isPartialStringValid accepts, corrects or
 * refuses each partial edit by the field's range, and validate applies the same correction as a
 * QValidator. getObjectValue reads a single integer from the text, and stringForObjectValue
 * formats number values only.
 */
#include <gtest/gtest.h>

#include <memory>

#include "hvformatters.h"

namespace brs {
namespace {

// What an edit ends as: the text that stands, or "<refused>".
QString afterEdit(const HVNumberFormatter& formatter, const QString& edited) {
    QString corrected;
    if (formatter.isPartialStringValid(edited, &corrected, nullptr)) return edited;
    // corrected starts null, so a null result means the edit was refused, while an empty but not
    // null string would be a correction to empty.
    return corrected.isNull() ? QStringLiteral("<refused>") : corrected;
}

struct EditCase {
    const char* formatter;
    const char* edited;
    const char* result;
};

std::unique_ptr<HVNumberFormatter> make(const std::string& name) {
    if (name == "hour12") return std::make_unique<HVHour12Formatter>();
    if (name == "hour24") return std::make_unique<HVHour24Formatter>();
    if (name == "minute") return std::make_unique<HVMinuteFormatter>();
    // Any other name, "time" included, gives a time formatter.
    return std::make_unique<HVTimeFormatter>();
}

TEST(Formatters, PartialEditsAreAcceptedCorrectedOrRefused) {
    // Values out of range are clamped: "13" becomes 12 for hour12 and "75" becomes 59 for minute.
    // hour24 turns anything above 23 into 0, and the time field takes at most eight digits.
    // Leading zeros are stripped for minutes ("057" becomes 57) but refused for hour12 ("007").
    const EditCase cases[] = {
        {"hour12", "", ""},
        {"hour12", "1", "1"},
        {"hour12", "12", "12"},
        {"hour12", "13", "12"},
        {"hour12", "0", "1"},
        {"hour12", "00", "1"},
        {"hour12", "99999999999", "12"},
        {"hour12", "007", "<refused>"},
        {"hour12", "1a", "<refused>"},
        {"hour24", "0", "0"},
        {"hour24", "23", "23"},
        {"hour24", "24", "0"},
        {"hour24", "99", "0"},
        {"hour24", "2 ", "<refused>"},
        {"minute", "7", "7"},
        {"minute", "59", "59"},
        {"minute", "75", "59"},
        {"minute", "057", "57"},
        {"minute", "075", "59"},
        {"minute", "591", "59"},
        {"minute", "", ""},
        {"minute", "a5", "<refused>"},
        {"time", "", "1"},
        {"time", "0", "1"},
        {"time", "000", "1"},
        {"time", "99999999", "99999999"},
        {"time", "123456789", "<refused>"},
        {"time", "-5", "<refused>"},
    };
    for (const EditCase& c : cases) {
        auto formatter = make(c.formatter);
        EXPECT_EQ(afterEdit(*formatter, QString::fromLatin1(c.edited)),
                  QString::fromLatin1(c.result))
            << c.formatter << " \"" << c.edited << "\"";
    }
}

TEST(Formatters, ValidatorAppliesTheCorrectionToTheField) {
    HVMinuteFormatter minute;
    QString text = QStringLiteral("75");
    int pos = 2;
    EXPECT_EQ(minute.validate(text, pos), QValidator::Acceptable);
    // An edit the formatter corrects counts as Acceptable, and the text itself is rewritten to the
    // correction.
    EXPECT_EQ(text, QStringLiteral("59"));
    text = QStringLiteral("5x");
    EXPECT_EQ(minute.validate(text, pos), QValidator::Invalid);
}

TEST(Formatters, ReadingAcceptsOnlyOneWholeInteger) {
    HVHour24Formatter formatter;
    struct Case {
        const char* text;
        bool ok;
        QVariant value;
    };
    // Reading applies no range: "-3" and leading spaces pass, and an empty text reads as a null
    // value. Trailing text, inner spaces and numbers too large for an int fail.
    const Case cases[] = {
        {"", true, QVariant()},
        {"12", true, 12},
        {"  7", true, 7},
        {"-3", true, -3},
        {"12a", false, QVariant()},
        {"1 2", false, QVariant()},
        {"99999999999", false, QVariant()},
    };
    for (const Case& c : cases) {
        // Set first so that a read which succeeds can be seen to have replaced it.
        QVariant value = QStringLiteral("untouched");
        QString error;
        EXPECT_EQ(formatter.getObjectValue(&value, QString::fromLatin1(c.text), &error), c.ok)
            << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        } else {
            EXPECT_EQ(error, QStringLiteral("Couldn't convert to integer")) << c.text;
        }
    }
}

TEST(Formatters, DisplayFormatsOnlyNumbers) {
    // Minutes are padded to two digits, hours are not, and a string or a null value gives a null
    // string.
    EXPECT_EQ(HVMinuteFormatter().stringForObjectValue(5), QStringLiteral("05"));
    EXPECT_EQ(HVHour12Formatter().stringForObjectValue(5), QStringLiteral("5"));
    EXPECT_TRUE(HVHour12Formatter().stringForObjectValue(QStringLiteral("5")).isNull());
    EXPECT_TRUE(HVTimeFormatter().stringForObjectValue(QVariant()).isNull());
}

}  // namespace
}  // namespace brs
