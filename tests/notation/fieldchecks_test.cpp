/*
 * Drives checkIPField, the check on an address field, two port fields and a protocol pop-up, and
 * populateControlWithValues, on real Qt widgets. The fixture swaps the alert panel runner for one
 * that records each title and returns 0, so a refusal shows no modal panel and its alert can be
 * counted. Each check sets the three texts and the protocol index before the call. A result of 1
 * is acceptance; 0 is a refusal with one alert and the offending field's whole text selected.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <array>
#include <vector>

#include "hvalertpanel.h"
#include "notation/rulenotationfields.h"
#include "qt_app.h"

namespace brs {
namespace {

// The submission checks on real fields; the alerts they raise are caught
// instead of run modally.
class FieldChecks : public ::testing::Test {
protected:
    void SetUp() override {
        test::notationApp();
        // Added in this order so protocol index 2 is ICMP, which the ICMP cases below rely on.
        protocol_.addItems({"TCP", "UDP", "ICMP"});
        hvSetAlertPanelRunner([this](const HVAlertPanel& panel) {
            alerts_.push_back(panel.title);
            return 0;
        });
    }
    // An empty runner is set back, since the recording one captures this fixture and would outlive
    // it.
    void TearDown() override { hvSetAlertPanelRunner({}); }

    int check(const char* address, const char* first, const char* second, int protocolIndex = 0) {
        address_.setText(QString::fromLatin1(address));
        port1_.setText(QString::fromLatin1(first));
        port2_.setText(QString::fromLatin1(second));
        protocol_.setCurrentIndex(protocolIndex);
        return checkIPField(&address_, &port1_, &port2_, QPixmap(), words_, &protocol_);
    }
    std::array<QLineEdit*, 3> fields() { return {&address_, &port1_, &port2_}; }
    // The field whose whole text is selected after a refusal.
    QLineEdit* selectedField() {
        for (QLineEdit* field : {&address_, &port1_, &port2_}) {
            // Empty fields are passed over, since their empty selection would equal their empty
            // text.
            if (!field->text().isEmpty() && field->selectedText() == field->text()) return field;
        }
        return nullptr;
    }

    NotationWords words_;
    QLineEdit address_, port1_, port2_;
    QComboBox protocol_;
    std::vector<QString> alerts_;
};

TEST_F(FieldChecks, GoodFieldsPassWithoutAlert) {
    EXPECT_EQ(check("10.x.x.x", "80", ""), 1);
    EXPECT_EQ(check("any", "all", ""), 1);
    EXPECT_EQ(check("192.168.1.5/20", "1024", "2048"), 1);
    EXPECT_EQ(check("1.2.3.4", "0", "18", 2), 1);
    EXPECT_TRUE(alerts_.empty());
}

// Equal ports, as in 80-80, and a descending ICMP range, 9-3, are refused on the first port field;
// 65536 past the top is refused on the second.
TEST_F(FieldChecks, BadFieldsAlertAndSelectTheOffendingField) {
    struct {
        const char* address;
        const char* first;
        const char* second;
        int protocol;
        const char* alert;
        int field;  // 0 address, 1 first port, 2 second port
    } cases[] = {
        {"1.x.3.4", "80", "", 0, "Bad IP address.", 0},
        {"1.2.3.4.5", "80", "", 1, "Bad IP address.", 0},
        {"1.2.3.4/", "80", "", 0, "Bad IP address.", 0},
        {"1.2.3.4", "80", "80", 0, "Bad port number.", 1},
        {"1.2.3.4", "1", "65536", 1, "Bad port number.", 2},
        {"1.2.3.4", "70000", "", 0, "Bad port number.", 1},
        {"1.2.3.4", "9", "3", 2, "Bad ICMP type.", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.address) + " " + c.first + "-" + c.second);
        // Cleared so each case counts only its own alert.
        alerts_.clear();
        EXPECT_EQ(check(c.address, c.first, c.second, c.protocol), 0);
        ASSERT_EQ(alerts_.size(), 1u);
        EXPECT_EQ(alerts_[0], QString::fromLatin1(c.alert));
        EXPECT_EQ(selectedField(), fields()[c.field]);
    }
}

TEST_F(FieldChecks, DevicePopUpListsTheDescriptionsInOrder) {
    protocol_.addItem("stale");
    // The stale item must be gone: the pop-up ends with only the descriptions, in the order given.
    populateControlWithValues(&protocol_, {{"eth0", "Ethernet (eth0)"}, {"all", "All devices"}});
    ASSERT_EQ(protocol_.count(), 2);
    EXPECT_EQ(protocol_.itemText(0), QStringLiteral("Ethernet (eth0)"));
    EXPECT_EQ(protocol_.itemText(1), QStringLiteral("All devices"));
}

}  // namespace
}  // namespace brs
