// The one-byte authentication code and the canonical bytes it is computed over.
#include <gtest/gtest.h>

#include <QtCore/QPointF>

#include "canonical_bytes.h"
#include "hvdaemonauthorizer.h"

namespace {

// The explicit size keeps embedded NUL and high bytes, which the single-argument constructor would
// cut at the first NUL.
QByteArray bytes(const char* text, int size) { return QByteArray(text, size); }

// One table row: the test's name suffix, the 32-bit key, the components the code is computed over,
// and the expected code byte.
struct CodeCase {
    const char* name;
    quint32 key;
    QVariantList components;
    quint8 code;
};

class CodeTest : public ::testing::TestWithParam<CodeCase> {};

// The code must be exactly one byte equal to the table's value, and authenticateComponents must
// accept the code the same authorizer produced.
TEST_P(CodeTest, CodeOverComponents) {
    const CodeCase& c = GetParam();
    const HVDaemonAuthorizer authorizer(c.key);
    const QByteArray code = authorizer.authenticationDataForComponents(c.components);
    ASSERT_EQ(code.size(), 1);
    EXPECT_EQ(quint8(code[0]), c.code);
    EXPECT_TRUE(authorizer.authenticateComponents(c.components, code));
}

// k0..k3 of 0x01020304 are 1, 2, 3, 4: the byte 5 gives 3 ^ (4 + (1 ^ 10)) = 12.
// With every key byte 0xff, 0xff gives 0xff ^ (0xff + (0xff ^ 0x01)) = 0x02,
// each step modulo 256.
INSTANTIATE_TEST_SUITE_P(
    Authorizer, CodeTest,
    ::testing::Values(
        CodeCase{"OneByte", 0x01020304, {QByteArray("\x05")}, 0x0c},
        CodeCase{"EveryStepModulo256", 0xffffffff, {bytes("\xff", 1)}, 0x02},
        CodeCase{"EmptyAndOtherComponentsSkipped", 0x01020304,
                 {QByteArray(), QVariant(42), QStringLiteral("text"), QByteArray("\x05")}, 0x0c},
        CodeCase{"ByteTwiceInOneComponent", 0x5a17c0de, {QByteArray("AA")}, 0},
        CodeCase{"ByteTwiceInTwoComponents", 0x5a17c0de, {QByteArray("A"), QByteArray("A")}, 0},
        CodeCase{"KeyZero", 0, {QByteArray("any message at all"), QByteArray("\xff")}, 0},
        CodeCase{"PortsOnly", 0x5a17c0de, {QVariant(7), QVariant(9u), QVariant()}, 0},
        CodeCase{"NoComponents", 0x5a17c0de, {}, 0}),
    [](const auto& info) { return info.param.name; });

// 0x5a17c0de splits into k0..k3 = 0x5a, 0x17, 0xc0, 0xde. The 0x01020304 → 1, 2, 3, 4 reading in
// the table relies on this same order.
TEST(Authorizer, KeyBytesMostSignificantFirst) {
    const HVDaemonAuthorizer authorizer(0x5a17c0de);
    EXPECT_EQ(authorizer.authkey(), (std::array<quint8, 4>{0x5a, 0x17, 0xc0, 0xde}));
}

// Splitting "abcde" across components, reversing it, or mixing in a non-byte component all give
// the same code. The code therefore depends on which bytes occur, not on where they sit.
TEST(Authorizer, CodeIgnoresOrderOfBytesAndComponents) {
    const HVDaemonAuthorizer authorizer(0x5a17c0de);
    const QByteArray expected = authorizer.authenticationDataForComponents({QByteArray("abcde")});
    const std::vector<QVariantList> orders = {
        {QByteArray("de"), QByteArray("abc")},
        {QByteArray("edcba")},
        {QByteArray("c"), QVariant(1), QByteArray("eab"), QByteArray("d")},
    };
    for (const QVariantList& components : orders) {
        EXPECT_EQ(authorizer.authenticationDataForComponents(components), expected);
    }
    // A byte's value does count: not every message has the same code.
    EXPECT_NE(authorizer.authenticationDataForComponents({QByteArray("abcdf")}), expected);
}

// 0x0c is the OneByte row's code. A wrong byte, a correct byte followed by another, and empty data
// are all refused.
TEST(Authorizer, ReceivedDataMustBeTheOneByteCode) {
    const HVDaemonAuthorizer authorizer(0x01020304);
    const QVariantList components{QByteArray("\x05")};
    EXPECT_TRUE(authorizer.authenticateComponents(components, QByteArray("\x0c")));
    EXPECT_FALSE(authorizer.authenticateComponents(components, QByteArray("\x0d")));
    EXPECT_FALSE(authorizer.authenticateComponents(components, QByteArray("\x0c\x0c")));
    EXPECT_FALSE(authorizer.authenticateComponents(components, QByteArray()));
}

// A call's code equals the code over one component: the member name's bytes followed by each
// argument's canonical bytes. Here that is the byte 0x01 for uchar 1 and the UTF-8 of "bob".
TEST(Authorizer, CallCodeCoversMemberAndArguments) {
    const HVDaemonAuthorizer authorizer(0x5a17c0de);
    const auto codeOf = [&](const QByteArray& component) {
        return quint8(authorizer.authenticationDataForComponents({component})[0]);
    };
    EXPECT_EQ(authorizer.codeForCall(QStringLiteral("getNameServer"), {}), codeOf("getNameServer"));
    EXPECT_EQ(authorizer.codeForCall(QStringLiteral("setStatusMode_forUser"),
                                     {QVariant::fromValue(uchar(1)), QStringLiteral("bob")}),
              codeOf(QByteArray("setStatusMode_forUser\x01" "bob")));
}

struct CanonicalCase {
    const char* name;
    QVariant value;
    QByteArray bytes;
};

class CanonicalTest : public ::testing::TestWithParam<CanonicalCase> {};

// Comparing hex strings makes a failure print readable bytes. Numbers are fixed-width big-endian
// (-2 as int32 is ff ff ff fe, and 1.0 is its IEEE double), and arrays are their elements' bytes
// joined with no separators or lengths.
TEST_P(CanonicalTest, Bytes) {
    EXPECT_EQ(hvCanonicalBytes(GetParam().value).toHex(), GetParam().bytes.toHex());
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, CanonicalTest,
    ::testing::Values(
        CanonicalCase{"Data", QByteArray("a\0b", 3), bytes("a\0b", 3)},
        CanonicalCase{"StringAsUtf8", QStringLiteral("é"), QByteArray("\xc3\xa9")},
        CanonicalCase{"Byte", QVariant::fromValue(uchar(0x7f)), QByteArray("\x7f")},
        CanonicalCase{"Bool", true, QByteArray("\x01")},
        CanonicalCase{"Unsigned16BigEndian", QVariant::fromValue(ushort(0x1234)), QByteArray("\x12\x34")},
        CanonicalCase{"Int32BigEndian", -2, QByteArray("\xff\xff\xff\xfe")},
        CanonicalCase{"Unsigned32BigEndian", 0x01020304u, QByteArray("\x01\x02\x03\x04")},
        CanonicalCase{"DoubleIeeeBigEndian", 1.0, bytes("\x3f\xf0\0\0\0\0\0\0", 8)},
        CanonicalCase{"DataArray", QVariant::fromValue(QList<QByteArray>{"a", "", "bc"}), QByteArray("abc")},
        CanonicalCase{"StringArray", QStringList{"a", "b"}, QByteArray("ab")},
        CanonicalCase{"NumberArray", QVariant::fromValue(QList<int>{1, -1}),
                      bytes("\0\0\0\x01\xff\xff\xff\xff", 8)},
        CanonicalCase{"EmptyDateArray", QVariant::fromValue(QList<double>{}), QByteArray()}),
    [](const auto& info) { return info.param.name; });

// A QPointF and an invalid QVariant have no canonical form, so asking for their bytes throws
// HVCanonicalTypeError rather than returning empty data.
TEST(Canonical, TypeWithoutCanonicalFormIsAFault) {
    EXPECT_THROW(hvCanonicalBytes(QVariant(QPointF(1, 2))), HVCanonicalTypeError);
    EXPECT_THROW(hvCanonicalBytes(QVariant()), HVCanonicalTypeError);
}

}  // namespace
