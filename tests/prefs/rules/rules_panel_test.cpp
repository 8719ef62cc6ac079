// The rules panel and its sheet, driven as a person drives them, against
// the real daemon and driver.
#include <gtest/gtest.h>

#include <QtCore/QTimer>
#include <QtGui/QUndoStack>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStackedWidget>
#include <ctime>
#include <random>

#include "brslookuphostwindow.h"
#include "brsruleexpiresheet.h"
#include "hvalertpanel.h"
#include "hvcalendarview.h"
#include "rules_fixture.h"

namespace brs::test {
namespace {

using RulesPanelTest = RulesPanelFixture;

// Looks at the ancestors only, not the widget itself: true if any of them is an HVCalendarView.
bool insidePicker(const QWidget* w) {
    for (const QWidget* p = w->parentWidget(); p != nullptr; p = p->parentWidget()) {
        if (qobject_cast<const HVCalendarView*>(p) != nullptr) return true;
    }
    return false;
}

TEST_F(RulesPanelTest, SheetAddsTheExactRecordAndUndoRedoFollowInTheDriver) {
    click(panelUi().advancedRuleNewButton);
    ASSERT_TRUE(sheet().isVisible());
    EXPECT_EQ(form().advancedNewRuleMainBox->title(), "New rule");
    EXPECT_FALSE(form().advancedNewRuleAddButton->isEnabled());
    // Index 1 is Deny. Protocol and direction stay at the sheet's starting TCP and incoming, which
    // is why the expected flags carry RULE_TCP and RULE_IN.
    choose(form().advancedNewRuleActionButton, 1);  // Deny
    // A one-digit prefix length is typed with its leading zero.
    type(form().advancedNewRuleSourceIPField, "10.0.0.0/08");
    type(form().advancedNewRuleSourcePort1Field, "a");  // completes the all-ports word
    type(form().advancedNewRuleDestIPField, "192.168.1.5");
    type(form().advancedNewRuleDestPort1Field, "8080");
    type(form().advancedNewRuleDestPort2Field, "8090");
    // "Loopback (lo0)" is stored as interface name "lo" with unit 0.
    chooseText(form().advancedNewRuleDeviceButton, "Loopback (lo0)");
    click(form().advancedNewRuleLogBox);
    type(form().advancedNewRuleCommentField, "web test");
    EXPECT_EQ(form().advancedNewRuleSourcePort1Field->text(), "all");
    ASSERT_TRUE(form().advancedNewRuleAddButton->isEnabled());
    click(form().advancedNewRuleAddButton);
    EXPECT_FALSE(sheet().isVisible());
    EXPECT_TRUE(pane_.alerts().seen.empty());

    // "/08" gives mask 8, and a bare address gives mask 32.
    rule_entry expected;
    expected.flags = RULE_DENY | RULE_TCP | RULE_IN | RULE_IFACE | RULE_LOG;
    expected.src_mask = 8;
    expected.src_addr = ipv4(10, 0, 0, 0);
    expected.dst_mask = 32;
    expected.dst_addr = ipv4(192, 168, 1, 5);
    expected.src_port = kAllPorts;
    expected.dst_port = {8080, 8090};
    expected.interface_name.set("lo");
    expected.unit = 0;
    expected.comment.set("web test");
    // The driver's listing must hold exactly this one record, compared field by field through
    // PrintTo when it fails.
    ASSERT_EQ(driverRules("getTCPInputRuleListing"), std::vector<rule_entry>{expected});
    ASSERT_EQ(panel_->source(kRuleProtocolTCP).rowCount(), 1);
    // With a mask of 8, the table shows the three masked octets as x.
    EXPECT_EQ(cell(kRuleProtocolTCP, 0, "sourceIP"), "10.x.x.x");
    EXPECT_EQ(cell(kRuleProtocolTCP, 0, "sourcePort"), "all");
    EXPECT_EQ(cell(kRuleProtocolTCP, 0, "destPort"), "8080-8090");
    EXPECT_EQ(cell(kRuleProtocolTCP, 0, "device"), "Loopback (lo0)");
    EXPECT_EQ(cell(kRuleProtocolTCP, 0, "actionText"), "Deny, log, incoming");
    // A single add is a single undo step.
    EXPECT_EQ(undoCount(), 1);

    // Undo and redo act through the menu items, so the driver and the table must both follow them.
    trigger("editUndoMenuItem");
    EXPECT_TRUE(driverRules("getTCPInputRuleListing").empty());
    EXPECT_EQ(panel_->source(kRuleProtocolTCP).rowCount(), 0);
    trigger("editRedoMenuItem");
    EXPECT_EQ(driverRules("getTCPInputRuleListing"), std::vector<rule_entry>{expected});
    EXPECT_EQ(panel_->source(kRuleProtocolTCP).rowCount(), 1);

    // The same rule again: refused, and nothing to undo for it.
    click(panelUi().advancedRuleNewButton);
    type(form().advancedNewRuleSourceIPField, "10.0.0.0/08");
    type(form().advancedNewRuleSourcePort1Field, "all");
    type(form().advancedNewRuleDestIPField, "192.168.1.5");
    type(form().advancedNewRuleDestPort1Field, "8080");
    type(form().advancedNewRuleDestPort2Field, "8090");
    chooseText(form().advancedNewRuleDeviceButton, "Loopback (lo0)");
    choose(form().advancedNewRuleActionButton, 1);
    click(form().advancedNewRuleLogBox);
    type(form().advancedNewRuleCommentField, "another comment");  // the comment does not count
    click(form().advancedNewRuleAddButton);
    // The duplicate is refused with an alert; the undo count and the listing keep their sizes.
    EXPECT_EQ(pane_.alerts().countTitled("Rule already exists."), 1);
    EXPECT_EQ(undoCount(), 1);
    EXPECT_EQ(driverRules("getTCPInputRuleListing").size(), 1u);
}

// Calls the pane's location call-back the moment an alert comes up, inside
// the alert's event loop, as the daemon's call would arrive there.
class LocationChangeDuringAlerts : public QObject {
public:
    // The filter watches every object in the application from construction until destruction.
    explicit LocationChangeDuringAlerts(BRSPrefsController& pane) : pane_(pane) {
        qApp->installEventFilter(this);
    }
    ~LocationChangeDuringAlerts() override { qApp->removeEventFilter(this); }
    int calls = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Only the Show of the alert panel, found by its object name, triggers the call-back;
        // calls counts how often that happened.
        if (event->type() == QEvent::Show &&
            watched->objectName() == QLatin1String(kHVAlertPanelName)) {
            ++calls;
            pane_.updateLocation();
        }
        // Returning false lets the Show reach the alert as usual.
        return false;
    }

private:
    BRSPrefsController& pane_;
};

// A redo that finds its rule already there shows "Rule already exists.";
// a location change arriving while that alert is up clears the undo stack
// only once the redo has returned.
TEST_F(RulesPanelTest, ALocationChangeDuringAnUndoStepsAlertWaitsForTheStep) {
    const rule_entry rule = makeRule(RULE_TCP | RULE_IN | RULE_DENY, 2525, "twice");
    // Deleting the added rule gives the undo step that the rest of the test walks.
    ASSERT_EQ(addFromElsewhere(rule), 0);
    ASSERT_TRUE(tableHasRows(kRuleProtocolTCP, 1));
    panelUi().advancedRuleTabView->setCurrentIndex(kRuleProtocolTCP);
    panel_->table(kRuleProtocolTCP)->selectRow(0);
    click(panelUi().advancedRuleDeleteButton);
    ASSERT_TRUE(tableHasRows(kRuleProtocolTCP, 0));
    ASSERT_EQ(undoCount(), 1);
    // Undo adds the rule back, redo deletes it again; then another client
    // adds it, so the next undo finds it there.
    trigger("editUndoMenuItem");
    ASSERT_TRUE(tableHasRows(kRuleProtocolTCP, 1));
    trigger("editRedoMenuItem");
    ASSERT_TRUE(tableHasRows(kRuleProtocolTCP, 0));
    ASSERT_EQ(addFromElsewhere(rule), 0);
    ASSERT_TRUE(tableHasRows(kRuleProtocolTCP, 1));

    // Armed only now, so the call-back fires only for the alert of the undo below.
    LocationChangeDuringAlerts location(pane_.pane());
    QUndoStack& stack = pane_.pane().mainTabUndoStack();
    // The undo re-adds the deleted rule, but another client has already added it. The daemon
    // refuses it, and the alert's event loop receives the location change.
    trigger("editUndoMenuItem");  // adds the rule again: "Rule already exists."
    EXPECT_EQ(location.calls, 1);
    EXPECT_EQ(pane_.alerts().countTitled("Rule already exists."), 1);
    // The clearing waited for the step, then ran.
    ASSERT_TRUE(serveUntil([&] { return stack.count() == 0; }));
    EXPECT_EQ(stack.index(), 0);
    EXPECT_FALSE(stack.canUndo());
    EXPECT_FALSE(stack.canRedo());
    // The driver holds one copy of the rule: the one added from elsewhere, with the refused add
    // changing nothing.
    EXPECT_EQ(driverRules("getTCPInputRuleListing"), std::vector<rule_entry>{withoutCounters(rule)});
}

TEST_F(RulesPanelTest, EditKeepsUntouchedFieldsAndUndoRestoresTheOldRule) {
    rule_entry old = makeRule(RULE_TCP | RULE_IN | RULE_ALLOW, 2222, "edit me");
    // Expires one day (86400 s) ahead, so the test can see that the edit keeps a field the edit
    // never touched.
    old.expires = static_cast<uint32_t>(std::time(nullptr)) + 86400;
    ASSERT_EQ(addFromElsewhere(old), 0);
    ASSERT_TRUE(tableHasRows(kRuleProtocolTCP, 1));

    panel_->table(kRuleProtocolTCP)->selectRow(0);
    EXPECT_EQ(panelUi().advancedRuleCommentField->text(), "edit me");
    EXPECT_TRUE(panelUi().advancedRuleEditButton->isEnabled());
    click(panelUi().advancedRuleEditButton);
    ASSERT_TRUE(sheet().isVisible());
    EXPECT_EQ(form().advancedNewRuleMainBox->title(), "Edit rule");
    EXPECT_EQ(form().advancedNewRuleAddButton->text(), "Save");
    EXPECT_EQ(form().advancedNewRuleSourceIPField->text(), "any");
    EXPECT_EQ(form().advancedNewRuleDestPort1Field->text(), "2222");
    EXPECT_EQ(form().advancedNewRuleDeviceButton->currentText(), "All devices");
    // Only the destination port is changed, so the expected record is the old one with dst_port
    // {2223, 2223}.
    type(form().advancedNewRuleDestPort1Field, "2223");
    click(form().advancedNewRuleAddButton);

    rule_entry edited = old;
    edited.dst_port = {2223, 2223};
    EXPECT_EQ(driverRules("getTCPInputRuleListing"),
              std::vector<rule_entry>{withoutCounters(edited)});
    EXPECT_EQ(cell(kRuleProtocolTCP, 0, "destPort"), "2223");
    // Undo puts back the old record whole, expiry and comment included, and redo puts back the
    // edited one.
    trigger("editUndoMenuItem");
    EXPECT_EQ(driverRules("getTCPInputRuleListing"), std::vector<rule_entry>{withoutCounters(old)});
    trigger("editRedoMenuItem");
    EXPECT_EQ(driverRules("getTCPInputRuleListing"),
              std::vector<rule_entry>{withoutCounters(edited)});
}

TEST_F(RulesPanelTest, RuleOnAnAbsentInterfaceKeepsItWhenEdited) {
    rule_entry vpn = makeRule(RULE_UDP | RULE_OUT | RULE_DENY | RULE_IFACE, 1194, "vpn");
    // Interface tun with unit 7 is one the machine lacks, so no device row matches it.
    vpn.interface_name.set("tun");
    vpn.unit = 7;
    ASSERT_EQ(addFromElsewhere(vpn), 0);
    ASSERT_TRUE(serveUntil([&] { return panel_->source(kRuleProtocolUDP).rowCount() == 1; }));
    // The table names the interface instead of another device's row.
    EXPECT_EQ(cell(kRuleProtocolUDP, 0, "device"), "tun7");

    panelUi().advancedRuleTabView->setCurrentIndex(kRuleProtocolUDP);
    panel_->table(kRuleProtocolUDP)->selectRow(0);
    click(panelUi().advancedRuleEditButton);
    // The device pop-up gains an entry for the missing interface, so saving writes back tun and 7
    // instead of another device.
    EXPECT_EQ(form().advancedNewRuleDeviceButton->currentText(), "tun7 (not present)");
    type(form().advancedNewRuleCommentField, "vpn down");
    click(form().advancedNewRuleAddButton);
    rule_entry expected = vpn;
    expected.comment.set("vpn down");
    EXPECT_EQ(driverRules("getUDPOutputRuleListing"),
              std::vector<rule_entry>{withoutCounters(expected)});
}

TEST_F(RulesPanelTest, AskRuleFromTheAlertApplicationAppearsWithoutAClick) {
    // An Ask rule carries Deny and Alert with it, and the table names it "Ask, alert, incoming".
    rule_entry ask = makeRule(RULE_TCP | RULE_IN | RULE_ASK | RULE_DENY | RULE_ALERT, 22);
    ASSERT_EQ(addFromElsewhere(ask), 0);
    ASSERT_TRUE(tableHasRows(kRuleProtocolTCP, 1));
    EXPECT_EQ(cell(kRuleProtocolTCP, 0, "actionText"), "Ask, alert, incoming");

    // The selected rule stays selected when another one arrives before it.
    panel_->table(kRuleProtocolTCP)->selectRow(0);
    rule_entry out = makeRule(RULE_TCP | RULE_OUT | RULE_ALLOW, 25, "mail");
    rule_entry in = makeRule(RULE_TCP | RULE_IN | RULE_ALLOW, 80, "web");
    // Both rules arrive while row 0 is selected; the incoming one lands before it, so the
    // selection has to follow the rule and not the row number.
    ASSERT_EQ(addFromElsewhere(out), 0);
    ASSERT_EQ(addFromElsewhere(in), 0);
    ASSERT_TRUE(tableHasRows(kRuleProtocolTCP, 3));
    EXPECT_EQ(cell(kRuleProtocolTCP, 2, "comment"), "mail");  // outgoing rules come last
    const QModelIndexList selected =
        panel_->table(kRuleProtocolTCP)->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    // The selected row is still the Ask rule on port 22.
    EXPECT_EQ(cell(kRuleProtocolTCP, selected.first().row(), "destPort"), "22");

    // An edited Ask rule keeps its forced alert and its direction.
    click(panelUi().advancedRuleEditButton);
    EXPECT_EQ(form().advancedNewRuleActionButton->currentText(), "Ask");
    EXPECT_FALSE(form().advancedNewRuleDirectionButton->isEnabled());
    EXPECT_TRUE(form().advancedNewRuleAlertBox->isChecked());
    EXPECT_FALSE(form().advancedNewRuleAlertBox->isEnabled());
    click(form().advancedNewRuleCloseButton);

    // Delete, then undo it.
    click(panelUi().advancedRuleDeleteButton);
    EXPECT_EQ(driverRules("getTCPInputRuleListing").size(), 1u);
    trigger("editUndoMenuItem");
    EXPECT_EQ(driverRules("getTCPInputRuleListing").size(), 2u);
}

// Any rule the sheet can make comes back unchanged through the sheet: open
// for editing, then built again from the controls.
TEST_F(RulesPanelTest, GeneratedRulesRoundTripThroughTheSheet) {
    // The fixed seed makes rule i the same on every run, so a failure names a rule that can be
    // rebuilt.
    std::mt19937 random(42);
    // pick(n) returns a value from 0 to n - 1.
    auto pick = [&](uint32_t n) { return static_cast<uint32_t>(random() % n); };
    for (int i = 0; i < 300; ++i) {
        rule_entry rule;
        const int protocol = static_cast<int>(pick(3));
        const bool in = pick(2) == 0;
        // Ask exists only for incoming TCP, and is drawn one time in four there.
        const bool ask = protocol == kRuleProtocolTCP && in && pick(4) == 0;
        rule.flags = (protocol == 0   ? RULE_TCP
                      : protocol == 1 ? RULE_UDP
                                      : RULE_ICMP) |
                     (in ? RULE_IN : RULE_OUT);
        if (ask) {
            rule.flags |= RULE_ASK | RULE_DENY | RULE_ALERT;
        } else {
            rule.flags |= pick(2) ? RULE_ALLOW : RULE_DENY;
            if (pick(2)) rule.flags |= RULE_ALERT;
            if (pick(2)) rule.flags |= RULE_LOG;
            // Keep state is drawn only for incoming Allow rules.
            if ((rule.flags & RULE_ALLOW) && in && pick(2)) rule.flags |= RULE_KEEP_STATE;
        }
        for (auto [mask, address] : {std::pair{&rule.src_mask, &rule.src_addr},
                                     std::pair{&rule.dst_mask, &rule.dst_addr}}) {
            // Byte-aligned masks, odd ones (20, 1, 31) and the two ends (0 and 32).
            const uint16_t masks[] = {0, 8, 16, 24, 32, 20, 1, 31};
            *mask = masks[pick(8)];
            *address = static_cast<uint32_t>(random());
            // A mask of 0 stores the address as all ones.
            if (*mask == 0) *address = 0xFFFFFFFF;
            // Masks of 8, 16 and 24 get all host bits set: mask 8 ORs in 0x00FFFFFF. Masks 1, 20
            // and 31 keep random host bits.
            if (*mask % 8 == 0 && *mask > 0 && *mask < 32) *address |= 0xFFFFFFFFu >> *mask;
        }
        // ICMP types 0-255; the type fields let the user type the last one
        // only up to 18, but a stored range stays as it is.
        const uint32_t bound = protocol == kRuleProtocolICMP ? 256 : 65536;
        auto ports = [&] {
            const uint16_t low = static_cast<uint16_t>(pick(bound));
            switch (pick(3)) {
                case 0:
                    return kAllPorts;
                case 1:
                    return port_pair{low, low};
                default:
                    // The high end never passes bound - 1: with low 65000, pick(536) adds at most
                    // 535, which gives 65535, so it fits uint16_t.
                    return port_pair{low, static_cast<uint16_t>(low + pick(bound - low))};
            }
        };
        rule.src_port = ports();
        // ICMP has no destination ports, so that pair stays at its default.
        rule.dst_port = protocol == kRuleProtocolICMP ? port_pair{} : ports();
        // No interface, lo unit 0, or an absent tun7, in equal shares.
        switch (pick(3)) {
            case 0:
                break;
            case 1:
                rule.flags |= RULE_IFACE;
                rule.interface_name.set("lo");
                break;
            default:
                rule.flags |= RULE_IFACE;
                rule.interface_name.set("tun");
                rule.unit = 7;
                break;
        }
        if (pick(2)) rule.comment.set("rule " + std::to_string(i));
        if (pick(8) == 0) rule.comment.set(std::string(60, 'w'));  // longer than the sheet types
        // Expiry lies one hour plus up to 100000 s ahead, so every drawn date is in the future.
        if (pick(2)) rule.expires = static_cast<uint32_t>(std::time(nullptr)) + 3600 + pick(100000);

        // The record goes into the controls and is rebuilt from them; any field lost or changed on
        // the way fails the comparison. Closing resets the sheet for the next rule.
        sheet().openForEdit(rule);
        EXPECT_EQ(sheet().createRuleDataForAdvanced(), rule) << "rule " << i;
        sheet().advancedNewRuleCloseAction();
    }
}

TEST_F(RulesPanelTest, SheetKeepsItsControlsConsistent) {
    click(panelUi().advancedRuleNewButton);
    const auto& f = form();
    // Ask forces incoming, alert and no log.
    click(f.advancedNewRuleLogBox);
    // Index 2 is Ask: direction locked, Alert forced on and locked, Log off, Keep state disabled.
    choose(f.advancedNewRuleActionButton, 2);
    EXPECT_FALSE(f.advancedNewRuleDirectionButton->isEnabled());
    EXPECT_TRUE(f.advancedNewRuleAlertBox->isChecked());
    EXPECT_FALSE(f.advancedNewRuleAlertBox->isEnabled());
    EXPECT_FALSE(f.advancedNewRuleLogBox->isChecked());
    EXPECT_FALSE(f.advancedNewRuleStateBox->isEnabled());
    // UDP has no Ask: the first action, and the direction is free again.
    choose(f.advancedNewRuleProtocolButton, kRuleProtocolUDP);
    EXPECT_EQ(f.advancedNewRuleActionButton->count(), 2);
    EXPECT_EQ(f.advancedNewRuleActionButton->currentIndex(), 0);
    EXPECT_TRUE(f.advancedNewRuleDirectionButton->isEnabled());
    EXPECT_TRUE(f.advancedNewRuleStateBox->isEnabled());
    // Keep state is for incoming rules only, so outgoing disables it.
    choose(f.advancedNewRuleDirectionButton, kRuleDirectionOut);
    EXPECT_FALSE(f.advancedNewRuleStateBox->isEnabled());

    // ICMP: types instead of ports, no destination ports needed.
    type(f.advancedNewRuleSourceIPField, "a");
    type(f.advancedNewRuleSourcePort1Field, "8");
    type(f.advancedNewRuleDestIPField, "1.2.3.4");
    // Add stays off because UDP still needs a destination port.
    EXPECT_FALSE(f.advancedNewRuleAddButton->isEnabled());
    // Switching to ICMP relabels the source as types and swaps the destination view, which is
    // enough to enable Add.
    choose(f.advancedNewRuleProtocolButton, kRuleProtocolICMP);
    EXPECT_EQ(f.advancedNewRuleSourceTextField->text(), "of types");
    EXPECT_EQ(f.advancedNewRuleDestMainView->currentWidget(), f.advancedNewRuleDestView2);
    EXPECT_TRUE(f.advancedNewRuleAddButton->isEnabled());
    // The type fields filter keystrokes with their own bounds.
    type(f.advancedNewRuleSourcePort2Field, "19");
    EXPECT_EQ(f.advancedNewRuleSourcePort2Field->text(), "18");
    type(f.advancedNewRuleSourcePort2Field, "3");
    // A range from 8 down to 3 is refused with "Bad ICMP type." The sheet stays open with the
    // first type field selected.
    click(f.advancedNewRuleAddButton);
    EXPECT_EQ(pane_.alerts().countTitled("Bad ICMP type."), 1);
    EXPECT_TRUE(sheet().isVisible());
    EXPECT_EQ(f.advancedNewRuleSourcePort1Field->selectedText(), "8");

    // A wildcard before a number is typed, but refused when submitted.
    choose(f.advancedNewRuleProtocolButton, kRuleProtocolTCP);
    type(f.advancedNewRuleSourcePort2Field, "");
    type(f.advancedNewRuleDestPort1Field, "80");
    type(f.advancedNewRuleDestIPField, "1.x.3.4");
    EXPECT_EQ(f.advancedNewRuleDestIPField->text(), "1.x.3.4");
    click(f.advancedNewRuleAddButton);
    EXPECT_EQ(pane_.alerts().countTitled("Bad IP address."), 1);
    EXPECT_TRUE(sheet().isVisible());
    // A prefix length of one digit must be typed with its leading zero, so "/4" stops at "/".
    type(f.advancedNewRuleDestIPField, "1.2.3.4/4");  // the 4 is refused
    EXPECT_EQ(f.advancedNewRuleDestIPField->text(), "1.2.3.4/");
    // Thirty-three characters are typed, and the field keeps 32.
    type(f.advancedNewRuleCommentField, QString(33, QLatin1Char('c')));
    EXPECT_EQ(f.advancedNewRuleCommentField->text().size(), 32);
    // Closing sends nothing, so both outgoing listings the sheet was set to stay empty.
    click(f.advancedNewRuleCloseButton);
    EXPECT_FALSE(sheet().isVisible());
    EXPECT_TRUE(driverRules("getTCPOutputRuleListing").empty());
    EXPECT_TRUE(driverRules("getICMPOutputRuleListing").empty());
}

TEST_F(RulesPanelTest, ExpirySheetSetsNeverOrRefusesThePast) {
    click(panelUi().advancedRuleNewButton);
    const auto& f = form();
    BRSRuleExpireSheet& expiry = sheet().expireSheet();
    click(f.advancedNewRuleChangeExpireButton);
    ASSERT_TRUE(expiry.isVisible());
    // Two months back is in the past; Set is refused with an alert, and the sheet stays open.
    expiry.calendar().prevMonth();
    expiry.calendar().prevMonth();
    click(expiry.findChild<QPushButton*>("advancedExpireSetButton"));
    EXPECT_EQ(pane_.alerts().countTitled("Expiration date has passed."), 1);
    EXPECT_TRUE(expiry.isVisible());
    // Closing without a date leaves the rule set never to expire.
    click(expiry.findChild<QPushButton*>("advancedExpireCloseButton"));
    EXPECT_FALSE(expiry.isVisible());
    EXPECT_EQ(f.advancedNewRuleExpireField->text(), "Never");

    // A date ahead is shown and stored.
    click(f.advancedNewRuleChangeExpireButton);
    expiry.calendar().nextMonth();
    click(expiry.findChild<QPushButton*>("advancedExpireSetButton"));
    EXPECT_FALSE(expiry.isVisible());
    EXPECT_NE(f.advancedNewRuleExpireField->text(), "Never");
    type(f.advancedNewRuleSourceIPField, "any");
    type(f.advancedNewRuleSourcePort1Field, "all");
    type(f.advancedNewRuleDestIPField, "any");
    type(f.advancedNewRuleDestPort1Field, "443");
    click(f.advancedNewRuleAddButton);
    const auto rules = driverRules("getTCPInputRuleListing");
    ASSERT_EQ(rules.size(), 1u);
    // The stored expiry is exactly the calendar's value, and it lies ahead of now.
    EXPECT_EQ(rules[0].expires, static_cast<uint32_t>(expiry.calendar().getTimeoutValue()));
    EXPECT_GT(rules[0].expires, static_cast<uint32_t>(std::time(nullptr)));
}

TEST_F(RulesPanelTest, LogDetailsOpenTheSheetFilledFromTheRecord) {
    // Starts on another main tab, so the switch to tab 0 on the request can be seen.
    mainTabs()->setCurrentIndex(4);
    rule_entry record;
    record.flags = RULE_UDP | RULE_OUT | RULE_DENY | RULE_LOG | RULE_ALERT | RULE_IFACE;
    record.src_mask = record.dst_mask = 32;
    record.src_addr = ipv4(10, 1, 2, 3);
    record.dst_addr = ipv4(8, 8, 8, 8);
    record.src_port = {40000, 40000};
    record.dst_port = {53, 53};
    record.interface_name.set("lo");
    record.comment.set("from the log");
    emit pane_.pane().ruleSheetRequested(record);

    ASSERT_TRUE(sheet().isVisible());
    const auto& f = form();
    EXPECT_EQ(mainTabs()->currentIndex(), 0);
    // Protocol, direction, device, addresses and ports come from the record, while action, alert,
    // log, comment and expiry start fresh: Allow, both boxes clear, no comment, never.
    EXPECT_EQ(f.advancedNewRuleMainBox->title(), "New rule");
    EXPECT_EQ(f.advancedNewRuleProtocolButton->currentText(), "UDP");
    EXPECT_EQ(f.advancedNewRuleDirectionButton->currentIndex(), kRuleDirectionOut);
    EXPECT_EQ(f.advancedNewRuleActionButton->currentText(), "Allow");
    EXPECT_FALSE(f.advancedNewRuleAlertBox->isChecked());
    EXPECT_FALSE(f.advancedNewRuleLogBox->isChecked());
    EXPECT_TRUE(f.advancedNewRuleCommentField->text().isEmpty());
    EXPECT_EQ(f.advancedNewRuleExpireField->text(), "Never");
    EXPECT_EQ(f.advancedNewRuleDeviceButton->currentText(), "Loopback (lo0)");
    EXPECT_EQ(f.advancedNewRuleSourceIPField->text(), "10.1.2.3");
    EXPECT_EQ(f.advancedNewRuleSourcePort1Field->text(), "40000");
    EXPECT_EQ(f.advancedNewRuleDestIPField->text(), "8.8.8.8");
    EXPECT_EQ(f.advancedNewRuleDestPort1Field->text(), "53");
    EXPECT_TRUE(f.advancedNewRuleAddButton->isEnabled());
    click(f.advancedNewRuleAddButton);
    const auto rules = driverRules("getUDPOutputRuleListing");
    ASSERT_EQ(rules.size(), 1u);
    // What is stored follows the sheet, not the record: Allow, with no alert or log bits.
    EXPECT_EQ(rules[0].flags, RULE_UDP | RULE_OUT | RULE_ALLOW | RULE_IFACE);
    EXPECT_EQ(rules[0].dst_addr, ipv4(8, 8, 8, 8));
}

TEST_F(RulesPanelTest, HostLookUpFillsTheAddressField) {
    click(panelUi().advancedRuleNewButton);
    BRSLookupHostWindow& lookup = sheet().lookupWindow();
    auto* name = lookup.findChild<QLineEdit*>("lookupHostNameField");
    auto* status = lookup.findChild<QLabel*>("lookupHostStatusField");
    auto* button = lookup.findChild<QPushButton*>("lookupHostLookupButton");
    // The system's resolver, for a name every system knows.
    click(form().advancedNewRuleDestLookupButton);
    ASSERT_TRUE(lookup.isVisible());
    type(name, "localhost");
    click(button);
    EXPECT_FALSE(lookup.isVisible());
    EXPECT_EQ(form().advancedNewRuleDestIPField->text(), "127.0.0.1");

    // A name without an address leaves the window open and the field as it was.
    lookup.setResolver([](const QString&) { return std::nullopt; });
    click(form().advancedNewRuleSourceLookupButton);
    // The name field is empty when the window opens again.
    EXPECT_TRUE(name->text().isEmpty());
    type(name, "nowhere");
    click(button);
    EXPECT_TRUE(lookup.isVisible());
    EXPECT_EQ(status->text(), "Host not found");
    EXPECT_TRUE(form().advancedNewRuleSourceIPField->text().isEmpty());
    click(lookup.findChild<QPushButton*>("lookupHostCancelButton"));
    EXPECT_FALSE(lookup.isVisible());
}

TEST_F(RulesPanelTest, ButtonsMenusAndServicesAndEveryControlIsNamed) {
    int assistants = 0;
    QObject::connect(&pane_.pane(), &BRSPrefsController::setupAssistantRequested,
                     [&] { ++assistants; });
    // The assistant opens modally: closed as soon as it is up, so the click returns.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    });
    closer.start(20);
    click(panelUi().advancedRuleSetupAssistantButton);
    closer.stop();
    EXPECT_EQ(assistants, 1);

    // An empty tab has nothing to edit or delete.
    panelUi().advancedRuleTabView->setCurrentIndex(kRuleProtocolICMP);
    EXPECT_FALSE(panelUi().advancedRuleEditButton->isEnabled());
    EXPECT_FALSE(panelUi().advancedRuleDeleteButton->isEnabled());
    QAction* edit = panel_->contextMenu()->findChild<QAction*>("advancedRuleEditMenuItem");
    ASSERT_NE(edit, nullptr);
    EXPECT_FALSE(pane_.pane().validateMenuItem(edit));

    // A service from a port field's menu fills protocol and ports.
    click(panelUi().advancedRuleNewButton);
    auto* services = sheet().findChild<QMenu*>("advancedNewRuleDestServiceMenu");
    ASSERT_NE(services, nullptr);
    for (QAction* service : services->actions()) {
        // Choosing DNS sets the protocol to UDP and the destination port to 53.
        if (service->text() == "DNS") service->trigger();
    }
    EXPECT_EQ(form().advancedNewRuleProtocolButton->currentText(), "UDP");
    EXPECT_EQ(form().advancedNewRuleDestPort1Field->text(), "53");
    // Closing the lock ends the edit without sending it.
    type(form().advancedNewRuleSourceIPField, "any");
    type(form().advancedNewRuleSourcePort1Field, "all");
    type(form().advancedNewRuleDestIPField, "any");
    // Clicking the lock closes it; once authorization is gone, the open sheet is hidden and its
    // rule is never sent, so the UDP input listing stays empty.
    QTest::mouseClick(pane_.window().findChild<QToolButton*>("pantherAuthViewButton"),
                      Qt::LeftButton);
    ASSERT_TRUE(serveUntil([&] { return !pane_.pane().isAuthorized(); }));
    EXPECT_FALSE(sheet().isVisible());
    EXPECT_TRUE(driverRules("getUDPInputRuleListing").empty());

    // Every control a person reaches has a name a screen reader can say.
    std::vector<QWidget*> roots = {panel_, &sheet(), &sheet().expireSheet(),
                                   &sheet().lookupWindow()};
    for (QWidget* root : roots) {
        for (QWidget* w : root->findChildren<QWidget*>()) {
            const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                                 qobject_cast<QComboBox*>(w) ||
                                 qobject_cast<QAbstractItemView*>(w) ||
                                 qobject_cast<QTabWidget*>(w);
            // The date picker's own controls are its own widget's concern.
            if (!control || !w->isVisibleTo(root) || insidePicker(w)) continue;
            // A combo box's pop-up list is part of that combo box and has no name of its own to
            // check.
            if (qobject_cast<QAbstractItemView*>(w) && w->parentWidget()->inherits("QComboBox"))
                continue;
            const auto* button = qobject_cast<QAbstractButton*>(w);
            // A button's own text counts as its name; every other control needs an accessible
            // name.
            const bool named =
                !w->accessibleName().isEmpty() || (button && !button->text().isEmpty());
            EXPECT_TRUE(named) << w->metaObject()->className() << " "
                               << w->objectName().toStdString() << " in "
                               << root->objectName().toStdString();
        }
    }
}

}  // namespace
}  // namespace brs::test
