// The configuration report: its lines for the edge cases of rules and
// application rules, and the whole file, written by the about panel's
// button for a known configuration in the daemon and the driver, compared
// byte for byte with a report written by hand.
#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QSysInfo>
#include <QtTest/QTest>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolButton>
#include <filesystem>

#include "../../daemon/rule_records.h"
#include "brsconfigreport.h"
#include "pane_fixture.h"

namespace brs::test {
namespace {

// Builds a rule that sets only the destination; the expected lines show its source as any:0-65535,
// as makeRule fills it in.
rule_entry rule(int32_t flags, uint32_t dst, uint16_t dstMask, port_pair dstPort,
                const char* comment = "") {
    rule_entry r = makeRule(flags, 0, comment);
    r.dst_addr = dst;
    r.dst_mask = dstMask;
    r.dst_port = dstPort;
    return r;
}

TEST(ReportLines, RulesAndApplicationRules) {
    // Called first so that an application exists while the lines are built.
    paneApp();
    // Ask is shown only on TCP lines: udpAsk carries the same action flags and reads Deny when tcp
    // is false.
    rule_entry ask =
        rule(RULE_ASK | RULE_DENY | RULE_TCP | RULE_IN | RULE_ALERT, 0xFFFFFFFF, 0, {80, 80});
    rule_entry en1 =
        rule(RULE_ALLOW | RULE_TCP | RULE_OUT | RULE_IFACE | RULE_LOG | RULE_KEEP_STATE, 0x0A000005,
             32, {22, 22}, "ssh out");
    en1.interface_name.set("en");
    en1.unit = 1;
    // A device name that fills its field has no terminating zero; the line
    // stops at the field's end.
    rule_entry wide =
        rule(RULE_DENY | RULE_UDP | RULE_IN | RULE_IFACE, 0xC0A80100, 24, {137, 139}, "100% wide");
    wide.interface_name.set("abcdefghijklmnopEXTRA");
    wide.unit = 12;
    wide.expires = 2000000000;
    rule_entry udpAsk = rule(RULE_ASK | RULE_DENY | RULE_UDP | RULE_IN, 0xFFFFFFFF, 0, kAllPorts);

    struct RuleCase {
        rule_entry rule;
        bool tcp;
        const char* line;
    };
    // Each line gives the action, the source, then the destination with low-high ports even for a
    // single port. After that come the direction, via and the interface (all0 when the rule lacks
    // RULE_IFACE), the expiry as a raw number, each option after ", ", the comment in parentheses
    // and a carriage return.
    const RuleCase rules[] = {
        {ask, true,
         "Ask any:0-65535 to any:80-80 in via all0 expiring 0 with options , alert ()\r"},
        {en1, true,
         "Allow any:0-65535 to 10.0.0.5:22-22 out via en1 expiring 0 with options , log, keep "
         "state (ssh out)\r"},
        {wide, false,
         "Deny any:0-65535 to 192.168.1.x:137-139 in via abcdefghijklmnop12 expiring 2000000000 "
         "with options  (100% wide)\r"},
        {udpAsk, false,
         "Deny any:0-65535 to any:0-65535 in via all0 expiring 0 with options  ()\r"},
    };
    for (const RuleCase& c : rules) {
        EXPECT_EQ(brsReportRuleLine(c.rule, c.tcp).toStdString(), c.line);
    }

    // makeAppRule's rules show user -1 and address any; the path field keeps 1024 of the 1030
    // characters, and options follow the same ", " form as rule lines.
    app_rule_entry everyone = makeAppRule("/usr/bin/curl", APP_ALLOW | APP_ALERT);
    app_rule_entry one;
    one.app_path.set("/opt/tool");
    one.flags = APP_DENY | APP_LOG;
    one.uid = 1001;
    // Mask 16 over 0x0A01FFFF shows as 10.1.x.x.
    one.mask = 16;
    one.addr = 0x0A01FFFF;
    app_rule_entry longPath = makeAppRule(std::string(1030, 'p'), APP_DENY);
    struct AppCase {
        app_rule_entry rule;
        std::string line;
    };
    const AppCase apps[] = {
        {everyone, "Allow /usr/bin/curl for user -1 to any with options , Alert\r"},
        {one, "Deny /opt/tool for user 1001 to 10.1.x.x with options , Log\r"},
        {longPath, "Deny " + std::string(1024, 'p') + " for user -1 to any with options \r"},
    };
    for (const AppCase& c : apps) EXPECT_EQ(brsReportAppRuleLine(c.rule).toStdString(), c.line);
}

// The flag picks the default action: with true, a path's allow rules come before its deny rules,
// and with false the reverse, as /usr/bin/zeta shows. /opt/b/Alpha sorts before /usr/bin/alpha by
// its full path.
TEST(ReportLines, ApplicationsInTheOutlinesOrder) {
    std::vector<app_rule_entry> rules = {
        makeAppRule("/usr/bin/zeta", APP_DENY), makeAppRule("/opt/b/Alpha", APP_DENY),
        makeAppRule("/usr/bin/zeta", APP_ALLOW), makeAppRule("/usr/bin/alpha", APP_ALLOW),
        makeAppRule("/opt/b/Alpha", APP_ALLOW)};
    auto order = [](const std::vector<app_rule_entry>& rs) {
        std::vector<std::string> out;
        for (const auto& r : rs) {
            out.push_back(r.app_path.str() + ((r.flags & APP_ALLOW) ? " allow" : " deny"));
        }
        return out;
    };
    // By name case-insensitively ("Alpha" and "alpha" keep the daemon's
    // order), the default action's rules first.
    EXPECT_EQ(
        order(brsAppRulesInOutlineOrder(rules, true)),
        (std::vector<std::string>{"/opt/b/Alpha allow", "/opt/b/Alpha deny", "/usr/bin/alpha allow",
                                  "/usr/bin/zeta allow", "/usr/bin/zeta deny"}));
    EXPECT_EQ(
        order(brsAppRulesInOutlineOrder(rules, false)),
        (std::vector<std::string>{"/opt/b/Alpha deny", "/opt/b/Alpha allow", "/usr/bin/alpha allow",
                                  "/usr/bin/zeta deny", "/usr/bin/zeta allow"}));
}

class ReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        pane_.startDaemon();
        link_ = pane_.daemonLink();
        ASSERT_TRUE(link_);
        // The bundle's version.
        pane_.system().root().writeFile(
            std::string(paths::kPrefPane) + "/Contents/Info.plist",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
            "<key>CFBundleVersion</key><string>2.0.7</string></dict></plist>\n");
    }
    // Sends the encoded record to the daemon and requires 0 back; a failure names the rule by its
    // comment.
    void addRule(const rule_entry& r) {
        const auto bytes = encodeRecord(r);
        ASSERT_EQ(link_->call<uchar>(QStringLiteral("processRule_add_refreshPrefs"), data(bytes),
                                     uchar(1), uchar(0)),
                  0)
            << r.comment.str();
    }
    // Same as addRule for application rules, named by their path on failure.
    void addAppRule(const app_rule_entry& r) {
        const auto bytes = encodeRecord(r);
        ASSERT_EQ(link_->call<uchar>(QStringLiteral("processAppRule_add_refreshPrefs"), data(bytes),
                                     uchar(1), uchar(0)),
                  0)
            << r.app_path.str();
    }
    // Copies the encoded bytes into the QByteArray the link sends.
    template <typename Bytes>
    static QByteArray data(const Bytes& bytes) {
        return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                          static_cast<qsizetype>(bytes.size()));
    }
    // The report button is on the advanced about tab, so that tab is selected after unlocking.
    void openUnlocked() {
        pane_.openPane();
        ASSERT_TRUE(pane_.unlocks());
        auto* tabs = pane_.window().findChild<QTabWidget*>("advancedViewMainTabView");
        tabs->setCurrentWidget(pane_.window().findChild<QWidget*>("advancedAboutTab"));
    }
    void clickReport() {
        QTest::mouseClick(pane_.window().findChild<QPushButton*>("aboutGenerateReportButton"),
                          Qt::LeftButton);
    }
    // The real path on disk behind the pane system's home folder, where the report is looked for.
    std::string home() { return pane_.system().root().real("/Users/tester"); }
    // A missing file reads as "(missing)", so the comparison shows that plainly instead of an
    // empty difference.
    static QByteArray readFile(const std::string& path) {
        QFile file(QString::fromStdString(path));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    }

    PaneSystem pane_;
    std::shared_ptr<HVServiceLink> link_;
};

TEST_F(ReportTest, KnownConfigurationGivesTheReportWrittenByHand) {
    // Rules in every table; the ask rule lives in the driver's ask table,
    // listed after the TCP input table.
    addRule(rule(RULE_ASK | RULE_DENY | RULE_TCP | RULE_IN | RULE_ALERT, 0xFFFFFFFF, 0, {80, 80}));
    rule_entry ssh = rule(RULE_ALLOW | RULE_TCP | RULE_IN | RULE_IFACE | RULE_LOG | RULE_KEEP_STATE,
                          0xFFFFFFFF, 0, {22, 22}, "Zürich ssh");
    ssh.src_addr = 0x0AFFFFFF;
    ssh.src_mask = 8;
    ssh.interface_name.set("en");
    ssh.unit = 1;
    addRule(ssh);
    rule_entry mail = rule(RULE_DENY | RULE_TCP | RULE_OUT, 0xC0A80105, 32, {25, 26}, "mail %1");
    mail.expires = 2000000000;
    addRule(mail);
    addRule(rule(RULE_DENY | RULE_UDP | RULE_IN, 0xFFFFFFFF, 0, {53, 53}, "dns"));
    // The source pair {8, 8} shows in the line as any:8-8.
    rule_entry ping = rule(RULE_ALLOW | RULE_ICMP | RULE_IN, 0xFFFFFFFF, 0, {0, 0}, "ping");
    ping.src_port = {8, 8};
    addRule(ping);
    app_rule_entry tool;
    tool.app_path.set("/opt/Tool/bin/tool");
    tool.flags = APP_DENY | APP_LOG;
    tool.uid = 1234;
    tool.mask = 24;
    tool.addr = 0x0A0102FF;
    addAppRule(tool);
    addAppRule(makeAppRule("/usr/bin/Zeta", APP_ALLOW | APP_ALERT));
    addAppRule(makeAppRule("/opt/Tool/bin/tool", APP_ALLOW));
    // Policies and switches.
    link_->call(QStringLiteral("setTCPInputDefault"), int(POLICY_ASK | POLICY_DENY | POLICY_ALERT));
    link_->call(QStringLiteral("setTCPOutputDefault"), int(POLICY_ALLOW | POLICY_LOG));
    link_->call(QStringLiteral("setUDPInputDefault"), int(POLICY_DENY | POLICY_KEEP_STATE));
    link_->call(QStringLiteral("setUDPOutputDefault"), int(POLICY_ALLOW));
    link_->call(QStringLiteral("setICMPInputDefault"),
                int(POLICY_ALLOW | POLICY_ALERT | POLICY_LOG | POLICY_KEEP_STATE));
    link_->call(QStringLiteral("setICMPOutputDefault"), int(POLICY_DENY));
    link_->call(QStringLiteral("setStealthStatus"), uint(POLICY_STEALTH | POLICY_STEALTH_LOG));
    link_->call(QStringLiteral("setLoopbackStatus"), uchar(1));
    link_->call(QStringLiteral("setIPFWCompat"), uchar(0));
    link_->call(QStringLiteral("setAppPolicy"), int(POLICY_ALLOW | POLICY_LOG));
    link_->call(QStringLiteral("setAppSystemPolicy"), uchar(1));
    link_->call(QStringLiteral("setClassicState"), uchar(0));
    // Policy 1 is the setting the report prints as "Firewall is not active"; the next line
    // confirms that the daemon holds it before the pane opens.
    link_->call(QStringLiteral("setFirewallActivePolicy"), 1);
    ASSERT_EQ(link_->call<int>(QStringLiteral("getFirewallActivePolicy")), 1);

    openUnlocked();
    clickReport();
    const std::string path = home() + "/Desktop/BRS2 Config Report.txt";
    // Lines end in a bare carriage return and sections are split by two more. ssh comes from TCP
    // input, the ask rule follows, and mail comes from TCP output. Comments pass through
    // untouched: "Zürich" stays UTF-8 and "%1" is not filled in.
    const QByteArray expected =
        "----BEGIN REPORT-----\r\r"
        "Firewall is not active\r\r"
        "--TCP RULES--\r"
        "Allow 10.x.x.x:0-65535 to any:22-22 in via en1 expiring 0 with options , log, keep "
        "state (Zürich ssh)\r"
        "Ask any:0-65535 to any:80-80 in via all0 expiring 0 with options , alert ()\r"
        "Deny any:0-65535 to 192.168.1.5:25-26 out via all0 expiring 2000000000 with options  "
        "(mail %1)\r"
        "\r\r--UDP RULES--\r"
        "Deny any:0-65535 to any:53-53 in via all0 expiring 0 with options  (dns)\r"
        "\r\r--ICMP RULES--\r"
        "Allow any:8-8 to any:0-0 in via all0 expiring 0 with options  (ping)\r"
        "\r\r--TCP IN DEFAULTS--\r"
        "Ask, Alert\r"
        "\r\r--TCP OUT DEFAULTS--\r"
        "Allow, Log\r"
        "\r\r--UDP IN DEFAULTS--\r"
        "Deny, Keep state\r"
        "\r\r--UDP OUT DEFAULTS--\r"
        "Allow\r"
        "\r\r--ICMP IN DEFAULTS--\r"
        "Allow, Alert, Log, Keep state\r"
        "\r\r--ICMP OUT DEFAULTS--\r"
        "Deny\r"
        "\r\r--SETTINGS--\r"
        "loopback On, ipfw Off, stealth ON w/Log\r"
        "\r\r--APP RULES--\r"
        "Allow /opt/Tool/bin/tool for user -1 to any with options \r"
        "Deny /opt/Tool/bin/tool for user 1234 to 10.1.2.x with options , Log\r"
        "Allow /usr/bin/Zeta for user -1 to any with options , Alert\r"
        "\r\r--APP DEFAULTS--\r"
        "Allow, Log, System\r"
        "\r\r--VERSIONS--\r"
        "Brisel X 2 Version: 2.0.7\r"
        "Mac OS X Version: " +
        QSysInfo::prettyProductName().toUtf8() +
        "\r"
        "\r\r----END REPORT----\r";
    EXPECT_EQ(readFile(path).toStdString(), expected.toStdString());
    // Writing the report raises exactly one alert, which names the file's path.
    ASSERT_EQ(pane_.alerts().seen.size(), 1u);
    EXPECT_EQ(pane_.alerts().seen[0].title, "Settings Export.");
    EXPECT_EQ(pane_.alerts().seen[0].message.toStdString(),
              "Your settings have been exported to " + path + ".");
}

TEST_F(ReportTest, DesktopFolderEmptyConfigurationAndAFailedWrite) {
    // No rules of any kind: bare headers, every other section still there.
    openUnlocked();
    namespace fs = std::filesystem;
    // The XDG desktop folder wins over ~/Desktop.
    fs::create_directories(home() + "/.config");
    // With user-dirs.dirs naming $HOME/Schreibtisch, the report goes there and ~/Desktop is never
    // created.
    pane_.system().root().writeFile("/Users/tester/.config/user-dirs.dirs",
                                    "# written by xdg-user-dirs-update\n"
                                    "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
                                    "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
    clickReport();
    const QByteArray text = readFile(home() + "/Schreibtisch/BRS2 Config Report.txt");
    // With no active policy set, the report says "Firewall is active", and each rule table prints
    // only its header.
    EXPECT_TRUE(
        text.startsWith("----BEGIN REPORT-----\r\rFirewall is active\r\r"
                        "--TCP RULES--\r\r\r--UDP RULES--\r\r\r--ICMP RULES--\r\r\r"
                        "--TCP IN DEFAULTS--\r"))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith("\r\r----END REPORT----\r"));
    EXPECT_TRUE(text.contains("\r\r--APP RULES--\r\r\r--APP DEFAULTS--\r"));
    EXPECT_FALSE(fs::exists(home() + "/Desktop"));
    ASSERT_EQ(pane_.alerts().seen.size(), 1u);

    // A desktop that cannot take the file: logged, no alert.
    pane_.system().root().writeFile("/Users/tester/.config/user-dirs.dirs",
                                    "XDG_DESKTOP_DIR=\"$HOME/plain-file\"\n");
    // Making the desktop path a plain file makes the write fail.
    pane_.system().root().writeFile("/Users/tester/plain-file", "not a folder");
    // Cleared so the check below sees only the alerts from the second click.
    pane_.alerts().seen.clear();
    clickReport();
    EXPECT_TRUE(pane_.system().log().waitForText("Could not save export"));
    EXPECT_TRUE(pane_.alerts().seen.empty());
}

}  // namespace
}  // namespace brs::test
