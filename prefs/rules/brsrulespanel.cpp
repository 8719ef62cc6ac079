/*
 * Shows the daemon's rules in three tables, one per protocol, each backed by an HVDataSource
 * filled from that protocol's incoming and outgoing listings. The selection in the current tab
 * turns the edit and delete buttons on or off and fills the comment, expiry and device fields. New
 * and edited rules go through a BRSRuleSheet whose sender is sendRuleToDaemon, while delete calls
 * it directly. That method asks the daemon, alerts on duplicates or beeps on other refusals,
 * refreshes the tables concerned and pushes an undo command that replays through the same method.
 * Controller signals trigger table refreshes, the service menus, prefilled sheets and closing the
 * sheet when authorization ends.
 */
#include "brsrulespanel.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QTabWidget>
#include <span>

#include "brsprefsalerts.h"
#include "brsprefscontroller.h"
#include "brsprefspref.h"
#include "brsprefsviews.h"
#include "brsrulealerts.h"
#include "brsrulesheet.h"
#include "hvtables.h"
#include "platform/userlocale.h"
#include "records/codes.h"
#include "syslogger.h"
#include "ui_brsadvancedview.h"
#include "ui_brsrulespanel.h"

using namespace brs;

namespace {

// Indexes match kRuleProtocolTCP, UDP and ICMP (0 to 2), so a protocol value indexes kListings and
// sources_ directly.
constexpr int kProtocols = 3;

// The daemon's listing members per protocol: incoming, outgoing.
const char* const kListings[kProtocols][2] = {
    {"getTCPInputRuleListing", "getTCPOutputRuleListing"},
    {"getUDPInputRuleListing", "getUDPOutputRuleListing"},
    {"getICMPInputRuleListing", "getICMPOutputRuleListing"}};

// TCP is tested first, and any flags with neither TCP nor UDP count as ICMP; for example, flags 0
// give kRuleProtocolICMP (2).
int protocolOf(int32_t flags) {
    return (flags & RULE_TCP)   ? kRuleProtocolTCP
           : (flags & RULE_UDP) ? kRuleProtocolUDP
                                : kRuleProtocolICMP;
}

// The encoded record as a QByteArray, the form the daemon calls take and give back.
QByteArray bytesOf(const rule_entry& rule) {
    const auto bytes = encodeRecord(rule);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<qsizetype>(bytes.size()));
}

// Gives an empty optional when the bytes do not decode; the span only views data's bytes for the
// length of the call.
std::optional<rule_entry> decodeRule(const QByteArray& data) {
    return decodeRecord<rule_entry>(std::span<const uint8_t>(
        reinterpret_cast<const uint8_t*>(data.constData()), static_cast<std::size_t>(data.size())));
}

// The same rule apart from the driver's counters and links.
bool sameRule(rule_entry a, rule_entry b) {
    // Both rules are taken by value, so clearing these fields leaves the callers' copies as they
    // were.
    a.hits = b.hits = 0;
    a.next = b.next = a.prev = b.prev = 0;
    return a == b;
}

}  // namespace

// Replaces every row: incoming rules first, then outgoing ones. Entries that fail to decode are
// logged and skipped, so the count returned can be lower; 3 incoming and 2 outgoing with one bad
// entry give 4.
int fillRuleTable(HVDataSource& source, const QList<QByteArray>& input,
                  const QList<QByteArray>& output, const BRSRuleRowContext& context) {
    std::vector<HVDataSource::Row>& rows = source.getDataPtr();
    rows.clear();
    rows.reserve(static_cast<std::size_t>(input.size() + output.size()));
    // Indexed by the direction's integer value, so RuleDirection::In must convert to 0 and Out to
    // 1.
    const QList<QByteArray>* listings[] = {&input, &output};
    for (RuleDirection direction : {RuleDirection::In, RuleDirection::Out}) {
        for (const QByteArray& data : *listings[static_cast<int>(direction)]) {
            std::optional<rule_entry> rule = decodeRule(data);
            if (!rule) {
                logMessage("BRSPrefs: skipped a rule of %lld bytes",
                           static_cast<long long>(data.size()));
                continue;
            }
            rows.push_back(createDictFromRuleData(*rule, data, direction, context));
        }
    }
    // The rows vector was changed in place, so the source must reload before its views show the
    // new rows.
    source.reload();
    return static_cast<int>(rows.size());
}

BRSRulesPanel::BRSRulesPanel(BRSPrefsController& controller, QWidget* tab)
    : BRSPrefsPanel(controller, tab), ui_(std::make_unique<Ui::BRSRulesPanel>()) {
    ui_->setupUi(this);
    // The panel owns the images, and context_ keeps only a raw pointer to them, so images_ must
    // live as long as context_ is used.
    images_ = std::make_unique<BRSRuleImages>(BRSRuleImages::fromController(controller));
    context_.images = images_.get();
    context_.devices = &controller.devices();
    context_.words = NotationWords::localized();
    context_.shortTimeFormat = controller.timeFormats().shortTimeFormat;
    context_.shortDateFormat = userLocaleDefaults().shortDateFormat;
    context_.never = BRSLocalized("Never");

    // One menu is shared by all three tables; its items are enabled afresh through
    // validateMenuItem each time a table is about to show it.
    contextMenu_ = new QMenu(this);
    editItem_ = contextMenu_->addAction(BRSLocalized("Edit…"), this,
                                        &BRSRulesPanel::advancedRuleEditAction);
    editItem_->setObjectName(QStringLiteral("advancedRuleEditMenuItem"));
    deleteItem_ = contextMenu_->addAction(BRSLocalized("Delete"), this,
                                          &BRSRulesPanel::advancedRuleDeleteRuleAction);
    deleteItem_->setObjectName(QStringLiteral("advancedRuleDeleteMenuItem"));

    for (int protocol = 0; protocol < kProtocols; ++protocol) {
        // The ICMP table gets its own column titles; TCP and UDP share theirs.
        auto* source =
            new HVDataSource(ruleRowKeys(), ruleColumnTitles(protocol == kRuleProtocolICMP), this);
        sources_[static_cast<std::size_t>(protocol)] = source;
        HVContextTable* view = table(protocol);
        view->setModel(source);
        changeCellTypeForTable(view);
        changeTextCellTypeForTable(view);
        view->setSelectionMode(QAbstractItemView::SingleSelection);
        view->horizontalHeader()->setAccessibleName(BRSLocalized("Rule columns"));
        // Section -1 starts each table unsorted; refreshTable sorts only once the user has picked
        // a column.
        view->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
        view->setSortingEnabled(true);
        view->setContextMenu(contextMenu_);
        connect(view, &HVContextTable::contextMenuAboutToShow, this, [this] {
            editItem_->setEnabled(this->controller().validateMenuItem(editItem_));
            deleteItem_->setEnabled(this->controller().validateMenuItem(deleteItem_));
        });
        connect(view, &QAbstractItemView::doubleClicked, this,
                &BRSRulesPanel::advancedRuleEditAction);
        // This connection must come after setModel, because setModel gives the view a new
        // selection model.
        connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                &BRSRulesPanel::updateDetails);
    }
    connect(ui_->advancedRuleTabView, &QTabWidget::currentChanged, this,
            &BRSRulesPanel::updateDetails);

    // The sheet hands every submitted change to sendRuleToDaemon with the default registerUndo.
    sheet_ = new BRSRuleSheet(
        controller, [this](const BRSRuleRequest& request) { return sendRuleToDaemon(request); },
        this);

    connect(ui_->advancedRuleNewButton, &QPushButton::clicked, this,
            &BRSRulesPanel::advancedRuleNewAction);
    connect(ui_->advancedRuleEditButton, &QPushButton::clicked, this,
            &BRSRulesPanel::advancedRuleEditAction);
    connect(ui_->advancedRuleDeleteButton, &QPushButton::clicked, this,
            &BRSRulesPanel::advancedRuleDeleteRuleAction);
    connect(ui_->advancedRuleSetupAssistantButton, &QPushButton::clicked, this,
            &BRSRulesPanel::advancedRuleSetupAssistantAction);

    connect(&controller, &BRSPrefsController::refreshTCPTableRequested, this,
            &BRSRulesPanel::refreshTCPTable);
    connect(&controller, &BRSPrefsController::refreshUDPTableRequested, this,
            &BRSRulesPanel::refreshUDPTable);
    connect(&controller, &BRSPrefsController::refreshICMPTableRequested, this,
            &BRSRulesPanel::refreshICMPTable);
    connect(&controller, &BRSPrefsController::createServiceMenusRequested, this,
            &BRSRulesPanel::createServiceMenus);
    connect(&controller, &BRSPrefsController::ruleSheetRequested, this,
            &BRSRulesPanel::openSheetForRecord);
    // Closing the lock ends an edit in progress: nothing is sent.
    connect(&controller, &BRSPrefsController::authorizationChanged, this, [this](bool authorized) {
        if (!authorized) sheet_->closeAll();
    });
    // Sets the starting state: nothing selected, so the buttons are off and the fields are empty.
    updateDetails();
}

BRSRulesPanel::~BRSRulesPanel() = default;

// Any index other than TCP or UDP gives the ICMP table.
HVContextTable* BRSRulesPanel::table(int protocol) const {
    switch (protocol) {
        case kRuleProtocolTCP:
            return ui_->advancedRuleTCPTableView;
        case kRuleProtocolUDP:
            return ui_->advancedRuleUDPTableView;
        default:
            return ui_->advancedRuleICMPTableView;
    }
}

void BRSRulesPanel::refreshTCPTable() { refreshTable(kRuleProtocolTCP); }
void BRSRulesPanel::refreshUDPTable() { refreshTable(kRuleProtocolUDP); }
void BRSRulesPanel::refreshICMPTable() { refreshTable(kRuleProtocolICMP); }

void BRSRulesPanel::refreshTable(int protocol) {
    HVDataSource& rows = source(protocol);
    HVContextTable* view = table(protocol);
    // The selected rule is taken before filling, because fillRuleTable clears the rows it is read
    // from.
    const int selected = selectedRow(protocol);
    const std::optional<rule_entry> wasSelected =
        selected >= 0 ? ruleOfRow(rows, selected) : std::nullopt;

    HVDaemonClient& daemon = controller().prefsToDaemonConnection();
    const auto input = daemon.call<QList<QByteArray>>(QLatin1String(kListings[protocol][0]));
    // Both listings must arrive before anything changes, so one failed call leaves the old rows
    // and selection in place.
    if (!input) return;  // the daemon failed: the table stays as it was
    const auto output = daemon.call<QList<QByteArray>>(QLatin1String(kListings[protocol][1]));
    if (!output) return;
    fillRuleTable(rows, *input, *output, context_);
    const int sortColumn = view->horizontalHeader()->sortIndicatorSection();
    // The fill loads rows in listing order, so the user's sort column is applied again; -1 means
    // none was picked.
    if (sortColumn >= 0 && sortColumn < rows.columnCount()) {
        rows.sort(sortColumn, view->horizontalHeader()->sortIndicatorOrder());
    }
    // The selected rule stays selected where it still is; otherwise the
    // same row, while there is one.
    int reselect = -1;
    if (wasSelected) {
        for (int row = 0; row < rows.rowCount() && reselect < 0; ++row) {
            std::optional<rule_entry> rule = ruleOfRow(rows, row);
            if (rule && sameRule(*rule, *wasSelected)) reselect = row;
        }
        // Example: row 4 was selected and its rule is gone; with 6 rows left, row 4 is selected
        // again, and with 4 rows left, nothing is.
        if (reselect < 0 && selected < rows.rowCount()) reselect = selected;
    }
    if (reselect >= 0) view->selectRow(reselect);
    updateDetails();
}

// The tables use single selection, so the first selected row is the only one; gives -1 when there
// is no selection model or no selection.
int BRSRulesPanel::selectedRow(int protocol) const {
    QItemSelectionModel* selection = table(protocol)->selectionModel();
    if (selection == nullptr) return -1;
    const QModelIndexList rows = selection->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void BRSRulesPanel::updateDetails() {
    const int protocol = ui_->advancedRuleTabView->currentIndex();
    // currentIndex is -1 when there is no tab, so the range check keeps sources_ from being
    // indexed out of bounds.
    const int row = protocol >= 0 && protocol < kProtocols ? selectedRow(protocol) : -1;
    const bool chosen = row >= 0;
    ui_->advancedRuleEditButton->setEnabled(chosen);
    ui_->advancedRuleDeleteButton->setEnabled(chosen);
    const HVDataSource* rows = chosen ? sources_[static_cast<std::size_t>(protocol)] : nullptr;
    // Gives empty strings when no row is chosen, so the fields are cleared.
    auto text = [&](const char* key) {
        return rows != nullptr ? rows->valueFor(QLatin1String(key), row).toString() : QString();
    };
    ui_->advancedRuleCommentField->setText(text("comment"));
    ui_->advancedRuleExpireField->setText(text("expires"));
    ui_->advancedRuleDeviceField->setText(text("device"));
}

void BRSRulesPanel::advancedRuleNewAction() { sheet_->advancedRuleNewAction(); }

void BRSRulesPanel::advancedRuleEditAction() {
    const int protocol = ui_->advancedRuleTabView->currentIndex();
    // Uses the current tab's table; a row whose data does not decode opens nothing.
    const int row = selectedRow(protocol);
    if (row < 0) return;
    if (std::optional<rule_entry> rule = ruleOfRow(source(protocol), row))
        sheet_->openForEdit(*rule);
}

void BRSRulesPanel::advancedRuleDeleteRuleAction() {
    const int protocol = ui_->advancedRuleTabView->currentIndex();
    const int row = selectedRow(protocol);
    if (row < 0) return;
    if (std::optional<rule_entry> rule = ruleOfRow(source(protocol), row)) {
        // Delete skips the sheet; the empty third member is the unused replacement.
        sendRuleToDaemon({*rule, BRSRuleRequest::Delete, {}});
    }
}

void BRSRulesPanel::advancedRuleSetupAssistantAction() {
    emit controller().setupAssistantRequested();
}

void BRSRulesPanel::openSheetForRecord(const rule_entry& prefill) {
    // Brings main tab 0 forward before the sheet opens over the panel.
    controller().window().advancedView()->ui().advancedViewMainTabView->setCurrentIndex(0);
    sheet_->openForPrefill(prefill);
}

void BRSRulesPanel::createServiceMenus() {
    sheet_->createServiceMenus(brsReadServiceDatabase(controller().resourcePath()));
}

void BRSRulesPanel::selectRuleTab(int32_t flags) {
    controller().window().advancedView()->ui().advancedViewMainTabView->setCurrentIndex(0);
    ui_->advancedRuleTabView->setCurrentIndex(protocolOf(flags));
}

// Replace sends the old and new records together; Add and every other operation send one record
// with an add flag of 1 or 0. Returns false when the daemon call fails or the daemon refuses the
// change.
bool BRSRulesPanel::sendRuleToDaemon(const BRSRuleRequest& request, bool registerUndo) {
    HVDaemonClient& daemon = controller().prefsToDaemonConnection();
    if (request.operation == BRSRuleRequest::Replace) {
        const auto result =
            daemon.call<uchar>(QStringLiteral("replaceRule_withRule"), bytesOf(request.record),
                               bytesOf(request.replacement));
        if (!result) return false;  // the daemon-failure alert has been shown
        if (*result != kRuleDone) {
            if (*result == kRuleDuplicate)
                throwDuplicateRuleAlert(controller().infoImage, window());
            else
                QApplication::beep();
            return false;
        }
        // The old rule's table is refreshed first so its row goes. Then the replacement's tab is
        // shown and its table refreshed; a TCP rule replaced by a UDP rule refreshes both tables,
        // and a same-protocol change refreshes the same table twice.
        refreshTable(protocolOf(request.record.flags));
        selectRuleTab(request.replacement.flags);
        refreshTable(protocolOf(request.replacement.flags));
    } else {
        const bool add = request.operation == BRSRuleRequest::Add;
        const auto result =
            daemon.call<uchar>(QStringLiteral("processRule_add_refreshPrefs"),
                               bytesOf(request.record), uchar(add ? 1 : 0), uchar(0));
        if (!result) return false;
        // Only an add that is not done is treated as an error; any other operation goes on to
        // refresh the table and only loses its undo entry.
        if (*result != kRuleDone && add) {
            if (*result == kRuleDuplicate)
                throwDuplicateRuleAlert(controller().infoImage, window());
            else
                QApplication::beep();
            return false;
        }
        // A rule already gone (it expired, another client removed it) is
        // simply not there any more; there is nothing to take back.
        registerUndo = registerUndo && *result == kRuleDone;
        selectRuleTab(request.record.flags);
        refreshTable(protocolOf(request.record.flags));
    }
    // The undo command replays through sendRuleToDaemon with registerUndo false, so undoing and
    // redoing never push further commands.
    if (registerUndo) {
        controller().mainTabUndoStack().push(new BRSRuleUndoCommand(
            request,
            [this](const BRSRuleRequest& change) { return sendRuleToDaemon(change, false); }));
    }
    return true;
}
