/*
 * Runs the applications tab of the preferences: an outline of application rules grouped by program
 * and fed by the daemon client, plus a sheet for adding and editing rules. refreshAppTable asks
 * for the policy, then for a checksum, and reads the full listing only when the checksum differs
 * from the last one or the controller marks the table stale. Each listing read is written to a
 * per-user cache file on a worker thread once five quiet seconds have passed, and the constructor
 * loads that cache into the outline. Every add, remove or replace goes through
 * sendAppRuleToDaemon, which on success pushes an AppRuleCommand for undo.
 */
#include "brsapplicationspanel.h"

#include <sys/stat.h>

#include <QtGui/QAction>
#include <QtGui/QGuiApplication>
#include <QtGui/QUndoStack>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QTabWidget>
#include <filesystem>

#include "apps/appicons.h"
#include "apps/apppaths.h"
#include "brsappaddress.h"
#include "brsappalerts.h"
#include "brsappsheet.h"
#include "brsdbustypes.h"
#include "brsprefsalerts.h"
#include "brsprefscontroller.h"
#include "brsprefspref.h"
#include "brsrulealerts.h"
#include "hvcontextoutline.h"
#include "hvoutlinesource.h"
#include "paths.h"
#include "records/codes.h"
#include "syslogger.h"
#include "ui_brsapplicationspanel.h"
#include "ui_brsappsheet.h"
#include "users/accounts.h"

namespace {

// The quiet time before a listing is saved; each refresh that stores a listing starts the timer
// again, so a burst of refreshes leads to one write.
constexpr std::chrono::seconds kCacheDelay{5};

// Encodes a rule into the byte record that the daemon calls take.
QByteArray dataOf(const brs::app_rule_entry& rule) {
    const auto bytes = brs::encodeRecord(rule);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<qsizetype>(bytes.size()));
}

// The cache lives under the real home of the current account. With no account the path is empty,
// and loadCache, saveCache and applicationWillTerminate then do nothing.
std::string cachePathOfCurrentUser() {
    auto account = brs::users::currentAccount();
    if (!account) return {};
    return (std::filesystem::path(account->realHome()) / std::string(brs::paths::kAppCacheFile))
        .string();
}

// Status badges for the row delegate are scaled to 16 by 16, keeping their proportions; a null
// image is passed on unchanged.
QPixmap badge(const QPixmap& image) {
    return image.isNull() ? image
                          : image.scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// One change of the application table on the main tab's undo stack. It is
// pushed after the change was made, so its first redo does nothing.
class AppRuleCommand : public QUndoCommand {
public:
    // For kReplace, rule is the old rule and newRule the one that replaced it; for kAdd and
    // kRemove, newRule is an empty record.
    AppRuleCommand(BRSApplicationsPanel& panel, BRSApplicationsPanel::Operation operation,
                   const brs::app_rule_entry& rule, const brs::app_rule_entry& newRule)
        : panel_(panel), operation_(operation), rule_(rule), newRule_(newRule) {}

    // Undo sends the inverse of the operation: an added rule is removed, a removed rule is added
    // back, and a replacement is reversed by replacing newRule_ with rule_. undoable is false, so
    // undoing pushes no new command.
    void undo() override {
        switch (operation_) {
            case BRSApplicationsPanel::kAdd:
                panel_.sendAppRuleToDaemon(rule_, BRSApplicationsPanel::kRemove, {}, false);
                break;
            case BRSApplicationsPanel::kRemove:
                panel_.sendAppRuleToDaemon(rule_, BRSApplicationsPanel::kAdd, {}, false);
                break;
            case BRSApplicationsPanel::kReplace:
                panel_.sendAppRuleToDaemon(newRule_, BRSApplicationsPanel::kReplace, rule_, false);
                break;
        }
        panel_.refreshAppTable();
    }
    // Redos after the first send the original operation again; sendAppRuleToDaemon reads newRule_
    // only for kReplace.
    void redo() override {
        if (first_) {
            first_ = false;
            return;
        }
        panel_.sendAppRuleToDaemon(rule_, operation_, newRule_, false);
        panel_.refreshAppTable();
    }

private:
    BRSApplicationsPanel& panel_;
    BRSApplicationsPanel::Operation operation_;
    brs::app_rule_entry rule_;
    brs::app_rule_entry newRule_;
    // Cleared by the first redo, which QUndoStack::push calls at once, after the change has
    // already been made.
    bool first_ = true;
};

}  // namespace

// A row's name is the shown name of the program that the stored path resolves to.
QString appOutlineName(const std::string& appPath) {
    return applicationShownName(brs::realPathOfApplication(appPath));
}

HVOutlineServices makeAppOutlineServices(int* iconLookups) {
    HVOutlineServices services;
    // When iconLookups is not null, each icon request adds one to it.
    services.iconForPath = [iconLookups](const std::string& path) {
        if (iconLookups != nullptr) ++*iconLookups;
        const std::string program = brs::realPathOfApplication(path);
        // The icon comes from the shown path of the resolved program, smoothed to the row icon
        // size.
        return brs::HVGetMoreSmoothedImageOfSize(
            brs::applicationIconAtPath(QString::fromStdString(brs::shownApplicationPath(program))),
            kHVAppRowIconSize);
    };
    services.nameForPath = appOutlineName;
    // Used for rows whose program is broken.
    services.brokenIcon = [] {
        return brs::HVGetMoreSmoothedImageOfSize(brs::getBrokenAppImage(), kHVAppRowIconSize);
    };
    return services;
}

BRSApplicationsPanel::BRSApplicationsPanel(BRSPrefsController& controller, QWidget* tab)
    : BRSPrefsPanel(controller, tab), ui_(std::make_unique<Ui::BRSApplicationsPanel>()) {
    ui_->setupUi(this);
    HVOutlineServices services = makeAppOutlineServices(&iconLookups_);
    services.userText = [this](const brs::app_rule_entry& rule) { return userText(rule); };
    services.addressText = [this](const brs::app_rule_entry& rule) { return addressText(rule); };
    // The outline's model. Its user and address columns call back into this panel, so user names
    // come from the list that refreshAppTable keeps up to date.
    appOutlineDataSource_ = new HVOutlineSource(std::move(services), this);

    HVContextOutline* outline = ui_->advancedApplicationsOutlineView;
    outline->setModel(appOutlineDataSource_);
    // Badges in the order allow, deny, alert, log.
    outline->setItemDelegate(
        new HVAppRowDelegate({badge(controller.allowImage), badge(controller.denyImage),
                              badge(controller.alertImage), badge(controller.logImage)},
                             outline));
    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("advancedApplicationsContextMenu"));
    menu_->setAccessibleName(BRSLocalized("Application rule actions"));
    editMenuItem_ = menu_->addAction(BRSLocalized("Edit Application Rule"), this,
                                     &BRSApplicationsPanel::advancedApplicationsEditRuleAction);
    editMenuItem_->setObjectName(QStringLiteral("advancedApplicationsEditMenuItem"));
    removeMenuItem_ = menu_->addAction(BRSLocalized("Remove Application Rule"), this,
                                       &BRSApplicationsPanel::advancedApplicationsRemoveRuleAction);
    removeMenuItem_->setObjectName(QStringLiteral("advancedApplicationsRemoveMenuItem"));
    outline->setContextMenu(menu_);
    // Whenever the menu is checked, each of its items is enabled or disabled as the controller
    // decides.
    outline->setMenuValidator([this](QMenu* menu) { validateMenu(menu); });

    sheet_ = new BRSAppSheet(this);
    installAppRuleAddressFormatter(sheet_->ui().advancedAppSheetIPField);

    connect(ui_->advancedApplicationsAddButton, &QAbstractButton::clicked, this,
            &BRSApplicationsPanel::advancedApplicationsAddRuleAction);
    connect(ui_->advancedApplicationsEditButton, &QAbstractButton::clicked, this,
            &BRSApplicationsPanel::advancedApplicationsEditRuleAction);
    connect(ui_->advancedApplicationsRemoveButton, &QAbstractButton::clicked, this,
            &BRSApplicationsPanel::advancedApplicationsRemoveRuleAction);
    connect(ui_->advancedApplicationsVaidateButton, &QAbstractButton::clicked, this,
            &BRSApplicationsPanel::advancedApplicationsVaidateAction);
    // A double-click on a rule row edits that rule; on a program row it opens the sheet filled in
    // with that program.
    connect(outline, &QAbstractItemView::doubleClicked, this,
            &BRSApplicationsPanel::advancedApplicationsAddRuleOtherAction);
    // Both the selection model and the outline's own signal lead to the same update of the
    // buttons.
    connect(outline->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &BRSApplicationsPanel::outlineViewSelectionIsChanging);
    connect(outline, &HVContextOutline::selectionIsChanging, this,
            &BRSApplicationsPanel::outlineViewSelectionIsChanging);
    connect(outline, &HVContextOutline::applicationDropped, this,
            &BRSApplicationsPanel::processAppFromTableViewWithPath);
    connect(sheet_, &BRSAppSheet::addButtonClicked, this,
            &BRSApplicationsPanel::advancedAppSheetAddButtonAction);
    connect(sheet_, &BRSAppSheet::closeButtonClicked, this,
            &BRSApplicationsPanel::advancedAppSheetCloseSheetAction);

    connect(&controller, &BRSPrefsController::refreshAppTableRequested, this,
            &BRSApplicationsPanel::refreshAppTable);
    connect(&controller, &BRSPrefsController::appRuleSheetRequested, this,
            &BRSApplicationsPanel::openPrefilledSheet);
    // Closing the lock ends a change in progress.
    connect(&controller, &BRSPrefsController::authorizationChanged, this, [this](bool authorized) {
        if (!authorized && sheet_->isVisible()) advancedAppSheetCloseSheetAction();
    });
    // The host became active again (prefsBecameActive): the table may have
    // changed while the pane was in the background.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                // Coming back to the front reads the table again; if the checksum has not changed,
                // that costs only two calls.
                if (state == Qt::ApplicationActive) refreshAppTable();
            });
    connect(qApp, &QCoreApplication::aboutToQuit, this,
            &BRSApplicationsPanel::applicationWillTerminate);

    saveTimer_.setSingleShot(true);
    saveTimer_.setInterval(kCacheDelay);
    // The timer ends a quiet period and hands the pending copy to a worker thread.
    connect(&saveTimer_, &QTimer::timeout, this, &BRSApplicationsPanel::saveCache);

    appCachePath_ = cachePathOfCurrentUser();
    // appCachePath_ must be set before this call; with an empty path the outline stays empty until
    // the first refresh.
    loadCache();
}

// Any pending cache is written on this thread, and then any worker still writing is joined, so no
// thread outlives the panel.
BRSApplicationsPanel::~BRSApplicationsPanel() {
    applicationWillTerminate();
    joinSaveThread();
}

// ---- Texts of the rows ----

QString BRSApplicationsPanel::userText(const brs::app_rule_entry& rule) const {
    // A rule for all users shows that word whatever its uid holds.
    if (rule.flags & brs::APP_ALL_USERS) return BRSLocalized("All users");
    return QString::fromStdString(
        brs::users::makeStringFromUID(static_cast<uid_t>(rule.uid), userNamesAndIDs_));
}

QString BRSApplicationsPanel::addressText(const brs::app_rule_entry& rule) const {
    return appRuleAddressText(rule.mask, rule.addr);
}

// ---- The cache ----

void BRSApplicationsPanel::loadCache() {
    if (appCachePath_.empty()) return;
    std::optional<HVAppCache> cache = loadCacheAtPath(appCachePath_);
    if (!cache || cache->items.empty()) return;
    // The checksum is kept so that the first refresh can skip the listing if the daemon still
    // reports the same one.
    appCacheChecksum_ = cache->checksum;
    appOutlineDataSource_->setItems(std::move(cache->items));
    // The cache does not say which default action ordered it.
    cachedOrderUnchecked_ = true;
    // Rows now exist, so there is something to validate.
    ui_->advancedApplicationsVaidateButton->setEnabled(true);
}

void BRSApplicationsPanel::joinSaveThread() {
    if (saveThread_.joinable()) saveThread_.join();
}

void BRSApplicationsPanel::saveCache() {
    if (!appCacheArray_ || appCachePath_.empty()) return;
    // Only one writer at a time: an earlier write must finish before the next starts, so two
    // threads never write the file together.
    joinSaveThread();
    // The thread owns its copy; the outline goes on changing.
    saveThread_ = std::thread([path = appCachePath_, cache = std::move(*appCacheArray_)] {
        saveAppCache(path, cache.checksum, cache.items);
    });
    // Nothing is pending after the handover, so a later quit does not write the same listing
    // again.
    appCacheArray_.reset();
}

void BRSApplicationsPanel::applicationWillTerminate() {
    // The timer is stopped so that it cannot fire after the write below.
    saveTimer_.stop();
    if (!appCacheArray_ || appCachePath_.empty()) return;
    // The worker is joined before writing here, so an older listing still being saved cannot
    // overwrite this newer one.
    joinSaveThread();
    saveAppCache(appCachePath_, appCacheArray_->checksum, appCacheArray_->items);
    appCacheArray_.reset();
}

// ---- The table ----

void BRSApplicationsPanel::refreshAppTable() {
    // Returns quietly when the daemon is not connected or any call fails, and the outline keeps
    // what it showed.
    HVDaemonClient& daemon = controller().prefsToDaemonConnection();
    if (!daemon.isConnected()) return;
    HVContextOutline* outline = ui_->advancedApplicationsOutlineView;
    // The default action orders each application's rules.
    std::optional<int> policy = daemon.call<int>(QStringLiteral("getAppPolicy"));
    if (!policy) return;
    const bool allow = (*policy & brs::POLICY_ALLOW) != 0;
    // Reorders when the policy's allow bit differs from the order the outline holds, and once
    // after a cache load, because the cache's order is unknown.
    if (allow != appOutlineDataSource_->defaultIsAllow() || cachedOrderUnchecked_) {
        cachedOrderUnchecked_ = false;
        outline->getExpandedList();
        appOutlineDataSource_->beginUpdate();
        appOutlineDataSource_->reorderForDefaultChange(allow);
        appOutlineDataSource_->endUpdate();
        outline->reloadData();
    }

    std::optional<QList<QByteArray>> sums =
        daemon.call<QList<QByteArray>>(QStringLiteral("getAppChecksum"));
    if (!sums) return;
    // An empty answer gives an empty checksum, which never matches, so the listing is always read
    // in that case.
    const QByteArray checksum = sums->isEmpty() ? QByteArray() : sums->constFirst();
    // The daemon's word that applications went stale always reads the listing.
    const bool forced = controller().appTableNeedsRefresh();
    // The stale mark is cleared before the listing is read, even if that read then fails.
    controller().setAppTableNeedsRefresh(false);
    // Example: the daemon reports the cached checksum and nothing marked the table stale, so only
    // the buttons are updated and no listing is fetched.
    if (!forced && !checksum.isEmpty() && checksum == appCacheChecksum_) {
        updateButtons();
        return;
    }
    std::optional<BRSAppListing> listing =
        daemon.call<BRSAppListing>(QStringLiteral("getAppListing"));
    if (!listing) return;
    // The checksum is stored only once a listing has arrived, so a failed read tries again on the
    // next refresh.
    appCacheChecksum_ = checksum;
    std::vector<brs::app_rule_entry> rules;
    rules.reserve(static_cast<std::size_t>(listing->rules.size()));
    for (const QByteArray& data : listing->rules) {
        auto rule = brs::decodeRecord<brs::app_rule_entry>(
            {reinterpret_cast<const uint8_t*>(data.constData()),
             static_cast<std::size_t>(data.size())});
        // A record that does not decode is logged by its size and left out; the other rules are
        // still shown.
        if (rule) {
            rules.push_back(*rule);
        } else {
            brs::logMessage("BRSPrefs: skipping an application rule of %lld bytes",
                            static_cast<long long>(data.size()));
        }
    }
    const std::vector<uint32_t> stale(listing->staleFileIds.begin(), listing->staleFileIds.end());
    // User names are refreshed with each listing so that userText can name the uids in it.
    brs::users::refreshSystemUsers(users_, userNamesAndIDs_);

    outline->getExpandedList();
    appOutlineDataSource_->beginUpdate();
    const bool added = appOutlineDataSource_->updateWithAppList(rules);
    appOutlineDataSource_->updateWithStalePaths(stale);
    // The list is sorted only when updateWithAppList reports true.
    if (added) appOutlineDataSource_->sortList();
    appOutlineDataSource_->endUpdate();
    outline->reloadData();
    updateButtons();

    // Only a nonempty listing with a checksum is cached; each newer refresh replaces the copy
    // still waiting for the timer.
    if (!checksum.isEmpty() && appOutlineDataSource_->getItemsCount() > 0) {
        appCacheArray_ = HVAppCache{checksum, appOutlineDataSource_->getDataPtr()};
        saveTimer_.start();  // a burst of refreshes writes the cache once
    }
}

void BRSApplicationsPanel::updateButtons() {
    // The validate button needs at least one row.
    const bool items = appOutlineDataSource_->getItemsCount() > 0;
    ui_->advancedApplicationsVaidateButton->setEnabled(items);
    outlineViewSelectionIsChanging();
}

void BRSApplicationsPanel::outlineViewSelectionIsChanging() {
    const QModelIndex current = ui_->advancedApplicationsOutlineView->currentIndex();
    // Remove and Edit need a current row that is also selected. Edit also needs a rule row, while
    // Remove works on a program row too, where it removes the whole group.
    const bool selected =
        appOutlineDataSource_->getItemsCount() > 0 && current.isValid() &&
        ui_->advancedApplicationsOutlineView->selectionModel()->isSelected(current);
    if (!selected) {
        ui_->advancedApplicationsRemoveButton->setEnabled(false);
        ui_->advancedApplicationsEditButton->setEnabled(false);
        return;
    }
    const bool rule = appOutlineDataSource_->ruleAt(current) != nullptr;
    ui_->advancedApplicationsRemoveButton->setEnabled(true);
    ui_->advancedApplicationsEditButton->setEnabled(rule);
    removeMenuItem_->setText(rule ? BRSLocalized("Remove Application Rule")
                                  : BRSLocalized("Remove Application Rule Group"));
}

void BRSApplicationsPanel::validateMenu(QMenu* menu) {
    for (QAction* item : menu->actions()) item->setEnabled(controller().validateMenuItem(item));
}

void BRSApplicationsPanel::showMainTab() {
    // Brings this panel's tab forward in the main tab view, which is found by its object name; if
    // either is missing, nothing happens.
    auto* tabs =
        controller().window().findChild<QTabWidget*>(QStringLiteral("advancedViewMainTabView"));
    auto* tab = parentWidget();
    if (tabs != nullptr && tab != nullptr) tabs->setCurrentWidget(tab);
}

// ---- Changes ----

brs::app_rule_entry BRSApplicationsPanel::withFileId(brs::app_rule_entry rule) const {
    // The file number the driver records for the program, so that an undo
    // names exactly the record the daemon stored.
    struct stat st {};
    const std::string program = brs::realPathOfApplication(rule.app_path.str());
    // A program that cannot be found gets file number 0; the inode is cut down to 32 bits.
    rule.file_id = ::stat(program.c_str(), &st) == 0 ? static_cast<uint32_t>(st.st_ino) : 0;
    return rule;
}

// Result 0 means success. For add and replace, 1 shows the duplicate alert and any other code a
// beep. A failed remove, and a call that gets no answer, stay silent. When the daemon is not
// connected nothing is sent and false is returned, but the buttons and the tab are still updated.
bool BRSApplicationsPanel::sendAppRuleToDaemon(const brs::app_rule_entry& rule, Operation operation,
                                               const brs::app_rule_entry& newRule, bool undoable) {
    HVDaemonClient& daemon = controller().prefsToDaemonConnection();
    bool done = false;
    if (daemon.isConnected()) {
        std::optional<uchar> result;
        switch (operation) {
            case kAdd:
                result = daemon.call<uchar>(QStringLiteral("processAppRule_add_refreshPrefs"),
                                            dataOf(rule), uchar(1), uchar(0));
                break;
            case kRemove:
                result = daemon.call<uchar>(QStringLiteral("processAppRule_add_refreshPrefs"),
                                            dataOf(rule), uchar(0), uchar(0));
                break;
            case kReplace:
                result = daemon.call<uchar>(QStringLiteral("replaceAppRule_withRule"), dataOf(rule),
                                            dataOf(newRule));
                break;
        }
        if (result && *result == 0) {
            done = true;
        } else if (result && operation != kRemove) {
            if (*result == 1) {
                throwDuplicateRuleAlert(controller().infoImage, controller().mainwin());
            } else {
                QApplication::beep();
            }
        }
        // Add and replace commands carry the file numbers set by withFileId; a removed rule is
        // kept just as it came from the outline.
        if (done && undoable) {
            QUndoStack& undo = controller().mainTabUndoStack();
            if (operation == kReplace) {
                undo.push(
                    new AppRuleCommand(*this, kReplace, withFileId(rule), withFileId(newRule)));
            } else if (operation == kAdd) {
                undo.push(new AppRuleCommand(*this, kAdd, withFileId(rule), {}));
            } else {
                undo.push(new AppRuleCommand(*this, kRemove, rule, {}));
            }
        }
    }
    // With no rows left, Edit and Remove are turned off before the selection check.
    const bool items = appOutlineDataSource_->getItemsCount() > 0;
    if (!items) {
        ui_->advancedApplicationsRemoveButton->setEnabled(false);
        ui_->advancedApplicationsEditButton->setEnabled(false);
    }
    // Whatever the outcome, the applications tab is brought forward and the buttons follow the
    // selection.
    showMainTab();
    outlineViewSelectionIsChanging();
    return done;
}

void BRSApplicationsPanel::processAppFromTableViewWithPath(const QString& path, bool alert,
                                                           bool log, bool allow) {
    // A dropped program gets an allow or deny rule for all users and any address; alert and log
    // are added only when asked for.
    brs::app_rule_entry rule{};
    rule.app_path.set(brs::systemPathOfApplication(path.toStdString()));
    rule.flags = (allow ? brs::APP_ALLOW : brs::APP_DENY) | brs::APP_ALL_USERS;
    if (alert) rule.flags |= brs::APP_ALERT;
    if (log) rule.flags |= brs::APP_LOG;
    // uid is -1, while APP_ALL_USERS decides how the user column is shown.
    rule.uid = -1;
    const HVAppRuleAddress any = appRuleAnyAddress();
    rule.mask = any.mask;
    rule.addr = any.addr;
    sendAppRuleToDaemon(rule, kAdd);
    // The refresh shows the new rule; its checksum differs from the last one, so the listing is
    // read.
    refreshAppTable();
}

void BRSApplicationsPanel::advancedApplicationsRemoveRuleAction() {
    const QModelIndex current = ui_->advancedApplicationsOutlineView->currentIndex();
    // A rule row removes one rule. A program row removes all of its rules inside one undo macro,
    // so a single undo brings the whole group back.
    if (const HVAppRuleItem* item = appOutlineDataSource_->ruleAt(current)) {
        const brs::app_rule_entry rule = item->rule;
        sendAppRuleToDaemon(rule, kRemove);
        refreshAppTable();
    } else if (const HVAppItem* app = appOutlineDataSource_->applicationAt(current)) {
        // The rules are copied before any removal, because each refresh updates the outline's
        // items that app points into.
        std::vector<brs::app_rule_entry> rules;
        for (const HVAppRuleItem& entry : app->entries) rules.push_back(entry.rule);
        QUndoStack& undo = controller().mainTabUndoStack();
        undo.beginMacro(BRSLocalized("Remove Application Rule Group"));
        for (const auto& rule : rules) {
            sendAppRuleToDaemon(rule, kRemove);
            refreshAppTable();
        }
        undo.endMacro();
    }
    outlineViewSelectionIsChanging();
}

void BRSApplicationsPanel::advancedApplicationsVaidateAction() {
    QPushButton* button = ui_->advancedApplicationsVaidateButton;
    button->setEnabled(false);
    auto* spinner = new QProgressBar(ui_->advancedApplicationsMainAppBox);
    spinner->setObjectName(QStringLiteral("advancedApplicationsValidateIndicator"));
    spinner->setAccessibleName(BRSLocalized("Validating applications"));
    // A range of 0 to 0 makes the progress bar a busy indicator.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    const QRect at = button->geometry();
    // Placed as a 16 by 16 box at the button's right edge, centred vertically: for a button 20
    // high with its top at 100, the spinner's top is 100 + (20 - 16) / 2 = 102.
    spinner->setGeometry(at.right() - 16, at.top() + (at.height() - 16) / 2, 16, 16);
    spinner->show();
    controller().prefsToDaemonConnection().send(QStringLiteral("validateApplications"));
    button->setEnabled(true);
    delete spinner;
    // The listing is read again to pick up whatever validation changed.
    refreshAppTable();
    outlineViewSelectionIsChanging();
}

// ---- The sheet ----

void BRSApplicationsPanel::advancedApplicationsAddRuleAction() {
    // With no edit data, the sheet's Add button adds a new rule instead of replacing one.
    globalEditData_.reset();
    sheet_->prepareAdd();
    sheet_->open();
}

void BRSApplicationsPanel::advancedApplicationsAddRuleOtherAction(const QModelIndex& index) {
    if (appOutlineDataSource_->ruleAt(index) != nullptr) {
        ui_->advancedApplicationsOutlineView->setCurrentIndex(index);
        advancedApplicationsEditRuleAction();
        return;
    }
    const HVAppItem* app = appOutlineDataSource_->applicationAt(index);
    if (app == nullptr) return;
    const std::string program =
        brs::realPathOfApplication(app->entries.front().rule.app_path.str());
    globalEditData_.reset();
    sheet_->prepareAdd(applicationShownName(program), QString::fromStdString(program));
    sheet_->open();
}

void BRSApplicationsPanel::advancedApplicationsEditRuleAction() {
    const QModelIndex current = ui_->advancedApplicationsOutlineView->currentIndex();
    const HVAppRuleItem* item = appOutlineDataSource_->ruleAt(current);
    if (item == nullptr) {
        advancedApplicationsAddRuleOtherAction(current);
        return;
    }
    // Remembers the rule being edited, so that Add replaces it instead of adding a copy.
    globalEditData_ = item->rule;
    sheet_->prepareEdit(item->rule, item->IP);
    sheet_->open();
}

void BRSApplicationsPanel::openPrefilledSheet(const brs::app_rule_entry& prefill) {
    showMainTab();
    globalEditData_.reset();
    // The request comes from the controller, for example with a rule filled in elsewhere; it
    // always adds and never replaces.
    sheet_->preparePrefilled(prefill, appRuleAddressText(prefill.mask, prefill.addr));
    sheet_->open();
}

void BRSApplicationsPanel::advancedAppSheetAddButtonAction() {
    const auto& fields = sheet_->ui();
    const std::string program = fields.advancedAppSheetPathField->text().trimmed().toStdString();
    // A path that names no application gets the bad-path alert, and the sheet stays open.
    if (!brs::checkAppPathIsValid(program)) {
        throwBadAppPathAlert(controller().cautionImage, sheet_);
        return;
    }
    std::optional<HVAppRuleAddress> address =
        appRuleAddressFromField(fields.advancedAppSheetIPField, controller().cautionImage, sheet_);
    // A rejected address has already had its alert; the sheet stays open for correction.
    if (!address) return;
    const brs::app_rule_entry rule = sheet_->recordForFields(address->mask, address->addr);
    // A replace happens only when the sheet is editing and the old rule is known; otherwise a new
    // rule is added.
    if (sheet_->isEditing() && globalEditData_) {
        sendAppRuleToDaemon(*globalEditData_, kReplace, rule);
    } else {
        sendAppRuleToDaemon(rule, kAdd);
    }
    globalEditData_.reset();
    refreshAppTable();
    updateButtons();
    // The sheet closes even when the daemon refused the rule, since that refusal has already been
    // alerted or beeped.
    sheet_->finish(true);
}

void BRSApplicationsPanel::advancedAppSheetCloseSheetAction() {
    // Closing without adding forgets the rule being edited, so the next sheet starts as an add.
    globalEditData_.reset();
    sheet_->finish(false);
}
