// Renders the rules panel with a few rules and the rule sheet editing one,
// offscreen against a running daemon side: rules_screenshot <folder>
// writes rules-panel.png and rule-sheet.png there.
#include <QtTest/QTest>
#include <QtWidgets/QToolButton>
#include <cstdio>
#include <ctime>

#include "../../daemon/rule_records.h"
#include "brsprefsalerts.h"
#include "brsrulesheet.h"
#include "brsrulespanel.h"
#include "hvtables.h"
#include "pane_fixture.h"
#include "records/codes.h"
#include "screenshot_folder.h"

namespace {

using namespace brs;

QByteArray bytesOf(const rule_entry& rule) {
    const auto bytes = encodeRecord(rule);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<qsizetype>(bytes.size()));
}

std::vector<rule_entry> sampleRules() {
    rule_entry ssh =
        makeRule(RULE_TCP | RULE_IN | RULE_ASK | RULE_DENY | RULE_ALERT, 22, "SSH, asked for");
    // On this machine's first Ethernet interface: the sheet (which edits this
    // rule) shows its vendor and model as the hardware database names them.
    ssh.flags |= RULE_IFACE;
    ssh.interface_name.set("eth");
    rule_entry web = makeRule(RULE_TCP | RULE_IN | RULE_ALLOW | RULE_KEEP_STATE, 443, "Web server");
    web.dst_mask = 32;
    web.dst_addr = 0xC0A8010A;
    rule_entry lan = makeRule(RULE_TCP | RULE_IN | RULE_ALLOW | RULE_LOG, 0, "Office network");
    lan.src_mask = 24;
    lan.src_addr = 0xC0A801FF;
    lan.dst_port = {6000, 6010};
    lan.expires = static_cast<uint32_t>(std::time(nullptr)) + 7 * 86400;
    rule_entry smtp =
        makeRule(RULE_TCP | RULE_OUT | RULE_DENY | RULE_ALERT | RULE_LOG, 25, "No direct mail");
    smtp.flags |= RULE_IFACE;
    smtp.interface_name.set("lo");
    return {ssh, web, lan, smtp};
}

}  // namespace

int main(int argc, char** argv) {
    using namespace brs::test;
    return runScreenshots(argc, argv, [](ScreenshotFolder& out) {
        PaneSystem system;
        system.startDaemon();
        auto link = system.daemonLink();
        for (const rule_entry& rule : sampleRules()) {
            link->call<int>(QStringLiteral("processRule_add_refreshPrefs"), bytesOf(rule),
                            uchar(1), uchar(0));
        }
        // In the caller's language (LANG=de_DE.UTF-8 for the German ones).
        BRSLoadLocalizableTable();
        system.openPane();
        BRSPrefsPref& window = system.window();
        window.mainViewDidLoad(1280);
        window.resize(760, 620);
        system.unlockPane();
        auto* panel = window.findChild<BRSRulesPanel*>();
        panel->refreshTCPTable();
        panel->table(kRuleProtocolTCP)->selectRow(2);
        out.save(window, "rules-panel.png");

        QMetaObject::invokeMethod(panel, "advancedRuleEditAction");
        out.save(panel->sheet(), "rule-sheet.png");
    });
}
