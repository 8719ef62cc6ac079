/*
 * Types into a real QLineEdit that has a formatter as its validator, one key event per character,
 * so each keystroke is filtered as a person's would be. It then checks the formatters' conversions
 * between text and values. typed builds a fresh field for each run, optionally seeded with start
 * text, and returns whatever text the validator let through. The typing cases pair a key sequence
 * with the text left afterwards.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <memory>

#include "notation/hvrulefieldformatters.h"
#include "qt_app.h"

namespace brs {
namespace {

// A line edit with a formatter, typed into as a person types.
class FieldFormatters : public ::testing::Test {
protected:
    void SetUp() override { test::notationApp(); }

    QString typed(HVFieldFormatter* formatter, const QString& keys, const QString& start = {}) {
        QLineEdit field;
        field.setText(start);
        field.setValidator(formatter);
        field.show();
        field.setFocus();
        // The cursor goes after the start text without selecting it, so keys add at the end.
        field.end(false);
        for (QChar key : keys) {
            // Backspace goes as its own key so the validator sees a deletion. Characters outside
            // ASCII, such as the é in the comment test, are sent as an event that carries only
            // their text.
            if (key == u'\b') QTest::keyClick(&field, Qt::Key_Backspace);
            else if (key.unicode() < 0x80) QTest::keyClicks(&field, QString(key));
            else QTest::sendKeyEvent(QTest::Click, &field, Qt::Key_unknown, QString(key), Qt::NoModifier);
        }
        return field.text();
    }
};

struct TypingCase {
    const char* keys;    // "\b" is a backspace
    const char* result;  // the field's text afterwards
};

TEST_F(FieldFormatters, AddressFieldFiltersEveryKeystroke) {
    const TypingCase cases[] = {
        {"a", "any"},                  // the first letter completes the word
        {"A", "any"},
        {"a\b", ""},                   // erasing one letter clears it
        {"a1", "any"},                 // nothing is typed after the word
        {"192.168.1.5", "192.168.1.5"},
        {"10.x.x.x", "10.x.x.x"},
        {"1.xx", "1.x"},               // no two wildcards in a row
        {"1.2.3.4.5", "1.2.3.45"},     // no fifth component
        {"1.x.3.4", "1.x.3.4"},        // typed; refused only when submitted
        {"1.2.3.4/", "1.2.3.4/"},
        {"1.2.x.4/", "1.2.x.4"},       // no mask after a wildcard
        {"1.2.3/", "1.2.3"},           // nor after a partial address
        {"1.2.3.4/4", "1.2.3.4/"},     // first mask digit 0-3
        {"1.2.3.4/33", "1.2.3.4/3"},   // at most 32
        {"1.2.3.4/32", "1.2.3.4/32"},
        {"1.2.3.4/245", "1.2.3.4/24"},  // no third mask digit
        {"1.2.3.4//", "1.2.3.4/"},
        {"12b3", "123"},               // other characters are refused
        {"255.255.255.255/321", "255.255.255.255/32"},  // 18 characters at most
        {"n", ""},
    };
    for (const TypingCase& c : cases) {
        SCOPED_TRACE(c.keys);
        EXPECT_EQ(typed(new HVIPFormatter(nullptr, QStringLiteral("any")), QString::fromLatin1(c.keys)),
                  QString::fromLatin1(c.result));
    }
    // Digits after the word, typed at its end, are refused too.
    EXPECT_EQ(typed(new HVIPFormatter(nullptr, QStringLiteral("any")), QStringLiteral("1"),
                    QStringLiteral("any")),
              QStringLiteral("any"));
    // Backspace at the end of the completed word clears all of it, not one letter.
    EXPECT_EQ(typed(new HVIPFormatter(nullptr, QStringLiteral("any")), QStringLiteral("\b"),
                    QStringLiteral("any")),
              QString());
}

// A digit that would pass the bound gives the bound instead: 6553 then 6 proposes 65535. For the
// second ICMP field, 1 then 9 proposes 18. The first ICMP field takes 300, so it is not held to 18
// while typing.
TEST_F(FieldFormatters, PortFieldsKeepDigitsWithinTheirBounds) {
    struct {
        const char* formatter;
        const char* keys;
        const char* result;
    } cases[] = {
        {"port", "80", "80"},
        {"port", "65535", "65535"},
        {"port", "65536", "65535"},  // above the bound proposes the bound
        {"port", "99999", "65535"},
        {"port", "a", "all"},
        {"port", "A", "all"},
        {"port", "a\b", ""},
        {"port", "8x", "8"},
        {"port", "-", ""},
        {"portT", "2048", "2048"},
        {"portT", "70000", "65535"},
        {"portT", "a", ""},           // the second field has no word
        {"icmp", "a", "all"},
        {"icmp", "300", "300"},
        {"icmpT", "18", "18"},
        {"icmpT", "19", "18"},
        {"icmpT", "5a", "5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.formatter) + " " + c.keys);
        const std::string name = c.formatter;
        HVFieldFormatter* formatter = nullptr;
        // Only the first-field formatters get the word all; the T ones take no word, so a typed a
        // is refused.
        if (name == "port") formatter = new HVPortFormatter(nullptr, "all");
        else if (name == "portT") formatter = new HVPortFormatterT();
        else if (name == "icmp") formatter = new HVPortFormatterICMP(nullptr, "all");
        else formatter = new HVPortFormatterTICMP();
        EXPECT_EQ(typed(formatter, QString::fromLatin1(c.keys)), QString::fromLatin1(c.result));
    }
}

TEST_F(FieldFormatters, IntegerAndCommentFields) {
    // A typed zero is raised to 1, and a letter after a digit is refused.
    EXPECT_EQ(typed(new HVIntegerFormatter(), QStringLiteral("0")), QStringLiteral("1"));
    EXPECT_EQ(typed(new HVIntegerFormatter(), QStringLiteral("105")), QStringLiteral("105"));
    EXPECT_EQ(typed(new HVIntegerFormatter(), QStringLiteral("1x")), QStringLiteral("1"));
    const QString thirtyTwo(32, QLatin1Char('c'));
    EXPECT_EQ(typed(new HVCommentFormatter(), thirtyTwo), thirtyTwo);
    EXPECT_EQ(typed(new HVCommentFormatter(), thirtyTwo + u'd'), thirtyTwo);  // the 33rd is refused
    // Thirty-two é are accepted and the 33rd character is refused, so the limit counts characters,
    // not UTF-8 bytes.
    const QString wide(32, QChar(0x00E9));
    EXPECT_EQ(typed(new HVCommentFormatter(), wide + u'd'), wide);
}

TEST_F(FieldFormatters, ValuesAndTheirTexts) {
    HVPortFormatter port(nullptr, QStringLiteral("all"));
    QVariant value;
    QString error;
    // Digits come back as an int value and the word as a string value.
    ASSERT_TRUE(port.getObjectValue(&value, QStringLiteral("443"), &error));
    EXPECT_EQ(value, QVariant(443));
    ASSERT_TRUE(port.getObjectValue(&value, QStringLiteral("all"), &error));
    EXPECT_EQ(value, QVariant(QStringLiteral("all")));
    // With a null value pointer the conversion fails and sets the error text.
    EXPECT_FALSE(port.getObjectValue(nullptr, QStringLiteral("1"), &error));
    EXPECT_EQ(error, QStringLiteral("Couldn't convert to integer"));
    EXPECT_EQ(port.stringForObjectValue(QVariant(80)), QStringLiteral("80"));
    EXPECT_EQ(port.stringForObjectValue(QVariant(QStringLiteral("all"))), QStringLiteral("all"));

    HVIntegerFormatter integer;
    EXPECT_FALSE(integer.getObjectValue(&value, QStringLiteral("12a"), &error));
    EXPECT_EQ(error, QStringLiteral("Couldn't convert to integer"));
    // A value that is not a number gives a null text.
    EXPECT_TRUE(integer.stringForObjectValue(QVariant(QStringLiteral("x"))).isNull());

    HVIPFormatter address(nullptr, QStringLiteral("any"));
    // The address formatter fails on a valid address when given no value pointer, with its own
    // error text; an int value has no attributed text.
    EXPECT_FALSE(address.getObjectValue(nullptr, QStringLiteral("1.2.3.4"), &error));
    EXPECT_EQ(error, QStringLiteral("Couldn't convert to string"));
    EXPECT_TRUE(address.attributedStringForObjectValue(QVariant(1)).isNull());
}

}  // namespace
}  // namespace brs
