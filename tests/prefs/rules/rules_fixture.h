// The rules panel in the open pane against the real daemon, driver and bus:
// the lock is opened through polkit's stand-in, and the driver's tables are
// read back through the daemon's listings.
#pragma once

#include <QtGui/QAction>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolButton>
#include <ostream>
#include <span>
#include <vector>

#include "../../daemon/rule_records.h"
#include "brsrulesheet.h"
#include "brsrulespanel.h"
#include "hvtables.h"
#include "pane_fixture.h"
#include "records/codes.h"
#include "ui_brsrulesheet.h"
#include "ui_brsrulespanel.h"

namespace brs {
// Test failures show a rule's fields.
inline void PrintTo(const rule_entry& r, std::ostream* out) {
    *out << "{flags " << std::hex << r.flags << std::dec << ", src " << std::hex << r.src_addr
         << std::dec << "/" << r.src_mask << " " << r.src_port.low << "-" << r.src_port.high
         << ", dst " << std::hex << r.dst_addr << std::dec << "/" << r.dst_mask << " "
         << r.dst_port.low << "-" << r.dst_port.high << ", iface " << r.interface_name.str()
         << r.unit << ", expires " << r.expires << ", \"" << r.comment.str() << "\"}";
}
}  // namespace brs

namespace brs::test {

// Packs four octets, the first in the top byte, into a host-order address: ipv4(10, 0, 0, 0) is
// 0x0A000000.
inline constexpr uint32_t ipv4(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return (a << 24) | (b << 16) | (c << 8) | d;
}

// A record as the driver lists it, without its counters and links.
inline rule_entry withoutCounters(rule_entry r) {
    // Hit counts and list links are cleared so that records read back compare equal to expected
    // records, which the tests build without them.
    r.hits = 0;
    r.next = r.prev = 0;
    return r;
}

inline QByteArray ruleBytes(const rule_entry& rule) {
    // The record's encoded bytes are copied into a QByteArray, the form the daemon calls take.
    const auto bytes = encodeRecord(rule);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<qsizetype>(bytes.size()));
}

class RulesPanelFixture : public ::testing::Test {
protected:
    // The daemon must be up before the pane opens, and the lock must open before the panel's
    // controls can act.
    void SetUp() override {
        pane_.startDaemon();
        pane_.openPane();
        ASSERT_TRUE(pane_.unlocks());
        // Takes the first BRSRulesPanel found under the window.
        panel_ = pane_.window().findChild<BRSRulesPanel*>();
        ASSERT_NE(panel_, nullptr);
        link_ = pane_.daemonLink();
        ASSERT_TRUE(link_);
    }

    BRSRuleSheet& sheet() { return panel_->sheet(); }
    const Ui::BRSRuleSheet& form() { return sheet().ui(); }
    const Ui::BRSRulesPanel& panelUi() { return panel_->ui(); }

    static void type(QLineEdit* field, const QString& text) {
        // Focus and select-all make the typed text replace the field's contents. Keys go through
        // the field's filtering, so a refused keystroke is simply missing from the result.
        field->setFocus();
        field->selectAll();
        // Typing nothing would leave the selection in place, so Delete erases it instead.
        if (text.isEmpty())
            QTest::keyClick(field, Qt::Key_Delete);
        else
            QTest::keyClicks(field, text);
    }
    static void choose(QComboBox* popup, int index) {
        // Setting the index and emitting activated together act like a person's choice, even for
        // the item already shown.
        popup->setCurrentIndex(index);
        emit popup->activated(index);
    }
    static void chooseText(QComboBox* popup, const QString& text) {
        const int index = popup->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        choose(popup, index);
    }
    // A real mouse click, so the button must be visible and enabled to react.
    static void click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    // Menu actions are found by object name anywhere in the window.
    void trigger(const char* action) { pane_.window().findChild<QAction*>(action)->trigger(); }

    // The driver's rules of one listing, as the daemon reads them.
    std::vector<rule_entry> driverRules(const char* listing) {
        std::vector<rule_entry> rules;
        // Each listing entry is one encoded record; an entry that does not decode is left out.
        for (const QByteArray& data : link_->call<QList<QByteArray>>(QLatin1String(listing))) {
            auto rule = decodeRecord<rule_entry>(
                std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(data.constData()),
                                         static_cast<std::size_t>(data.size())));
            if (rule) rules.push_back(withoutCounters(*rule));
        }
        return rules;
    }
    // Another client (the alert application) adds a rule and has the open
    // pane refreshed.
    int addFromElsewhere(const rule_entry& rule) {
        // The daemon adds the rule and has the open pane refreshed; tests expect 0 back on
        // success.
        return link_->call<int>(QStringLiteral("processRule_add_refreshPrefs"), ruleBytes(rule),
                                uchar(1), uchar(1));
    }
    bool tableHasRows(int protocol, int rows) {
        // The panel's table fills after the refresh arrives, so the row count is waited for rather
        // than read once.
        return serveUntil([&] { return panel_->source(protocol).rowCount() == rows; });
    }
    QString cell(int protocol, int row, const char* key) {
        // Reads the displayed value of the column with that key, not the record's field.
        return panel_->source(protocol).valueFor(QLatin1String(key), row).toString();
    }
    QTabWidget* mainTabs() {
        return pane_.window().findChild<QTabWidget*>("advancedViewMainTabView");
    }
    int undoCount() { return pane_.pane().mainTabUndoStack().count(); }

    PaneSystem pane_;
    BRSRulesPanel* panel_ = nullptr;
    std::shared_ptr<HVServiceLink> link_;
};

}  // namespace brs::test
