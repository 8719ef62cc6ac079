// The log panel in the pane against the real daemon, driver and bus:
// events made through brsdriverctl reach the tables, clears and flushes
// empty tables and files, the detail windows look hosts and ports up and
// open the rule editor, exports are written through the save sheet, and a
// log that stays broken is reported and started afresh.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QtTest/QTest>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTableView>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QToolButton>
#include <filesystem>
#include <fstream>

#include "brslogdetails.h"
#include "brslogexportsheet.h"
#include "brslogpanel.h"
#include "brslogreader.h"
#include "brsprefsprotocol_adaptor.h"
#include "hvhostlookup.h"
#include "pane_fixture.h"
#include "records/codes.h"
#include "ui_brsfirewalldetailwindow.h"
#include "ui_brslogexportformat.h"
#include "ui_brslogpanel.h"

namespace brs::test {
namespace {

namespace fs = std::filesystem;
// Both ends of the detail-window events use this address, so the source and destination host names
// are the same lookup.
constexpr uint32_t kLoopback = 0x7F000001;
constexpr uint32_t kMarch15 = 1079388721;  // 15 March 2004, 22:12:01 UTC

// Every event carries EVT_LOG. Ports are set as pairs with a zero second half, the interface is
// "lo", and all events share one timestamp, so row text can be compared exactly.
brisel_message_entry packetEvent(int32_t flags, uint32_t src, uint16_t sport, uint32_t dst,
                                 uint16_t dport) {
    brisel_message_entry e;
    e.flags = EVT_LOG | flags;
    e.src_addr = src;
    e.src_port = {sport, 0};
    e.dst_addr = dst;
    e.dst_port = {dport, 0};
    e.interface_name.set("lo");
    e.timestamp.tv_sec = kMarch15;
    return e;
}

// EVT_APP together with EVT_LOG sends the event to the application log. The remote address goes in
// dst_addr.
brisel_message_entry appEvent(int32_t flags, uint32_t uid, const char* path, uint32_t remote) {
    brisel_message_entry e;
    e.flags = EVT_LOG | EVT_APP | flags;
    e.uid = uid;
    e.app_path.set(path);
    e.dst_addr = remote;
    e.timestamp.tv_sec = kMarch15;
    return e;
}

class LogPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Rows are formatted in local time, so fixing the zone to UTC makes kMarch15 read 22:12:01
        // on every machine.
        setenv("TZ", "UTC", 1);
        tzset();
        pane_.startDaemon();
        pane_.openPane();
        // The pane must unlock, or the log controls tested below cannot be used.
        ASSERT_TRUE(pane_.unlocks());
        auto* tabs = pane_.window().findChild<QTabWidget*>("advancedViewMainTabView");
        // The logs tab is made current before the panel is looked up and its tables are used.
        tabs->setCurrentWidget(pane_.window().findChild<QWidget*>("advancedLogsTab"));
        panel_ = pane_.window().findChild<BRSLogPanel*>();
        ASSERT_NE(panel_, nullptr);
    }

    int rows(BRSLogKind kind) { return panel_->model(kind).rowCount(); }
    // Waits for the table to reach exactly n rows; false means it never did.
    bool waitForRows(BRSLogKind kind, int n) {
        return serveUntil([&] { return rows(kind) == n; });
    }
    std::uintmax_t logSize(std::string_view log) { return fs::file_size(paths::real(log)); }
    const Ui::BRSLogPanel& ui() { return panel_->ui(); }

    // Runs check on the detail window that opens on a double-click of row,
    // then ends it with the button named.
    template <typename Window>
    void doubleClickAndAnswer(QTableView* view, int row, const std::function<bool(Window&)>& ready,
                              const char* button) {
        bool answered = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* window = qobject_cast<Window*>(QApplication::activeModalWidget());
            if (window == nullptr || answered || !ready(*window)) return;
            answered = true;
            QTest::mouseClick(window->template findChild<QPushButton*>(button), Qt::LeftButton);
        });
        poll.start(20);
        const QRect cell = view->visualRect(view->model()->index(row, 0));
        // A single click selects the row before the double-click opens it.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
        EXPECT_TRUE(answered);
    }

    // Exports through the save sheet as a person would: the button, the
    // format, the file's name, the sheet's Export button.
    void exportThroughSheet(QAbstractButton* exportButton, const QString& path, bool tabSeparated) {
        ASSERT_TRUE(serveUntil([&] { return exportButton->isEnabled(); }));
        QTest::mouseClick(exportButton, Qt::LeftButton);
        BRSLogExportSheet* sheet = nullptr;
        ASSERT_TRUE(serveUntil([&] {
            sheet = pane_.window().findChild<BRSLogExportSheet*>();
            return sheet != nullptr && sheet->isVisible();
        }));
        auto* text = sheet->findChild<QRadioButton*>("advancedEventsFirewallExportFormatText");
        if (text != nullptr) {
            // Only checked when the sheet has the format buttons; the tab-separated choice is made
            // only when asked for.
            EXPECT_TRUE(text->isChecked());  // every export starts on text
            if (tabSeparated)
                sheet->findChild<QRadioButton*>("advancedEventsFirewallExportFormatTabs")->click();
        }
        sheet->selectFile(path);
        auto* buttons = sheet->findChild<QDialogButtonBox*>();
        QPushButton* accept = buttons->button(QDialogButtonBox::Save);
        // The sheet's confirming button may be Save or Open, depending on how the dialog is set
        // up.
        if (accept == nullptr) accept = buttons->button(QDialogButtonBox::Open);
        ASSERT_NE(accept, nullptr);
        // The sheet asks before it replaces a file: yes.
        QTimer replace;
        // Only a Yes/No box that is not the pane's own alert panel is answered. Export errors
        // therefore stay up for the test to count. The timer lives only as long as this call.
        QObject::connect(&replace, &QTimer::timeout, [] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box != nullptr && box->objectName() != QLatin1String(kHVAlertPanelName) &&
                box->button(QMessageBox::Yes) != nullptr)
                QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
        });
        replace.start(20);
        QTest::mouseClick(accept, Qt::LeftButton);
    }

    PaneSystem pane_;
    BRSLogPanel* panel_ = nullptr;
};

TEST_F(LogPanelTest, EventsAppearAndClearAndFlushEmptyTablesAndFiles) {
    // Three firewall events (TCP allowed, UDP denied, ICMP stealth denied) and one application
    // event. The interface set as "lo" is shown as lo0 in the row text.
    pane_.system().inject(
        {packetEvent(EVT_ALLOWED | EVT_TCP, 0x0A000002, 1025, 0x0A000001, 22),
         packetEvent(EVT_DENIED | EVT_UDP, 0x0A000003, 53, 0x0A000001, 5353),
         packetEvent(EVT_DENIED | EVT_STEALTH | EVT_ICMP, 0x0A000004, 8, 0x0A000001, 8),
         appEvent(EVT_ALLOWED | EVT_OUTBOUND, getuid(), "/usr/bin/ssh", 0x0A000009)});
    ASSERT_TRUE(waitForRows(BRSLogKind::firewall, 3));
    ASSERT_TRUE(waitForRows(BRSLogKind::application, 1));
    EXPECT_EQ(panel_->model(BRSLogKind::firewall).textOf(0).toStdString(),
              "03/15/04 22:12:01 allowed TCP 10.0.0.2:1025 to 10.0.0.1:22 via lo0");
    EXPECT_NE(panel_->model(BRSLogKind::application)
                  .textOf(0)
                  .indexOf(QString::fromStdString(" ssh allowed under user " + pane_.userName())),
              -1);
    ASSERT_TRUE(serveUntil([&] { return ui().advancedEventsFirewallClearButton->isEnabled(); }));

    // Clearing the firewall log empties its table and its file at once, disables that log's
    // buttons, and leaves the application log alone.
    QTest::mouseClick(ui().advancedEventsFirewallClearButton, Qt::LeftButton);
    EXPECT_EQ(rows(BRSLogKind::firewall), 0);
    EXPECT_EQ(logSize(paths::kFirewallLog), 0u);
    EXPECT_FALSE(ui().advancedEventsFirewallClearButton->isEnabled());
    EXPECT_FALSE(ui().advancedEventsFirewallExportButton->isEnabled());
    EXPECT_EQ(rows(BRSLogKind::application), 1);

    // A batch the reader read before the clear arrives after it: dropped.
    const quint64 cleared = panel_->reader().generation(BRSLogKind::firewall);
    const auto stale =
        encodeRecord(packetLogRecordFrom(packetEvent(EVT_ALLOWED | EVT_TCP, 1, 1, 2, 2)));
    emit panel_->reader().recordsRead(0, cleared - 1,
                                      QByteArray(reinterpret_cast<const char*>(stale.data()), 40));
    EXPECT_EQ(rows(BRSLogKind::firewall), 0);

    // The cleared rows never come back; new events do.
    pane_.system().inject({packetEvent(EVT_ALLOWED | EVT_UDP, 0x0A000005, 123, 0x0A000001, 123)});
    ASSERT_TRUE(waitForRows(BRSLogKind::firewall, 1));
    // A second reader pass must not bring the cleared rows back; the count stays at the single new
    // event.
    serveFor(std::chrono::milliseconds(2500));  // another pass
    EXPECT_EQ(rows(BRSLogKind::firewall), 1);

    // The daemon's flush call-back: both logs are emptied and the tables
    // start again.
    auto link = HVServiceLink::lookup(
        HVRegistry::atAddress(QString::fromStdString(pane_.system().busAddress())),
        QStringLiteral("BRSPrefsServerForDaemonLog"), BRSPrefsProtocolAdaptor::staticMetaObject,
        HVDaemonAuthorizer(pane_.system().key()));
    ASSERT_TRUE(link);
    link->call(QStringLiteral("flushLogs"));
    ASSERT_TRUE(serveUntil(
        [&] { return rows(BRSLogKind::firewall) == 0 && rows(BRSLogKind::application) == 0; }));
    EXPECT_EQ(logSize(paths::kFirewallLog), 0u);
    EXPECT_EQ(logSize(paths::kAppLog), 0u);
    // The uid 4000000 has no account here, so the row must show the number.
    pane_.system().inject({appEvent(EVT_DENIED, 4000000, "/bin/nc", 0x0A000009)});
    ASSERT_TRUE(waitForRows(BRSLogKind::application, 1));
    // A user id without an account is shown as its number.
    EXPECT_NE(panel_->model(BRSLogKind::application).textOf(0).indexOf(" under user 4000000 "), -1);
}

// A 200-character path widens the application column. Clearing must restore the width the view
// started with.
TEST_F(LogPanelTest, TheApplicationColumnWidensToItsRowsAndNarrowsAgainOnClear) {
    auto* view = ui().advancedEventsAppsTable;
    const int original = view->columnWidth(0);
    const std::string longName = "/opt/" + std::string(200, 'w');
    pane_.system().inject(
        {appEvent(EVT_ALLOWED | EVT_OUTBOUND, getuid(), longName.c_str(), kLoopback)});
    ASSERT_TRUE(waitForRows(BRSLogKind::application, 1));
    ASSERT_TRUE(serveUntil([&] { return view->columnWidth(0) > original; }));
    ASSERT_TRUE(serveUntil([&] { return ui().advancedEventsAppClearButton->isEnabled(); }));
    QTest::mouseClick(ui().advancedEventsAppClearButton, Qt::LeftButton);
    EXPECT_EQ(rows(BRSLogKind::application), 0);
    EXPECT_EQ(view->columnWidth(0), original);
    EXPECT_EQ(logSize(paths::kAppLog), 0u);
}

TEST_F(LogPanelTest, FirewallDetailShowsHostAndPortAndProposesARule) {
    pane_.system().inject({packetEvent(EVT_DENIED | EVT_TCP, kLoopback, 51000, kLoopback, 22)});
    ASSERT_TRUE(waitForRows(BRSLogKind::firewall, 1));
    std::vector<rule_entry> requested;
    QObject::connect(&pane_.pane(), &BRSPrefsController::ruleSheetRequested,
                     [&](const rule_entry& rule) { requested.push_back(rule); });
    // The expected host text is computed from the same reverse lookup, falling back to "N/A" when
    // there is no name.
    const std::optional<std::string> name = reverseLookup(kLoopback);
    const QString host = name ? QString::fromStdString(*name) : QStringLiteral("N/A");
    QString hosts, ports;
    doubleClickAndAnswer<BRSFirewallDetailWindow>(
        ui().advancedEventsFirewallTable, 0,
        [&](BRSFirewallDetailWindow& window) {
            hosts = window.ui().advancedFDetailHostsField->text();
            ports = window.ui().advancedFDetailPortInfoField->toPlainText();
            // While the lookup runs, the field starts with "Looking". ready waits until it no
            // longer does, so the text checked is the final one.
            return !hosts.startsWith(QStringLiteral("Looking"));
        },
        "advancedFDetailCreateRuleButton");
    EXPECT_EQ(hosts, QStringLiteral("Source host: \t%1\nDest. host: \t%1").arg(host));
    // The service name comes from the system's services database.
    EXPECT_TRUE(ports.contains(QStringLiteral("Dest. port: 22/tcp (ssh) - SSH")))
        << ports.toStdString();
    EXPECT_TRUE(ports.contains(QStringLiteral("Source port: 51000/tcp - (no info)")))
        << ports.toStdString();
    ASSERT_EQ(requested.size(), 1u);
    // The proposal is the event's opposite, an allowed inbound TCP rule on the interface. The
    // source port 51000 is widened to the range 49152 to 65535, and the destination is port 22
    // alone (second half 0).
    EXPECT_EQ(requested[0].flags, RULE_ALLOW | RULE_TCP | RULE_IN | RULE_IFACE);
    EXPECT_EQ(requested[0].src_port, (port_pair{49152, 65535}));
    EXPECT_EQ(requested[0].dst_port, (port_pair{22, 0}));
    EXPECT_EQ(requested[0].interface_name.str(), "lo");
    auto* tabs = pane_.window().findChild<QTabWidget*>("advancedViewMainTabView");
    // Creating the rule leaves the logs tab for the first tab.
    EXPECT_EQ(tabs->currentIndex(), 0);

    // Closing proposes nothing.
    doubleClickAndAnswer<BRSFirewallDetailWindow>(
        ui().advancedEventsFirewallTable, 0, [](BRSFirewallDetailWindow&) { return true; },
        "advancedFDetailOKButton");
    EXPECT_EQ(requested.size(), 1u);
}

// Row 0 is the allowed /bin/sh event, so the proposal is a deny for that user and address. Row 1
// names only "sh", so no rule is proposed and the pane alerts instead.
TEST_F(LogPanelTest, ApplicationDetailProposesTheOppositeRuleOnlyForAFullPath) {
    pane_.system().inject({appEvent(EVT_ALLOWED | EVT_OUTBOUND, getuid(), "/bin/sh", kLoopback),
                           appEvent(EVT_DENIED, getuid(), "sh", kLoopback)});
    ASSERT_TRUE(waitForRows(BRSLogKind::application, 2));
    std::vector<app_rule_entry> requested;
    QObject::connect(&pane_.pane(), &BRSPrefsController::appRuleSheetRequested,
                     [&](const app_rule_entry& rule) { requested.push_back(rule); });
    auto ready = [](BRSAppDetailWindow&) { return true; };
    doubleClickAndAnswer<BRSAppDetailWindow>(ui().advancedEventsAppsTable, 0, ready,
                                             "advancedADetailCreateRuleButton");
    ASSERT_EQ(requested.size(), 1u);
    EXPECT_EQ(requested[0].app_path.str(), "/bin/sh");
    EXPECT_EQ(requested[0].flags, APP_DENY);
    EXPECT_EQ(requested[0].uid, static_cast<int32_t>(getuid()));
    EXPECT_EQ(requested[0].addr, kLoopback);

    doubleClickAndAnswer<BRSAppDetailWindow>(ui().advancedEventsAppsTable, 1, ready,
                                             "advancedADetailCreateRuleButton");
    EXPECT_EQ(requested.size(), 1u);
    EXPECT_EQ(pane_.alerts().countTitled(QStringLiteral("Cannot add application.")), 1);
}

TEST_F(LogPanelTest, ExportsWriteTheTableAndAFailedWriteLeavesThePanelUsable) {
    pane_.system().inject({packetEvent(EVT_ALLOWED | EVT_TCP, 0x0A000102, 1025, 0x0A000105, 80),
                           packetEvent(EVT_DENIED | EVT_ICMP, 0x0A000102, 8, 0x0A000105, 8)});
    ASSERT_TRUE(waitForRows(BRSLogKind::firewall, 2));
    const std::string path = pane_.system().root().real("/Users/tester/export.txt");
    exportThroughSheet(ui().advancedEventsFirewallExportButton, QString::fromStdString(path), true);
    // Both the end of the export and the file's existence are awaited, because the file is written
    // in the background.
    ASSERT_TRUE(serveUntil(
        [&] { return !panel_->exportRunning(BRSLogKind::firewall) && fs::exists(path); }));
    ASSERT_TRUE(serveUntil([&] { return ui().advancedEventsFirewallExportButton->isEnabled(); }));
    std::ifstream in(path, std::ios::binary);
    // Tab-separated output: a header, then one line per row. An allowed event gives OK and a
    // denied one gives ERR!, with the source address as hostname and the destination port as
    // server port.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
              "!!LOG_FORMAT\tDATE\tTIME\tRESULT\tHOSTNAME\tSERVER_PORT\tMETHOD\n"
              "03/15/04\t22:12:01\tOK\t10.0.1.2\t80\tTCP\n"
              "03/15/04\t22:12:01\tERR!\t10.0.1.2\t8\tICMP\n");

    // A device that takes nothing, as a full disk: the alert, and the
    // panel goes on.
    exportThroughSheet(ui().advancedEventsFirewallExportButton, QStringLiteral("/dev/full"), false);
    ASSERT_TRUE(serveUntil([&] {
        return pane_.alerts().countTitled(QStringLiteral("The log could not be exported.")) == 1;
    }));
    EXPECT_FALSE(panel_->exportRunning(BRSLogKind::firewall));
    EXPECT_TRUE(ui().advancedEventsFirewallExportButton->isEnabled());
    EXPECT_TRUE(ui().advancedEventsFirewallClearButton->isEnabled());
    EXPECT_EQ(ui().advancedEventsFirewallProgressView->findChildren<QWidget*>().size(), 0);
}

TEST_F(LogPanelTest, WhileAnExportRunsItsButtonsStayDisabledAndTheOtherLogsAreNotAffected) {
    pane_.system().inject(
        {packetEvent(EVT_ALLOWED | EVT_TCP, 0x0A000102, 1025, 0x0A000105, 80),
         appEvent(EVT_ALLOWED | EVT_OUTBOUND, getuid(), "/usr/bin/ssh", 0x0A000009)});
    ASSERT_TRUE(waitForRows(BRSLogKind::firewall, 1));
    ASSERT_TRUE(waitForRows(BRSLogKind::application, 1));
    // A pipe nobody reads yet holds the export until the test reads it.
    const std::string pipe = pane_.system().root().real("/Users/tester/pipe");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    exportThroughSheet(ui().advancedEventsFirewallExportButton, QString::fromStdString(pipe), true);
    ASSERT_TRUE(serveUntil([&] { return panel_->exportRunning(BRSLogKind::firewall); }));
    serveFor(std::chrono::milliseconds(2500));  // a reader pass ends
    EXPECT_FALSE(ui().advancedEventsFirewallExportButton->isEnabled());
    EXPECT_FALSE(ui().advancedEventsFirewallClearButton->isEnabled());
    EXPECT_TRUE(ui().advancedEventsAppExportButton->isEnabled());
    EXPECT_TRUE(ui().advancedEventsAppClearButton->isEnabled());
    // One progress widget is shown for the running firewall export, and the application log's
    // buttons stay usable.
    EXPECT_EQ(ui().advancedEventsFirewallProgressView->findChildren<QWidget*>().size(), 1);

    std::ifstream in(pipe, std::ios::binary);
    const std::string written(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(written,
              "!!LOG_FORMAT\tDATE\tTIME\tRESULT\tHOSTNAME\tSERVER_PORT\tMETHOD\n"
              "03/15/04\t22:12:01\tOK\t10.0.1.2\t80\tTCP\n");
    ASSERT_TRUE(serveUntil([&] { return !panel_->exportRunning(BRSLogKind::firewall); }));
    EXPECT_TRUE(ui().advancedEventsFirewallExportButton->isEnabled());
    EXPECT_EQ(pane_.alerts().countTitled(QStringLiteral("The log could not be exported.")), 0);
}

TEST_F(LogPanelTest, ALogThatStaysBrokenIsReportedEmptiedAndReadAfresh) {
    pane_.system().inject({packetEvent(EVT_ALLOWED | EVT_TCP, 0x0A000002, 1025, 0x0A000001, 22)});
    ASSERT_TRUE(waitForRows(BRSLogKind::firewall, 1));
    {
        std::ofstream log(paths::real(paths::kFirewallLog), std::ios::binary | std::ios::app);
        // 39 bytes of filler are appended to the log. Within 30 seconds the panel must report it
        // once, then empty the table and the file, and still read new events afterwards.
        log << std::string(39, '\x01');
    }
    ASSERT_TRUE(serveUntil(
        [&] { return pane_.alerts().countTitled(QStringLiteral("Log files are corrupt.")) == 1; },
        std::chrono::seconds(30)));
    ASSERT_TRUE(serveUntil([&] { return rows(BRSLogKind::firewall) == 0; }));
    EXPECT_EQ(logSize(paths::kFirewallLog), 0u);
    pane_.system().inject({packetEvent(EVT_DENIED | EVT_UDP, 0x0A000002, 53, 0x0A000001, 53)});
    ASSERT_TRUE(waitForRows(BRSLogKind::firewall, 1));
}

TEST_F(LogPanelTest, AwayFromTheSessionNothingIsReadAndOnReturnEachRowShowsOnce) {
    pane_.system().inject({packetEvent(EVT_ALLOWED | EVT_TCP, 0x0A000002, 1025, 0x0A000001, 22),
                           packetEvent(EVT_ALLOWED | EVT_TCP, 0x0A000002, 1026, 0x0A000001, 22)});
    ASSERT_TRUE(waitForRows(BRSLogKind::firewall, 2));
    // Deactivating the session freezes the reader threads. An event injected while frozen must not
    // appear, even after several passes.
    pane_.services().setSessionActive("1", false);
    ASSERT_TRUE(serveUntil([] { return BRSPrefsController::freezeThreads(); }));
    pane_.system().inject({packetEvent(EVT_DENIED | EVT_UDP, 0x0A000003, 53, 0x0A000001, 53)});
    serveFor(std::chrono::milliseconds(3000));  // passes go by
    EXPECT_EQ(rows(BRSLogKind::firewall), 2);
    pane_.services().setSessionActive("1", true);
    // On return the missed event is read, and one more pass must not show any row a second time.
    ASSERT_TRUE(waitForRows(BRSLogKind::firewall, 3));
    serveFor(std::chrono::milliseconds(2500));
    EXPECT_EQ(rows(BRSLogKind::firewall), 3);
}

TEST_F(LogPanelTest, FlushScheduleReachesTheDaemonAndShowsTheNextFlush) {
    auto link = pane_.daemonLink();
    ASSERT_TRUE(link);
    QComboBox* schedule = ui().advancedEventsFlushButton;
    EXPECT_EQ(schedule->currentIndex(), 0);
    EXPECT_FALSE(ui().advancedEventsFlushExportBox->isEnabled());
    EXPECT_TRUE(ui().advancedEventsFlushDateField->text().isEmpty());

    schedule->setCurrentIndex(2);
    // setCurrentIndex alone does not emit activated, which Qt emits only for a user's choice.
    // Emitting it by hand runs the panel's handler.
    emit schedule->activated(2);  // as a choice in the pop-up does
    ASSERT_TRUE(
        serveUntil([&] { return link->call<uchar>(QStringLiteral("getLogFlushMode")) == 2; }));
    // A nonzero flush mode enables the export-on-flush box and shows the next flush time; mode 0
    // disables the box and clears the time.
    EXPECT_TRUE(ui().advancedEventsFlushExportBox->isEnabled());
    EXPECT_TRUE(ui().advancedEventsFlushDateField->text().startsWith(
        QStringLiteral("Next log flush will be at ")));
    QTest::mouseClick(ui().advancedEventsFlushExportBox, Qt::LeftButton);
    ASSERT_TRUE(
        serveUntil([&] { return link->call<uchar>(QStringLiteral("getExportOnLogFlush")) == 1; }));

    schedule->setCurrentIndex(0);
    emit schedule->activated(0);
    ASSERT_TRUE(
        serveUntil([&] { return link->call<uchar>(QStringLiteral("getLogFlushMode")) == 0; }));
    EXPECT_FALSE(ui().advancedEventsFlushExportBox->isEnabled());
    EXPECT_TRUE(ui().advancedEventsFlushDateField->text().isEmpty());
}

// The controls of the panel, the detail windows and the format chooser
// (Qt's inner parts, such as a table's corner button, have no object name).
TEST_F(LogPanelTest, EveryControlHasAnAccessibleName) {
    // The detail windows and the export sheet are built on their own, so their controls are
    // checked without opening them from the tables.
    BRSFirewallDetailWindow firewall;
    BRSAppDetailWindow application;
    BRSLogExportSheet sheet(BRSLogKind::firewall, nullptr);
    QWidget* chooser = sheet.findChild<QWidget*>("advancedEventsFirewallExportFormatWindow");
    ASSERT_NE(chooser, nullptr);
    for (QWidget* root :
         std::initializer_list<QWidget*>{panel_, &firewall, &application, chooser}) {
        for (QWidget* widget : root->findChildren<QWidget*>()) {
            if (widget->objectName().isEmpty() ||
                widget->objectName().startsWith(QLatin1String("qt_")))
                continue;
            // Only buttons, item views, combo boxes, text edits and group boxes must have an
            // accessible name. Other widgets are skipped, as are unnamed widgets and those named
            // qt_.
            if (qobject_cast<QAbstractButton*>(widget) == nullptr &&
                qobject_cast<QAbstractItemView*>(widget) == nullptr &&
                qobject_cast<QComboBox*>(widget) == nullptr &&
                qobject_cast<QTextEdit*>(widget) == nullptr &&
                qobject_cast<QGroupBox*>(widget) == nullptr)
                continue;
            EXPECT_FALSE(widget->accessibleName().isEmpty()) << widget->objectName().toStdString();
        }
    }
}

}  // namespace
}  // namespace brs::test
