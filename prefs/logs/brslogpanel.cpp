/*
 * Runs the log panel: two table models fed by a BRSLogReader, clear and export buttons, detail
 * windows opened by double-click, and the flush schedule kept by the daemon. Each log has a
 * generation number. Clearing or reopening restarts the reader for that log while it is held.
 * Chunks tagged with an older generation are dropped, and a newer generation empties the table
 * first. An export builds a job from the model's records and text context and writes it on its own
 * std::thread. The result is posted back to the main thread and ends in enabledLogButtons, which
 * joins the thread and reports a nonzero errno.
 */
#include "brslogpanel.h"

#include <QtWidgets/QHeaderView>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTableView>
#include <ctime>

#include "apps/apppaths.h"
#include "brslogalerts.h"
#include "brslogdetails.h"
#include "brslogexportsheet.h"
#include "brslogreader.h"
#include "brsprefsalerts.h"
#include "brsprefscontroller.h"
#include "brsprefspref.h"
#include "hvhostlookup.h"
#include "paths.h"
#include "platform/userlocale.h"
#include "syslogger.h"
#include "ui_brslogpanel.h"
#include "users/accounts.h"

namespace {

// Before the reader's work shows as turning arrows.
constexpr int kChasingArrowsDelayMs = 3000;
// The application table's column before its rows widen it.
constexpr int kOriginalAppColumnWidth = 560;

// localtime_r converts the epoch seconds to the local time zone, strftime applies the pattern, and
// the result is read in the local 8-bit encoding.
QString localTime(int64_t seconds, const std::string& format) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&t, &local);
    char text[128] = {};
    std::strftime(text, sizeof text, format.c_str(), &local);
    return QString::fromLocal8Bit(text);
}

}  // namespace

BRSLogPanel::BRSLogPanel(BRSPrefsController& controller, QWidget* tab)
    : BRSPrefsPanel(controller, tab),
      ui_(std::make_unique<Ui::BRSLogPanel>()),
      hostLookup_(std::make_unique<brs::HostNameLookup>()) {
    ui_->setupUi(this);
    // Order matters: other code uses models_[0] for firewall and models_[1] for application, as
    // well as models_[index(kind)]. Both models are children of the panel.
    models_ = {new BRSLogTableModel(BRSLogKind::firewall, this),
               new BRSLogTableModel(BRSLogKind::application, this)};
    // The composer translates English phrases through BRSLocalized. It must exist before
    // refreshTextContext puts it into the context.
    composer_ = brsLogViewerComposer([](const char* english) { return BRSLocalized(english).toStdString(); });
    refreshTextContext();
    setUpTable(BRSLogKind::firewall);
    setUpTable(BRSLogKind::application);

    connect(ui_->advancedEventsFirewallClearButton, &QAbstractButton::clicked, this,
            &BRSLogPanel::advancedEventsClearFirewallAction);
    connect(ui_->advancedEventsAppClearButton, &QAbstractButton::clicked, this,
            &BRSLogPanel::advancedEventsClearAppsAction);
    connect(ui_->advancedEventsFirewallExportButton, &QAbstractButton::clicked, this,
            &BRSLogPanel::advancedEventsFirewallLogAction);
    connect(ui_->advancedEventsAppExportButton, &QAbstractButton::clicked, this,
            &BRSLogPanel::advancedEventsAppLogAction);
    connect(ui_->advancedEventsFirewallTable, &QAbstractItemView::doubleClicked, this,
            &BRSLogPanel::advancedEventsGetMoreFirewallInfoAction);
    connect(ui_->advancedEventsAppsTable, &QAbstractItemView::doubleClicked, this,
            &BRSLogPanel::advancedEventsGetMoreAppInfoAction);
    connect(ui_->advancedEventsFlushButton, &QComboBox::activated, this,
            &BRSLogPanel::advancedEventsUpdateFlushAction);
    connect(ui_->advancedEventsFlushExportBox, &QAbstractButton::clicked, this,
            &BRSLogPanel::advancedEventsFlushExportBoxAction);

    // Single-shot, so the arrows appear only if reading is still reported 3 seconds after the
    // first report. Any other status stops the timer before it fires.
    chasingArrows_.setSingleShot(true);
    chasingArrows_.setInterval(kChasingArrowsDelayMs);
    connect(&chasingArrows_, &QTimer::timeout, this, &BRSLogPanel::runChasingArrows);

    // The reader's messages reach the panel through the controller's
    // main-thread messages, as every worker's do.
    BRSLogReader::Options options;
    options.firewallLog = brs::paths::real(brs::paths::kFirewallLog);
    options.appLog = brs::paths::real(brs::paths::kAppLog);
    // Each time the reader calls frozen, it gets the controller's static freezeThreads().
    options.frozen = [] { return BRSPrefsController::freezeThreads(); };
    reader_ = std::make_unique<BRSLogReader>(std::move(options));
    // recordsRead goes straight to appendRecords, which filters chunks by generation.
    connect(reader_.get(), &BRSLogReader::recordsRead, this, &BRSLogPanel::appendRecords);
    connect(reader_.get(), &BRSLogReader::readStatus, &controller,
            &BRSPrefsController::setLogReadStatus);
    connect(reader_.get(), &BRSLogReader::tablesUpdated, &controller,
            &BRSPrefsController::updateLogsAndEnabledButtons);
    connect(reader_.get(), &BRSLogReader::logDamaged, &controller,
            &BRSPrefsController::throwLogError);
    connect(&controller, &BRSPrefsController::logReadStatusChanged, this,
            &BRSLogPanel::setLogReadStatus);
    connect(&controller, &BRSPrefsController::logsAndButtonsUpdateRequested, this,
            &BRSLogPanel::updateLogsAndEnabledButtons);
    connect(&controller, &BRSPrefsController::logErrorRequested, this, &BRSLogPanel::throwLogError);
    connect(&controller, &BRSPrefsController::flushLogFileRequested, this,
            &BRSLogPanel::flushLogFileAction);
    connect(&controller, &BRSPrefsController::logsReopenRequested, this, &BRSLogPanel::logsReopen);
    connect(&controller, &BRSPrefsController::firewallLogButtonsRequested, this,
            [this] { enabledLogButtons(BRSLogKind::firewall); });
    connect(&controller, &BRSPrefsController::appLogButtonsRequested, this,
            [this] { enabledLogButtons(BRSLogKind::application); });
    connect(&controller, &BRSPrefsController::updatePoliciesRequested, this,
            &BRSLogPanel::updatePolicies);
    // Started last, after every connection is made, so no signal from the reader comes before its
    // receivers exist.
    reader_->start();
}

BRSLogPanel::~BRSLogPanel() {
    // The reader is stopped and each export thread is joined before the panel's members are
    // destroyed.
    reader_->stop();
    for (Export& e : exports_) {
        if (e.thread.joinable()) e.thread.join();
    }
}

void BRSLogPanel::setUpTable(BRSLogKind kind) {
    QTableView* view = table(kind);
    view->setModel(models_[index(kind)]);
    view->setItemDelegate(new BRSLogRowDelegate(view));
    view->verticalHeader()->hide();
    view->horizontalHeader()->hide();
    // Every row is one line: the view never measures rows it does not show.
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Matches the delegate's sizeHint height: one font line plus 4 pixels.
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 4);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    if (kind == BRSLogKind::firewall) {
        // The firewall column simply fills the view; only the application column widens with its
        // rows.
        view->horizontalHeader()->setStretchLastSection(true);
        return;
    }
    originalWidth_ = kOriginalAppColumnWidth;
    view->setColumnWidth(0, originalWidth_);
    // Every scroll measures the rows now visible, so wider rows widen the column as they come into
    // view.
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &BRSLogPanel::widenAppColumn);
}

QTableView* BRSLogPanel::table(BRSLogKind kind) const {
    return kind == BRSLogKind::firewall ? ui_->advancedEventsFirewallTable
                                        : ui_->advancedEventsAppsTable;
}
QAbstractButton* BRSLogPanel::clearButton(BRSLogKind kind) const {
    return kind == BRSLogKind::firewall ? ui_->advancedEventsFirewallClearButton
                                        : ui_->advancedEventsAppClearButton;
}
QAbstractButton* BRSLogPanel::exportButton(BRSLogKind kind) const {
    return kind == BRSLogKind::firewall ? ui_->advancedEventsFirewallExportButton
                                        : ui_->advancedEventsAppExportButton;
}
QWidget* BRSLogPanel::progressView(BRSLogKind kind) const {
    return kind == BRSLogKind::firewall ? ui_->advancedEventsFirewallProgressView
                                        : ui_->advancedEventsAppProgressView;
}

void BRSLogPanel::refreshTextContext() {
    const BRSLogTextContext context{composer_, brsCurrentAccounts()};
    models_[0]->setTextContext(context);
    models_[1]->setTextContext(context);
}

// ---- Rows from the reader ----

void BRSLogPanel::appendRecords(int log, quint64 generation, const QByteArray& records) {
    // log is 0 for firewall or 1 for application; any other value is ignored.
    if (log < 0 || log > 1) return;
    quint64& current = generations_[static_cast<std::size_t>(log)];
    if (generation < current) return;  // read before a clear
    const auto kind = static_cast<BRSLogKind>(log);
    // A higher generation means the reader restarted this log, so the old rows are emptied once
    // before the new reading's first chunk. For example, with current 3, a chunk tagged 4 clears
    // the table, sets current to 4 and is appended, and a late chunk tagged 3 is then dropped.
    if (generation > current) emptyTable(kind, generation);
    models_[static_cast<std::size_t>(log)]->appendRecords(records);
    // Flags new application rows so that updateLogsAndEnabledButtons refreshes the text context
    // and widens the column.
    if (kind == BRSLogKind::application && !records.isEmpty()) appRowsArrived_ = true;
}

void BRSLogPanel::emptyTable(BRSLogKind kind, quint64 generation) {
    generations_[index(kind)] = generation;
    models_[index(kind)]->clear();
    // The application column returns to its starting width, because widenAppColumn only ever grows
    // it.
    if (kind == BRSLogKind::application) table(kind)->setColumnWidth(0, originalWidth_);
}

// The widest row shown sets the application column's width; rows are
// measured only when shown, never all at once.
void BRSLogPanel::widenAppColumn() {
    QTableView* view = table(BRSLogKind::application);
    BRSLogTableModel& model = *models_[1];
    if (model.rowCount() == 0) return;
    // rowAt gives -1 where there is no row. A top of -1 becomes row 0. A bottom of -1, when rows
    // end before the viewport does, measures at most 51 rows from first; with 10 rows, last =
    // min(9, 50) = 9.
    int first = view->rowAt(0);
    int last = view->rowAt(view->viewport()->height() - 1);
    if (first < 0) first = 0;
    if (last < 0) last = std::min(model.rowCount() - 1, first + 50);
    int widest = view->columnWidth(0);
    for (int row = first; row <= last; ++row)
        widest =
            std::max(widest, BRSLogRowDelegate::textWidth(model.partsOf(row), view->font()) + 6);
    // The column only grows; narrower visible rows leave it as it is.
    if (widest > view->columnWidth(0)) view->setColumnWidth(0, widest);
}

void BRSLogPanel::setLogReadStatus(uchar status) {
    if (status == 1) {
        // Status 1 starts the delay only if it is not already running, so the 3 seconds count from
        // the first report.
        if (!chasingArrows_.isActive()) chasingArrows_.start();
        return;
    }
    chasingArrows_.stop();
    ui_->advancedEventsFirewallArrowsView->hide();
    ui_->advancedEventsAppArrowsView->hide();
}

void BRSLogPanel::runChasingArrows() {
    // Export stays disabled while the arrows show; updateLogsAndEnabledButtons with flag 1 enables
    // it again.
    exportButton(BRSLogKind::firewall)->setEnabled(false);
    exportButton(BRSLogKind::application)->setEnabled(false);
    ui_->advancedEventsFirewallArrowsView->show();
    ui_->advancedEventsAppArrowsView->show();
}

void BRSLogPanel::updateLogsAndEnabledButtons(uchar flag) {
    if (flag == 1 && appRowsArrived_) {
        // New application rows may name users added since.
        appRowsArrived_ = false;
        refreshTextContext();
        widenAppColumn();
    }
    for (BRSLogKind kind : {BRSLogKind::firewall, BRSLogKind::application}) {
        // Empty tables and tables under export keep their buttons as they are. Clear is enabled on
        // any flag, but export only on flag 1.
        if (models_[index(kind)]->rowCount() == 0 || exports_[index(kind)].running) continue;
        clearButton(kind)->setEnabled(true);
        if (flag == 1) exportButton(kind)->setEnabled(true);
    }
}

// ---- Clearing ----

bool BRSLogPanel::clearLog(BRSLogKind kind) {
    HVDaemonClient& daemon = controller().prefsToDaemonConnection();
    // Without a daemon connection, nothing is held, sent or emptied, and the caller gets false.
    if (!daemon.isConnected()) return false;
    quint64 generation = 0;
    {
        // The reader leaves the log and waits while the daemon empties it.
        std::unique_lock hold = reader_->holdLog(kind);
        // A failed send returns while the hold is released, and the table is left untouched.
        if (!daemon.send(
                QLatin1String(kind == BRSLogKind::firewall ? "clearFirewallLog" : "clearAppLog")))
            return false;
        // restartLocked gives the generation of the restarted reading, so any chunk read before
        // the clear carries an older number and is dropped.
        generation = reader_->restartLocked(kind);
    }
    // The table is emptied at once with the new generation instead of waiting for the reader's
    // first chunk.
    emptyTable(kind, generation);
    exportButton(kind)->setEnabled(false);
    clearButton(kind)->setEnabled(false);
    // wakeUp comes after the hold is released, so the reader can start reading the emptied log.
    reader_->wakeUp();
    return true;
}

void BRSLogPanel::advancedEventsClearFirewallAction() { clearLog(BRSLogKind::firewall); }
void BRSLogPanel::advancedEventsClearAppsAction() { clearLog(BRSLogKind::application); }

void BRSLogPanel::throwLogError() {
    throwCurruptLogAlert(controller().cautionImage, controller().mainwin());
    const bool firewall = clearLog(BRSLogKind::firewall);
    // Both logs are asked to clear, even when the first fails.
    const bool application = clearLog(BRSLogKind::application);
    // Reading goes on once the daemon has emptied the logs; without the
    // daemon the same damage would only be reported again and again.
    if (firewall && application) reader_->resume();
}

void BRSLogPanel::flushLogFileAction() {
    clearLog(BRSLogKind::firewall);
    clearLog(BRSLogKind::application);
    // The daemon is asked for the next flush date after both clears.
    showNextFlushDate();
}

// The session came back: both tables are read again from the start.
void BRSLogPanel::logsReopen() {
    for (BRSLogKind kind : {BRSLogKind::firewall, BRSLogKind::application}) {
        quint64 generation = 0;
        {
            // Unlike clearLog, the daemon is not asked here; only the reader restarts and the
            // tables empty.
            std::unique_lock hold = reader_->holdLog(kind);
            generation = reader_->restartLocked(kind);
        }
        emptyTable(kind, generation);
    }
    reader_->wakeUp();
}

// ---- Details ----

void BRSLogPanel::advancedEventsGetMoreFirewallInfoAction(const QModelIndex& row) {
    BRSLogTableModel& model = *models_[0];
    // A record that does not decode makes the double-click do nothing.
    auto r = brs::decodeRecord<brs::packet_log_record>(model.recordOf(row.row()));
    if (!r) return;
    BRSFirewallDetailWindow window(controller().mainwin());
    window.fillFromEvent(*r, model.textOf(row.row()), controller().devices(),
                     controller().portInfoDict(), controller().icmpTypes(), *hostLookup_);
    const int code = window.exec();
    // The lookup's field is forgotten once the modal window closes, whatever its result.
    hostLookup_->forgetField();
    // Only result 1 goes on: it switches to the first tab of the advanced view and requests a rule
    // sheet built from the event.
    if (code != 1) return;
    if (auto* tabs =
            controller().window().findChild<QTabWidget*>(QStringLiteral("advancedViewMainTabView")))
        tabs->setCurrentIndex(0);
    emit controller().ruleSheetRequested(ruleFromFirewallEvent(*r));
}

void BRSLogPanel::advancedEventsGetMoreAppInfoAction(const QModelIndex& row) {
    BRSLogTableModel& model = *models_[1];
    auto r = brs::decodeRecord<brs::app_log_record>(model.recordOf(row.row()));
    if (!r) return;
    brs::users::AccountTable accounts;
    // User names are read from the system on each double-click; a uid with no name is shown as its
    // number.
    brs::users::fullRefreshSystemUsers(nullptr, &accounts);
    auto user = accounts.nameOfUid.find(r->uid);
    const QString userName = user != accounts.nameOfUid.end() ? QString::fromStdString(user->second)
                                                              : QString::number(r->uid);
    BRSAppDetailWindow window(controller().mainwin());
    window.fillFromEvent(*r, model.textOf(row.row()), userName, *hostLookup_);
    const int code = window.exec();
    hostLookup_->forgetField();
    if (code != 1) return;
    // An application path that fails the check gets an alert instead of a rule sheet.
    if (!brs::checkAppPathIsValid(r->app_path.str())) {
        throwAppPathAlert(controller().cautionImage, controller().mainwin());
        return;
    }
    if (auto* tabs =
            controller().window().findChild<QTabWidget*>(QStringLiteral("advancedViewMainTabView")))
        tabs->setCurrentIndex(2);
    emit controller().appRuleSheetRequested(appRuleFromAppEvent(*r));
}

// ---- Export ----

void BRSLogPanel::advancedEventsFirewallLogAction() {
    auto* sheet = new BRSLogExportSheet(BRSLogKind::firewall, controller().mainwin());
    // The sheet frees itself when closed. open() shows it window-modal and returns at once, so the
    // outcome arrives through finished.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &QDialog::finished, this, [this, sheet](int result) {
        savePanelDidEnd(BRSLogKind::firewall, result, sheet->chosenPath(), sheet->format());
    });
    sheet->open();
}

void BRSLogPanel::advancedEventsAppLogAction() {
    auto* sheet = new BRSLogExportSheet(BRSLogKind::application, controller().mainwin());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &QDialog::finished, this, [this, sheet](int result) {
        savePanelDidEnd(BRSLogKind::application, result, sheet->chosenPath(), sheet->format());
    });
    sheet->open();
}

void BRSLogPanel::savePanelDidEnd(BRSLogKind kind, int result, const QString& path,
                                  BRSLogExportFormat format) {
    Export& e = exports_[index(kind)];
    // A cancelled dialog, an empty path or an export already running for this log does nothing.
    if (result != QDialog::Accepted || path.isEmpty() || e.running) return;
    e.spinner = new QProgressBar(progressView(kind));
    e.spinner->setObjectName(QStringLiteral("advancedEventsExportSpinner"));
    e.spinner->setAccessibleName(BRSLocalized("Exporting"));
    // A range of 0 to 0 makes the bar a busy indicator with no progress value.
    e.spinner->setRange(0, 0);
    e.spinner->setTextVisible(false);
    e.spinner->setFixedSize(16, 16);
    progressView(kind)->layout()->addWidget(e.spinner);
    e.spinner->show();
    clearButton(kind)->setEnabled(false);
    exportButton(kind)->setEnabled(false);
    // running blocks a second export for this log and stops updateLogsAndEnabledButtons from
    // re-enabling the buttons until enabledLogButtons ends the export.
    e.running = true;
    e.error = 0;
    e.path = path;

    BRSLogExportJob job;
    job.kind = kind;
    job.format = format;
    job.path = QFile::encodeName(path).toStdString();
    job.records = models_[index(kind)]->records();  // the rows as they are now
    job.context = models_[index(kind)]->textContext();
    // An earlier thread for this log is joined before it is replaced, because assigning to a
    // joinable std::thread calls std::terminate.
    if (e.thread.joinable()) e.thread.join();
    e.thread = std::thread([this, kind, job = std::move(job)] {
        const int error = brsWriteLogExport(job);
        // The result is queued to the main thread with the panel as context. There the errno is
        // stored and the controller is asked to re-enable this log's buttons.
        QMetaObject::invokeMethod(
            this,
            [this, kind, error] {
                exports_[index(kind)].error = error;
                if (kind == BRSLogKind::firewall)
                    controller().enabledFirewallLogButtons();
                else
                    controller().enabledAppLogButtons();
            },
            Qt::QueuedConnection);
    });
}

// The export has ended: the panel is usable again, and a file that could
// not be written whole is reported rather than left looking exported.
void BRSLogPanel::enabledLogButtons(BRSLogKind kind) {
    Export& e = exports_[index(kind)];
    // Only an export in progress is finished; a repeated request does nothing.
    if (!e.running) return;
    // posting the result is the worker's last step, so this join waits at most for the thread to
    // return.
    if (e.thread.joinable()) e.thread.join();
    delete e.spinner;
    e.spinner = nullptr;
    progressView(kind)->update();
    clearButton(kind)->setEnabled(true);
    exportButton(kind)->setEnabled(true);
    e.running = false;
    // error is the value brsWriteLogExport returned, 0 on success; the alert shows it with the
    // chosen path.
    if (e.error != 0) {
        brs::logMessage(kind == BRSLogKind::firewall ? "Error exporting firewall log"
                                                     : "Error exporting app log");
        throwExportErrorAlert(controller().cautionImage, controller().mainwin(), e.path, e.error);
    }
}

// ---- Flush schedule ----

void BRSLogPanel::updatePolicies() {
    HVDaemonClient& daemon = controller().prefsToDaemonConnection();
    ui_->advancedEventsFlushExportBox->setEnabled(true);
    auto mode = daemon.call<uchar>(QStringLiteral("getLogFlushMode"));
    // A failed call leaves the flush controls as they were, apart from the export box just
    // enabled.
    if (!mode) return;
    // Modes 1 to 3 select the combo item of the same index. Any other mode shows item 0 and
    // disables export-on-flush.
    if (*mode >= 1 && *mode <= 3) {
        ui_->advancedEventsFlushButton->setCurrentIndex(*mode);
    } else {
        ui_->advancedEventsFlushButton->setCurrentIndex(0);
        ui_->advancedEventsFlushExportBox->setEnabled(false);
    }
    auto exportOn = daemon.call<uchar>(QStringLiteral("getExportOnLogFlush"));
    // The box changes only when the daemon answered.
    if (exportOn) ui_->advancedEventsFlushExportBox->setChecked(*exportOn != 0);
    showNextFlushDate();
}

void BRSLogPanel::advancedEventsUpdateFlushAction(int item) {
    HVDaemonClient& daemon = controller().prefsToDaemonConnection();
    // Item 0 disables the export-on-flush box, the same as an unknown mode in updatePolicies.
    ui_->advancedEventsFlushExportBox->setEnabled(item != 0);
    daemon.send(QStringLiteral("setLogFlushMode"), static_cast<uchar>(item));
    showNextFlushDate();
}

void BRSLogPanel::advancedEventsFlushExportBoxAction() {
    controller().prefsToDaemonConnection().send(
        QStringLiteral("setExportOnLogFlush"),
        static_cast<uchar>(ui_->advancedEventsFlushExportBox->isChecked() ? 1 : 0));
}

void BRSLogPanel::showNextFlushDate() {
    auto date = controller().prefsToDaemonConnection().call<QList<double>>(
        QStringLiteral("getLogFlushDate"));
    if (!date) return;
    // An empty list clears the field; a failed call leaves it unchanged.
    if (date->isEmpty()) {
        ui_->advancedEventsFlushDateField->clear();
        return;
    }
    // The daemon's first value is taken as seconds since the epoch, truncated toward zero.
    const auto seconds = static_cast<int64_t>(date->first());
    ui_->advancedEventsFlushDateField->setText(
        BRSLocalized("Next log flush will be at %1 on %2")
            .arg(localTime(seconds, controller().timeFormats().shortTimeFormat),
                 localTime(seconds, brs::userLocaleDefaults().shortDateFormat)));
}
