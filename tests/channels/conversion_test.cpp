// Protocol tables from the generated adaptors, argument conversion to a
// protocol's types and the registries' addresses.
#include <gtest/gtest.h>

#include <QtCore/QRegularExpression>

#include <cstdlib>

#include "brsalerterprotocol_adaptor.h"
#include "brsdaemonpnsprotocol_adaptor.h"
#include "brsdaemonprotocol_adaptor.h"
#include "brsdaemonstatusprotocol_adaptor.h"
#include "brsprefsprotocol_adaptor.h"
#include "brsstatusiteminprotocol_adaptor.h"
#include "hvprotocol.h"
#include "hvregistry.h"
#include "temp_root.h"
#include "testtypesprotocol_adaptor.h"

namespace {

// A method whose last argument is not the code would silently drop out of
// the protocol table: every method of every protocol must be in it.
TEST(Protocols, EveryDescribedMethodIsInTheTable) {
    // TestTypesProtocolAdaptor is not in this list: the next test shows that its table leaves some
    // methods out, so the count check below would fail for it.
    const std::vector<const QMetaObject*> protocols = {
        &BRSDaemonProtocolAdaptor::staticMetaObject,   &BRSDaemonStatusProtocolAdaptor::staticMetaObject,
        &BRSDaemonPNSProtocolAdaptor::staticMetaObject, &BRSAlerterProtocolAdaptor::staticMetaObject,
        &BRSPrefsProtocolAdaptor::staticMetaObject,    &BRSStatusItemInProtocolAdaptor::staticMetaObject,
    };
    // Captures the name attribute of each <method> element in the introspection XML. Each match
    // counts as one described method.
    const QRegularExpression methodName(QStringLiteral("<method name=\"([^\"]+)\""));
    for (const QMetaObject* adaptor : protocols) {
        const HVProtocol protocol(*adaptor);
        SCOPED_TRACE(protocol.interfaceName().toStdString());
        // Every daemon-facing interface must carry the same reverse-domain prefix.
        EXPECT_TRUE(protocol.interfaceName().startsWith(QStringLiteral("com.halvorn.BRS")));
        int described = 0;
        for (const auto& match : methodName.globalMatch(protocol.introspection())) {
            ++described;
            const HVProtocolMethod* method = protocol.method(match.captured(1));
            // ASSERT stops the test at the first missing method, because the dereference on the
            // next line would crash on null.
            ASSERT_NE(method, nullptr) << match.captured(1).toStdString();
            // 'y' is the D-Bus type code for a byte, so the signature must end with the trailing
            // code argument.
            EXPECT_TRUE(method->signature.endsWith(QLatin1Char('y')));
        }
        // Every described name was found above. An equal count therefore means the table holds no
        // methods beyond the described ones.
        EXPECT_EQ(std::size_t(described), protocol.methods().size());
    }
}

// Lookup by name returns null for a method kept out of the table. listing, whose result is a
// BRSAppListing, is still present.
TEST(Protocols, MethodsTheCodeCannotCoverAreLeftOut) {
    const HVProtocol protocol(TestTypesProtocolAdaptor::staticMetaObject);
    EXPECT_NE(protocol.method(QStringLiteral("listing")), nullptr);
    EXPECT_EQ(protocol.method(QStringLiteral("structArgument")), nullptr);
    EXPECT_EQ(protocol.method(QStringLiteral("withoutCode")), nullptr);
}

// An invalid QMetaType() in result means the method is expected to return nothing.
struct MethodCase {
    const char* member;
    const char* signature;
    QMetaType result;
    bool oneWay;
};

TEST(Protocols, DaemonMethodsKeepTheirKindAndTypes) {
    const HVProtocol protocol(BRSDaemonProtocolAdaptor::staticMetaObject);
    // setTCPInputDefault has no result but is not one-way. Having no return value therefore does
    // not by itself make a call one-way.
    const std::vector<MethodCase> cases = {
        {"processRule_add_refreshPrefs", "ayyyy", QMetaType::fromType<uchar>(), false},
        {"setTCPInputDefault", "iy", QMetaType(), false},
        {"setIPFWCompat", "yy", QMetaType(), true},
        {"setStealthStatus", "uy", QMetaType(), true},
        {"setNewFloodThreshold", "qy", QMetaType(), true},
        {"setAutoRespondStatus_withTime_withAction", "yiiy", QMetaType(), true},
        {"getAppListing", "y", QMetaType::fromType<BRSAppListing>(), false},
        {"getLogFlushDate", "y", QMetaType::fromType<QList<double>>(), false},
        {"getAlertUserList", "y", QMetaType::fromType<QList<QStringList>>(), false},
        {"setAlerterKeepFront_forUser", "ysy", QMetaType(), true},
    };
    for (const MethodCase& c : cases) {
        SCOPED_TRACE(c.member);
        const HVProtocolMethod* method = protocol.method(QString::fromLatin1(c.member));
        ASSERT_NE(method, nullptr);
        EXPECT_EQ(method->signature, QString::fromLatin1(c.signature));
        // resultType is compared only when a result is expected.
        EXPECT_EQ(method->returnsValue(), c.result.isValid());
        if (c.result.isValid()) {
            EXPECT_EQ(method->resultType, c.result);
        }
        EXPECT_EQ(method->oneWay, c.oneWay);
    }
}

struct ConversionCase {
    const char* name;
    QVariant value;
    QMetaType type;
    // When expected is invalid, the test requires a false return and never looks at out.
    QVariant expected;  // invalid: the conversion must fail
};

class ConversionTest : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(ConversionTest, ToProtocolType) {
    const ConversionCase& c = GetParam();
    QVariant out;
    const bool converted = hvConvertToType(c.value, c.type, out);
    EXPECT_EQ(converted, c.expected.isValid());
    if (converted) {
        // The meta type is checked on its own because QVariant equality can treat numbers of
        // different types as equal. For example, an int 5 could pass where a uchar 5 was required.
        EXPECT_EQ(out.metaType(), c.type);
        EXPECT_EQ(out, c.expected);
    }
}

// Exact and in-range numeric conversions succeed. These fail: values out of range (300 into a
// byte, -1 into uint, 0xffffffff into int), fractions (2.5 into int) and conversions across kinds
// (the string "5" into int, bytes into string). The lambda uses each name as the test's suffix, so
// names must stay valid gtest identifiers.
INSTANTIATE_TEST_SUITE_P(
    Arguments, ConversionTest,
    ::testing::Values(
        ConversionCase{"SameType", QStringLiteral("x"), QMetaType::fromType<QString>(), QStringLiteral("x")},
        ConversionCase{"IntToByte", 5, QMetaType::fromType<uchar>(), QVariant::fromValue(uchar(5))},
        ConversionCase{"BoolToByte", true, QMetaType::fromType<uchar>(), QVariant::fromValue(uchar(1))},
        ConversionCase{"WholeDoubleToInt", 2.0, QMetaType::fromType<int>(), 2},
        ConversionCase{"TooBigForAByte", 300, QMetaType::fromType<uchar>(), QVariant()},
        ConversionCase{"NegativeToUnsigned", -1, QMetaType::fromType<uint>(), QVariant()},
        ConversionCase{"TooBigForInt", 0xffffffffu, QMetaType::fromType<int>(), QVariant()},
        ConversionCase{"FractionToInt", 2.5, QMetaType::fromType<int>(), QVariant()},
        ConversionCase{"StringToInt", QStringLiteral("5"), QMetaType::fromType<int>(), QVariant()},
        ConversionCase{"DataToString", QByteArray("x"), QMetaType::fromType<QString>(), QVariant()}),
    [](const auto& info) { return info.param.name; });

// Sets or clears environment variables for one test, restoring them after.
class ScopedEnvironment {
public:
    // A null value unsets the variable. Only the first set of a name records its prior value, so
    // later sets in the same scope still restore the value from before the scope.
    void set(const char* name, const char* value) {
        if (!saved_.contains(name)) {
            const char* old = std::getenv(name);
            // nullopt marks a variable that was absent, so the destructor unsets it instead of
            // setting it to an empty string.
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    // Each name was saved once, so the map's order of restoring does not matter.
    ~ScopedEnvironment() {
        for (const auto& [name, value] : saved_) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

TEST(Registries, DaemonRegistryIsTheSystemBusUnderTheRoot) {
    brs::test::TempRoot root;
    ScopedEnvironment environment;
    // With the variable cleared, the registry falls back to the system bus socket under the
    // temporary root.
    environment.set("DBUS_SYSTEM_BUS_ADDRESS", nullptr);
    const QString underRoot =
        QString::fromStdString("unix:path=" + root.real("/var/run/dbus/system_bus_socket"));
    EXPECT_EQ(HVRegistry::daemonRegistry().address(), underRoot);
    EXPECT_EQ(getNameServer(), underRoot);
    // Once the variable is set, getNameServer returns it as given.
    environment.set("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/tmp/elsewhere");
    EXPECT_EQ(getNameServer(), QStringLiteral("unix:path=/tmp/elsewhere"));
}

TEST(Registries, SessionBusFromTheEnvironment) {
    struct Case {
        const char* sessionAddress;
        const char* runtimeDir;
        const char* expected;
    };
    // An explicit session address wins over the runtime directory. Without one, the address is
    // built from XDG_RUNTIME_DIR: /run/user/1000 gives unix:path=/run/user/1000/bus. With neither
    // variable set, the address is empty.
    const std::vector<Case> cases = {
        {"unix:path=/tmp/session", "/run/user/1000", "unix:path=/tmp/session"},
        {nullptr, "/run/user/1000", "unix:path=/run/user/1000/bus"},
        {nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        // Scoped per case, so each case's changes are undone before the next one starts.
        ScopedEnvironment environment;
        environment.set("DBUS_SESSION_BUS_ADDRESS", c.sessionAddress);
        environment.set("XDG_RUNTIME_DIR", c.runtimeDir);
        const HVRegistry session = HVRegistry::session();
        EXPECT_EQ(session.address(), QString::fromLatin1(c.expected));
        // The registry is valid exactly when the expected address is non-empty.
        EXPECT_EQ(session.isValid(), *c.expected != '\0');
    }
}

}  // namespace
