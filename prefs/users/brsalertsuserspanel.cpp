/*
 * Drives the alert-users tab: the list of users the daemon alerts, auto-respond, and the current
 * user's keep-front and status-item switches. The controller's update requests read the daemon's
 * state into the widgets, and the widget actions send changes back over the same connection.
 * Adding and removing users goes through executeUserRequest, which does the change through
 * addUserUserActionUndo and pushes an undo step that calls it again. A timer watches a started
 * status item until it registers, its process ends or the checks run out, and the reload of that
 * switch waits while it runs.
 */
#include "brsalertsuserspanel.h"

#include <QtCore/QProcess>
#include <QtCore/QTimer>
#include <QtGui/QStandardItemModel>
#include <QtGui/QUndoStack>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTableView>

#include "apps/bundlelaunch.h"
#include "brsprefsalerts.h"
#include "brsprefscontroller.h"
#include "brsundocommand.h"
#include "paths.h"
#include "syslogger.h"
#include "ui_brsaddusersheet.h"
#include "ui_brsalertsuserspanel.h"
#include "users/accounts.h"
#include "users/autostart.h"
#include "users/user_utils.h"

namespace {

// Shown when the daemon has no auto-respond settings.
constexpr int kDefaultRespondTime = 5;
// How long a started status item has to register its name.
constexpr int kStatusItemStartChecks = 150;
// 150 checks, 200 ms apart, give a started status item 30 seconds to register.
constexpr int kStatusItemCheckIntervalMs = 200;

// Switches go to the daemon as a byte of 0 or 1.
uchar flag(bool on) { return on ? 1 : 0; }

}  // namespace

BRSAddUserSheet::BRSAddUserSheet(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::BRSAddUserSheet>()) {
    ui_->setupUi(this);
    // The sheet blocks only its own window, and it is opened without blocking the caller.
    setWindowModality(Qt::WindowModal);
}

BRSAddUserSheet::~BRSAddUserSheet() = default;

BRSAlertsUsersPanel::BRSAlertsUsersPanel(BRSPrefsController& controller, QWidget* tab)
    : BRSPrefsPanel(controller, tab),
      ui_(std::make_unique<Ui::BRSAlertsUsersPanel>()),
      sheet_(new BRSAddUserSheet(this)),
      users_(new QStandardItemModel(0, 1, this)),
      statusItem_(controller.authorizer()),
      statusItemWatch_(new QTimer(this)) {
    ui_->setupUi(this);
    const auto& u = *ui_;
    // The model has a single column of user names; the remove action reads the name from the row
    // of the current index.
    users_->setHorizontalHeaderLabels({BRSLocalized("Users")});
    u.advancedAlertsUsersTable->setModel(users_);
    u.advancedAlertsUsersTable->horizontalHeader()->setStretchLastSection(true);
    u.advancedAlertsUsersTable->verticalHeader()->hide();
    // The item index is what the daemon stores: 0 Allow, 1 Deny, 2 Ignore. It is sent as the third
    // value of the auto-respond setting and is read back from the third value.
    u.advancedAlertsAutoRespondActionButton->addItems(
        {BRSLocalized("Allow"), BRSLocalized("Deny"), BRSLocalized("Ignore")});
    sheet_->ui().userUserCloseButton->setIcon(QIcon(controller.closeImage));

    connect(u.advancedAlertsAddButton, &QPushButton::clicked, this,
            &BRSAlertsUsersPanel::advancedAlertsAddUserButtonAction);
    connect(u.advancedAlertsRemoveButton, &QPushButton::clicked, this,
            &BRSAlertsUsersPanel::advancedAlertsRemoveUserButtonAction);
    connect(sheet_->ui().userUserAddButton, &QPushButton::clicked, this,
            &BRSAlertsUsersPanel::userUserAddAction);
    connect(sheet_->ui().userUserCloseButton, &QPushButton::clicked, this,
            &BRSAlertsUsersPanel::userCloseAction);
    // The time field and the answer act like the box: all three are sent.
    connect(u.advancedAlertsAutoRespondBox, &QCheckBox::clicked, this,
            &BRSAlertsUsersPanel::advancedAlertsAutoRespondBoxAction);
    connect(u.advancedAlertsAutoRespondTimeField, &QSpinBox::editingFinished, this,
            &BRSAlertsUsersPanel::advancedAlertsAutoRespondBoxAction);
    connect(u.advancedAlertsAutoRespondActionButton, &QComboBox::activated, this,
            &BRSAlertsUsersPanel::advancedAlertsAutoRespondBoxAction);
    connect(u.advancedAlertsKeepFrontButton, &QCheckBox::clicked, this,
            &BRSAlertsUsersPanel::advancedAlertsKeepFrontAction);
    connect(u.advancedAlertsClearIgnoreButton, &QPushButton::clicked, this,
            &BRSAlertsUsersPanel::advancedAlertsClearIgnoreAction);
    connect(u.advancedAlertsStatusItemButton, &QCheckBox::clicked, this,
            &BRSAlertsUsersPanel::advancedAlertsStatusButtonAction);

    connect(&controller, &BRSPrefsController::updateAlertsInfoRequested, this,
            &BRSAlertsUsersPanel::updateAlertsInfo);
    connect(&controller, &BRSPrefsController::updatePoliciesRequested, this,
            &BRSAlertsUsersPanel::updateCurrentUserSwitches);
    connect(&controller, &BRSPrefsController::updateStatusItemStateRequested, this,
            &BRSAlertsUsersPanel::updateStatusItemStateMain);

    statusItemWatch_->setInterval(kStatusItemCheckIntervalMs);
    // A registered item checks the box. An ended process, or the 150th check without registering,
    // counts as a failed start.
    connect(statusItemWatch_, &QTimer::timeout, this, [this] {
        if (statusItem_.isLoaded()) {
            statusItemWatch_->stop();
            ui_->advancedAlertsStatusItemButton->setChecked(true);
            return;
        }
        // The process test comes first, so a start that dies fails at once; the count rises only
        // while the process still runs.
        if (BRSStatusItemControl::processEnded(statusItemPid_) ||
            ++statusItemChecks_ >= kStatusItemStartChecks) {
            statusItemWatch_->stop();
            statusItemDidNotLoad();
        }
    });
}

BRSAlertsUsersPanel::~BRSAlertsUsersPanel() = default;

// ---- Reload ----

void BRSAlertsUsersPanel::updateAlertsInfo() {
    // Both answers are needed. A missing answer leaves every widget as it was.
    HVDaemonClient& daemon = controller().prefsToDaemonConnection();
    auto respond = daemon.call<QList<int>>(QStringLiteral("returnReponseStatus"));
    if (!respond) return;
    auto listed = daemon.call<QList<QStringList>>(QStringLiteral("getAlertUserList"));
    if (!listed) return;
    const auto& u = *ui_;
    // The setting counts only when it holds exactly three values (on, seconds, action). Otherwise
    // the panel shows it off, with 5 seconds and Allow: an answer of {1, 10, 2} shows on, 10,
    // Ignore, while {} shows off, 5, Allow.
    const bool stored = respond->size() == 3;
    const bool on = stored && respond->at(0) != 0;
    u.advancedAlertsAutoRespondBox->setChecked(on);
    u.advancedAlertsAutoRespondTimeField->setEnabled(on);
    u.advancedAlertsAutoRespondActionButton->setEnabled(on);
    u.advancedAlertsAutoRespondTimeField->setValue(stored ? respond->at(1) : kDefaultRespondTime);
    u.advancedAlertsAutoRespondActionButton->setCurrentIndex(stored ? respond->at(2) : 0);

    // The table is rebuilt from the first list of the answer only; an empty answer leaves it
    // empty.
    users_->removeRows(0, users_->rowCount());
    if (!listed->isEmpty()) {
        for (const QString& name : listed->first()) users_->appendRow(new QStandardItem(name));
    }
    enableRemoveButton();
}

void BRSAlertsUsersPanel::updateCurrentUserSwitches() {
    auto keepFront = controller().prefsToDaemonConnection().call<uchar>(
        QStringLiteral("getAlertKeepFrontStatusForUser"),
        QString::fromStdString(controller().userName()));
    // With no answer the keep-front box keeps its state.
    if (keepFront) ui_->advancedAlertsKeepFrontButton->setChecked(*keepFront != 0);
    updateStatusItemStateMain();
}

void BRSAlertsUsersPanel::updateStatusItemStateMain() {
    if (statusItemWatch_->isActive()) return;  // a start is being watched
    // While a start is being watched, isLoaded is still false, and reading it would uncheck the
    // box the user just checked.
    ui_->advancedAlertsStatusItemButton->setChecked(statusItem_.isLoaded());
}

// ---- Alert users ----

void BRSAlertsUsersPanel::advancedAlertsAddUserButtonAction() {
    brs::users::AccountNameList names;
    brs::users::AccountTable table;
    // The choices are the system's account names, read again each time the sheet opens.
    brs::users::refreshSystemUsers(names, table);
    QComboBox* choice = sheet_->ui().userUserButton;
    choice->clear();
    for (const std::string& name : names) choice->addItem(QString::fromStdString(name));
    sheet_->ui().userUserCloseButton->setEnabled(true);
    sheet_->open();
}

void BRSAlertsUsersPanel::userUserAddAction() {
    // The name is read before the sheet closes; an empty choice, as with no accounts, adds
    // nothing.
    const QString name = sheet_->ui().userUserButton->currentText();
    sheet_->accept();
    if (name.isEmpty()) return;
    executeUserRequest(name, Add);
}

void BRSAlertsUsersPanel::userCloseAction() { sheet_->reject(); }

void BRSAlertsUsersPanel::advancedAlertsRemoveUserButtonAction() {
    const QModelIndex current = ui_->advancedAlertsUsersTable->currentIndex();
    if (!current.isValid()) return;
    executeUserRequest(users_->item(current.row())->text(), Remove);
}

void BRSAlertsUsersPanel::executeUserRequest(const QString& name, Operation operation) {
    // The change is made here first, and only a change that took effect is pushed. One closure
    // applies the inverse and the other the operation again, and each brings this tab to the
    // front.
    if (!addUserUserActionUndo(name, operation)) return;
    const Operation inverse = operation == Add ? Remove : Add;
    controller().alertsUsersUndoStack().push(new BRSUndoCommand(
        operation == Add ? BRSLocalized("Add User") : BRSLocalized("Remove User"),
        [this, name, inverse] {
            addUserUserActionUndo(name, inverse);
            selectOwnTab();
        },
        [this, name, operation] {
            addUserUserActionUndo(name, operation);
            selectOwnTab();
        }));
    selectOwnTab();
}

bool BRSAlertsUsersPanel::addUserUserActionUndo(const QString& name, Operation operation) {
    HVDaemonClient& daemon = controller().prefsToDaemonConnection();
    // Without a connection nothing changes and no undo step is made.
    if (!daemon.isConnected()) return false;
    // The daemon keeps each name once: a second addition of a listed user
    // is no change, so it is no undo step either (its undo would remove a
    // user who was there before).
    if (operation == Add && rowOf(name) >= 0) return false;
    // A single message does both: flag 1 adds the name, 0 removes it. A failed send leaves the
    // table as it was.
    if (!daemon.send(QStringLiteral("processNewAlertUser_add"), name, flag(operation == Add))) {
        return false;
    }
    if (operation == Remove) {
        // Every row with the name is removed. The search starts again after each removal because
        // the rows shift.
        for (int row = rowOf(name); row >= 0; row = rowOf(name)) users_->removeRow(row);
    } else {
        users_->appendRow(new QStandardItem(name));
    }
    enableRemoveButton();
    // Listing the current user also starts the alert application for them.
    if (operation == Add && name.toStdString() == controller().userName()) {
        launchAlerterWhenListed();
    }
    return true;
}

// A linear search by exact text; -1 when the name is not in the table.
int BRSAlertsUsersPanel::rowOf(const QString& name) const {
    for (int row = 0; row < users_->rowCount(); ++row) {
        if (users_->item(row)->text() == name) return row;
    }
    return -1;
}

void BRSAlertsUsersPanel::enableRemoveButton() {
    // Removal is offered only while the table has rows.
    ui_->advancedAlertsRemoveButton->setEnabled(users_->rowCount() > 0);
}

bool BRSAlertsUsersPanel::daemonListsUser(const std::string& name) {
    // Asked on the same service as the addition, so it is answered after it.
    auto listed = controller().prefsToDaemonConnection().call<QList<QStringList>>(
        QStringLiteral("getAlertUserList"));
    // No answer, or an empty answer, counts as not listed.
    return listed && !listed->isEmpty() && listed->first().contains(QString::fromStdString(name));
}

void BRSAlertsUsersPanel::launchAlerterWhenListed() {
    // The alert application quits at once when its user is not in the
    // daemon's list, so it starts only once the daemon lists the user.
    bool launched = false;
    if (daemonListsUser(controller().userName())) {
        const QString path = controller().alerterPath();
        // A path ending in ".app" is opened as a bundle. Any other non-empty path is started
        // detached with hvRootArguments, and an empty path is not launched.
        launched = path.endsWith(QLatin1String(".app"))
                       ? hvLaunchBundle(path)
                       : !path.isEmpty() && QProcess::startDetached(path, hvRootArguments());
    } else {
        brs::logMessage("BRSPrefs: the daemon does not list %s as an alert user\n",
                        controller().userName().c_str());
    }
    // The alert also comes when the daemon did not list the user, since nothing was launched then.
    if (!launched) throwAlerterNotLaunch(controller().cautionImage, controller().mainwin());
}

// ---- Auto-respond and the current user's switches ----

void BRSAlertsUsersPanel::advancedAlertsAutoRespondBoxAction() {
    const auto& u = *ui_;
    const bool on = u.advancedAlertsAutoRespondBox->isChecked();
    int seconds = u.advancedAlertsAutoRespondTimeField->value();
    // A time of 0 or less is sent as 1 second, and the field is set to show it.
    if (seconds <= 0) {
        seconds = 1;
        u.advancedAlertsAutoRespondTimeField->setValue(1);
    }
    // All three values go together whichever of the three controls changed.
    controller().prefsToDaemonConnection().send(
        QStringLiteral("setAutoRespondStatus_withTime_withAction"), flag(on), seconds,
        u.advancedAlertsAutoRespondActionButton->currentIndex());
    // The two controls follow the box whether or not the send got through.
    u.advancedAlertsAutoRespondTimeField->setEnabled(on);
    u.advancedAlertsAutoRespondActionButton->setEnabled(on);
}

void BRSAlertsUsersPanel::advancedAlertsKeepFrontAction() {
    controller().prefsToDaemonConnection().send(
        QStringLiteral("setAlerterKeepFront_forUser"),
        flag(ui_->advancedAlertsKeepFrontButton->isChecked()),
        QString::fromStdString(controller().userName()));
}

void BRSAlertsUsersPanel::advancedAlertsClearIgnoreAction() {
    controller().prefsToDaemonConnection().send(QStringLiteral("clearIgnoreListForUser"),
                                                QString::fromStdString(controller().userName()));
}

void BRSAlertsUsersPanel::advancedAlertsStatusButtonAction() {
    HVDaemonClient& daemon = controller().prefsToDaemonConnection();
    const QString user = QString::fromStdString(controller().userName());
    std::optional<brs::users::Account> account = brs::users::findAccount(controller().userName());
    // Turning off stops any watch, tells the daemon, and unloads the item when the account is
    // known.
    if (!ui_->advancedAlertsStatusItemButton->isChecked()) {
        statusItemWatch_->stop();
        daemon.send(QStringLiteral("setStatusMode_forUser"), flag(false), user);
        if (account) statusItem_.unload(*account);
        return;
    }
    // With no account or no readable bundle the start fails at once: the daemon is told off, a
    // beep sounds and the box unchecks.
    if (!account || !BRSStatusItemControl::bundleReadable()) {
        statusItemDidNotLoad();
        return;
    }
    // The status item asks the daemon whether it may run: the daemon has
    // the user in its list before the status item starts (the waiting call
    // is answered after the one-way one on the same service).
    if (!daemon.send(QStringLiteral("setStatusMode_forUser"), flag(true), user) ||
        !daemon.call<int>(QStringLiteral("getFirewallActivePolicy"))) {
        // The waiting call counts only whether an answer came, not its value. When the send fails
        // or no answer comes, the box goes back off.
        ui_->advancedAlertsStatusItemButton->setChecked(false);
        return;
    }
    if (statusItem_.isLoaded()) {
        // Already running: it comes back at the next login too.
        brs::users::setAutostartEntry(*account, std::string(brs::paths::kStatusItemBundle), true);
        return;
    }
    // A load that gives no process id is undone at the daemon before the failure handling.
    std::optional<pid_t> pid = statusItem_.load(*account);
    if (!pid) {
        daemon.send(QStringLiteral("setStatusMode_forUser"), flag(false), user);
        statusItemDidNotLoad();
        return;
    }
    watchStatusItemStart(*pid);
}

void BRSAlertsUsersPanel::watchStatusItemStart(pid_t pid) {
    // The count is reset so that each start gets the full 30 seconds.
    statusItemPid_ = pid;
    statusItemChecks_ = 0;
    statusItemWatch_->start();
}

void BRSAlertsUsersPanel::statusItemDidNotLoad() {
    // It did not come up: the daemon and the autostart entry forget it.
    controller().prefsToDaemonConnection().send(QStringLiteral("setStatusMode_forUser"),
                                                flag(false),
                                                QString::fromStdString(controller().userName()));
    // The autostart entry is removed only when the account is found.
    if (auto account = brs::users::findAccount(controller().userName())) {
        brs::users::setAutostartEntry(*account, std::string(brs::paths::kStatusItemBundle), false);
    }
    QApplication::beep();
    brs::logMessage("Cannot locate menu item\n");
    ui_->advancedAlertsStatusItemButton->setChecked(false);
}

void BRSAlertsUsersPanel::selectOwnTab() {
    // The tab widget is found by object name in the window, and this panel's parent widget is its
    // page. If either is missing, nothing is selected.
    auto* tabs = window()->findChild<QTabWidget*>(QStringLiteral("advancedViewMainTabView"));
    if (tabs != nullptr && parentWidget() != nullptr) tabs->setCurrentWidget(parentWidget());
}
