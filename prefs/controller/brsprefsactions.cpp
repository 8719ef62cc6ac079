// The firewall pop-up, the pane's preferences and first run, the about
// buttons, the context menus' validation and the panels.
#include <QtCore/QDateTime>
#include <QtCore/QProcess>
#include <QtCore/QUrl>
#include <QtGui/QAction>
#include <QtGui/QDesktopServices>
#include <QtGui/QKeySequence>
#include <QtGui/QUndoGroup>
#include <QtGui/QUndoStack>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtWidgets/QTabWidget>

#include "brsprefsalerts.h"
#include "brsprefscontroller.h"
#include "brsprefspanel.h"
#include "brsprefspref.h"
#include "brsprefsresources.h"
#include "brsprefsviews.h"
#include "hvaboutcontroller.h"
#include "paths.h"
#include "platform/userlocale.h"
#include "syslogger.h"
#include "ui_brsadvancedview.h"
#include "ui_brsmainview.h"

namespace {

// A date in the user's short formats, local time: "%@ on %@".
QString updateTimeText(int64_t seconds, const BRSTimeFormats& formats) {
    // Converts the stored seconds since 1970 to local time, then formats the time and the date
    // separately, each into its own 64-byte buffer, with the user's short formats.
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&time, &local);
    char timeText[64] = {};
    char dateText[64] = {};
    std::strftime(timeText, sizeof timeText, formats.shortTimeFormat.c_str(), &local);
    std::strftime(dateText, sizeof dateText, brs::userLocaleDefaults().shortDateFormat.c_str(),
                  &local);
    // The time and date fill "%1 on %2", and that text fills the outer sentence, so each
    // translation can order the parts its own way.
    return BRSLocalized("Last update check was at %1")
        .arg(BRSLocalized("%1 on %2")
                 .arg(QString::fromLocal8Bit(timeText), QString::fromLocal8Bit(dateText)));
}

}  // namespace

void BRSPrefsController::mainViewStatusButtonAction(int index) {
    // Every index other than 0 is sent as policy 1, matching updateFirewallStatus, which shows any
    // nonzero policy as index 1. The Classic notice appears before the send and does not stop it.
    if (index != 0) {
        // Classic stays cut off from the network while the firewall is off.
        auto* classic =
            window_.findChild<QCheckBox*>(QStringLiteral("advancedApplicationsDefaultClassicBox"));
        if (classic != nullptr && !classic->isChecked())
            throwClassicDisabledAlert(infoImage, mainwin_);
    }
    prefsToDaemonConnection_->send(QStringLiteral("setFirewallActivePolicy"), index == 0 ? 0 : 1);
}

void BRSPrefsController::restorePreferences() {
    const auto& advanced = window_.advancedView()->ui();
    // The 24-hour flag follows the locale on each restore, not the stored use24hr, which
    // savePreferences only writes out.
    brs::setUse24hr(!brs::timeFormatIs12Hour(brs::userLocaleDefaults().timeFormat));
    std::optional<BRSPanePreferences> stored = readPanePreferences(preferencesPath_);
    // With no readable file, preferences_ keeps its current values and the update box keeps its
    // state.
    if (!stored) {
        advanced.advancedAboutUpdateTimeField->setText(
            BRSLocalized("Update check has not been run."));
        return;
    }
    preferences_ = *stored;
    // The box changes only when the key was stored; otherwise the view's own state stays.
    if (preferences_.checkAtLaunch) {
        advanced.advancedAboutUpdateCheckBox->setChecked(*preferences_.checkAtLaunch != 0);
    }
    showUpdateCheckDate();
}

void BRSPrefsController::showUpdateCheckDate() {
    window_.advancedView()->ui().advancedAboutUpdateTimeField->setText(
        preferences_.lastUpdateDateNew
            ? updateTimeText(*preferences_.lastUpdateDateNew, timeFormats_)
            : BRSLocalized("Update check has not been run."));
}

void BRSPrefsController::savePreferences() {
    // The box and the 24-hour flag are read from the screen just before writing. A failed write is
    // logged by writePanePreferences and otherwise ignored here.
    preferences_.checkAtLaunch =
        window_.advancedView()->ui().advancedAboutUpdateCheckBox->isChecked() ? 1 : 0;
    preferences_.use24hr = brs::use24hr();
    writePanePreferences(preferencesPath_, preferences_);
}

void BRSPrefsController::doFirstRun() {
    // 1 is the default "Yes" button; any other answer does nothing here.
    if (throwSetupAssistantAlert(infoImage, mainwin_) == 1) emit setupAssistantRequested();
}

void BRSPrefsController::aboutUninstallAction() {
    QStringList arguments;
    // When the pane runs under a root other than the real one, the uninstaller is given that root
    // with --root.
    if (!brs::paths::isRealRoot()) {
        arguments << QStringLiteral("--root") << QString::fromStdString(brs::paths::root());
    }
    // The host is asked to terminate only after the detached start succeeded; on failure the pane
    // stays and beeps.
    if (QProcess::startDetached(brsUninstallerProgram(), arguments)) {
        emit hostTerminationRequested();  // the uninstaller takes over
        return;
    }
    QApplication::beep();
    brs::logMessage("BRSPrefs: unable to open uninstaller");
}

void BRSPrefsController::advancedAboutAboutAction() {
    HVAboutController about(brsBundleVersion(), brsBuildId(), mainwin_);
    about.runAbout();
}

void BRSPrefsController::aboutSendFeedbackAction() {
    const QString address = brsSupportAddress();
    if (!address.isEmpty()) QDesktopServices::openUrl(QUrl(address));
}

// Decides whether a context-menu item is enabled; any item not named below is always enabled.
bool BRSPrefsController::validateMenuItem(const QAction* item) const {
    const QString name = item->objectName();
    if (name == QLatin1String("advancedRuleEditMenuItem") ||
        name == QLatin1String("advancedRuleDeleteMenuItem")) {
        static const char* const tables[] = {"advancedRuleTCPTableView", "advancedRuleUDPTableView",
                                             "advancedRuleICMPTableView"};
        auto* tabs = window_.findChild<QTabWidget*>(QStringLiteral("advancedRuleTabView"));
        // Tab indexes 0 to 2 pick the TCP, UDP and ICMP tables in that order, and any other index
        // disables the items. Editing or deleting needs at least one row in the table shown.
        if (tabs == nullptr || tabs->currentIndex() < 0 || tabs->currentIndex() > 2) return false;
        auto* table =
            window_.findChild<QAbstractItemView*>(QLatin1String(tables[tabs->currentIndex()]));
        return table != nullptr && table->model() != nullptr && table->model()->rowCount() > 0;
    }
    if (name == QLatin1String("advancedApplicationsRemoveMenuItem") ||
        name == QLatin1String("advancedApplicationsEditMenuItem")) {
        // Remove and Edit follow the enabled state of the matching button, so the menu and the
        // buttons always agree.
        const QString button = name == QLatin1String("advancedApplicationsRemoveMenuItem")
                                   ? QStringLiteral("advancedApplicationsRemoveButton")
                                   : QStringLiteral("advancedApplicationsEditButton");
        auto* control = window_.findChild<QWidget*>(button);
        return control != nullptr && control->isEnabled();
    }
    return true;
}

void BRSPrefsController::installUndo() {
    // Both stacks belong to one group: the alerts-and-users tab has its own history, every other
    // tab shares the main one, and the group's undo and redo actions act on whichever stack is
    // active.
    undoGroup_ = new QUndoGroup(this);
    mainTabUndoStack_ = new QUndoStack(undoGroup_);
    alertsUsersUndoStack_ = new QUndoStack(undoGroup_);
    undoGroup_->setActiveStack(mainTabUndoStack_);
    QAction* undo = undoGroup_->createUndoAction(&window_, BRSLocalized("Undo"));
    QAction* redo = undoGroup_->createRedoAction(&window_, BRSLocalized("Redo"));
    undo->setObjectName(QStringLiteral("editUndoMenuItem"));
    redo->setObjectName(QStringLiteral("editRedoMenuItem"));
    // The actions are added to the window, so their standard shortcuts work wherever focus is
    // inside it.
    undo->setShortcuts(QKeySequence::Undo);
    redo->setShortcuts(QKeySequence::Redo);
    window_.addAction(undo);
    window_.addAction(redo);
    auto* tabs = window_.findChild<QTabWidget*>(QStringLiteral("advancedViewMainTabView"));
    if (tabs == nullptr) return;
    // The tab is told apart by its object name rather than its index, so reordering the tabs keeps
    // the mapping.
    connect(tabs, &QTabWidget::currentChanged, this, [this, tabs](int index) {
        const bool users = tabs->widget(index) != nullptr &&
                           tabs->widget(index)->objectName() == QLatin1String("advancedAlertsUsersTab");
        undoGroup_->setActiveStack(users ? alertsUsersUndoStack_ : mainTabUndoStack_);
    });
}

void BRSPrefsController::installPanels() {
    // installUndo runs before any maker is called, so the undo stacks already exist while panels
    // are being built.
    installUndo();
    for (const BRSPrefsPanelSlot& slot : brsPrefsPanels()) {
        auto* tab = window_.findChild<QWidget*>(QLatin1String(slot.tabName));
        // Tabs not found in the window and slots without a maker are skipped; in brsPrefsPanels
        // only the logs tab has a maker.
        if (tab == nullptr || !slot.make) continue;
        BRSPrefsPanel* panel = slot.make(*this, tab);
        tab->layout()->addWidget(panel);
        // addWidget makes the panel a child of the tab; panels_ only keeps the pointers.
        panels_.push_back(panel);
    }
}
