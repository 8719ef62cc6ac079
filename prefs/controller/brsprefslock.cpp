// The lock: the add-on's lock control (10.3 and later) or the pane's own
// lock button, the two lock-state switchers and the polkit question.
#include <QtCore/QPluginLoader>
#include <QtCore/QTimer>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtWidgets/QToolButton>

#include "brsprefsalerts.h"
#include "brsprefscontroller.h"
#include "brsundocommand.h"

#include <QtGui/QUndoStack>
#include "brsprefspref.h"
#include "brsprefsviews.h"
#include "platform/authorization.h"
#include "platform/systemversion.h"
#include "syslogger.h"
#include "ui_brsadvancedview.h"
#include "ui_brslockbuttonview.h"
#include "ui_brsmainview.h"

// Uses the add-on's lock control only when the system check passes, the plugin loads and it
// returns a view. Otherwise the pane's lock button goes into the container's top-left corner. This
// includes an add-on that loaded but gave no view, in which case the loader's error string is
// logged.
void BRSPrefsController::loadAuthorizationControl() {
    QWidget* container = window_.mainView()->ui().mainAuthView;
    if (brs::isPantherOrLater()) {
        QPluginLoader loader(resourcePath_ + QLatin1Char('/') +
                             QLatin1String(kBRSPantherAdditionsFile));
        auto* additions = qobject_cast<BRSPantherAdditionsInterface*>(loader.instance());
        if (additions != nullptr) {
            HVAuthorizationView* view =
                additions->addAuthViewInView(container, this, kBriselAdminAction);
            if (view != nullptr) {
                pantherAuthViewInterface_ = view;
                pantherAuthView_ = view->widget();
                // kExtendRights is the control's resting flag. authorizeButtons and
                // deauthorizeButtons switch to kPartialRights only around their own calls, so the
                // delegate methods can tell those calls apart.
                view->setFlags(HVAuthorizationView::kExtendRights);
                return;
            }
        }
        // Without the add-on the pane's own lock button still works.
        brs::logMessage("BRSPrefs: could not load BRSPantherAdditions: %s",
                        qPrintable(loader.errorString()));
    }
    QWidget* lock = window_.lockButtonView();
    lock->setParent(container);
    lock->move(0, 0);
    lock->show();
}

// Every widget in the layout is hidden and its layout item deleted, but the widget itself is kept.
// That way the advanced and warning views can be switched back in later.
void BRSPrefsController::showInMainView(QWidget* content) {
    QWidget* mainView = window_.mainView()->ui().mainViewMainView;
    QLayout* layout = mainView->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* old = item->widget()) old->hide();
        delete item;
    }
    content->setParent(mainView);
    layout->addWidget(content);
    content->show();
    mainView->update();
}

// Opening for the first time ever sets firstRun and saves it at once, then schedules doFirstRun
// after firstRunDelay (3000 ms by default). Any later opening skips this.
void BRSPrefsController::authorizeButtons() {
    isAuthorized_ = true;
    window_.mainView()->ui().mainViewStatusButton->setEnabled(true);
    showInMainView(window_.advancedView());
    if (HVAuthorizationView* view = authorizationView()) {
        // The control is driven only while it is still locked. isAuthorized_ is already true, so
        // authorizationViewDidAuthorize does not re-enter here, and kPartialRights keeps it from
        // telling the daemon.
        if (!view->isAuthorized()) {
            view->setFlags(HVAuthorizationView::kPartialRights);
            view->authorize();
            view->setFlags(HVAuthorizationView::kExtendRights);
        }
    } else {
        const auto& lock = window_.lockButtonView()->ui();
        lock.mainViewAuthText->setText(BRSLocalized("Click the lock to prevent further changes."));
        lock.mainViewAuthButton->setIcon(QIcon(unlockImage));
        lock.mainViewAuthButton->setAccessibleName(BRSLocalized("Lock"));
    }
    emit authorizationChanged(true);
    // The update check runs on each opening while the about panel's check box is ticked.
    if (window_.advancedView()->ui().advancedAboutUpdateCheckBox->isChecked()) {
        emit updateCheckRequested();
    }
    if (!preferences_.firstRun) {
        preferences_.firstRun = true;
        savePreferences();
        QTimer::singleShot(options_.firstRunDelay, this, &BRSPrefsController::doFirstRun);
    }
}

void BRSPrefsController::deauthorizeButtons() {
    isAuthorized_ = false;
    window_.mainView()->ui().mainViewStatusButton->setEnabled(false);
    if (HVAuthorizationView* view = authorizationView()) {
        if (view->isAuthorized()) {
            view->setFlags(HVAuthorizationView::kPartialRights);
            view->deauthorize();
            view->setFlags(HVAuthorizationView::kExtendRights);
        }
    } else {
        const auto& lock = window_.lockButtonView()->ui();
        lock.mainViewAuthText->setText(BRSLocalized("Click the lock to make changes."));
        lock.mainViewAuthButton->setIcon(QIcon(lockImage));
        lock.mainViewAuthButton->setAccessibleName(BRSLocalized("Unlock"));
    }
    BRSUndoStepRunning::whenNoStepRuns(this, [this] {
        mainTabUndoStack_->clear();
        alertsUsersUndoStack_->clear();
    });
    emit authorizationChanged(false);
    // The warning view goes in only after the panels have heard of the closed lock.
    showInMainView(window_.authWarnView());
}

void BRSPrefsController::tellDaemonAuthorized(bool yes) {
    // The daemon keeps this user's state: 1 when opened, 0 when locked.
    prefsToDaemonConnection_->send(QStringLiteral("addNewAuthorizedUser_add"),
                                   QString::fromStdString(userName_), uchar(yes ? 1 : 0));
}

// The pane's own lock button. Closing needs no question. Opening asks the authority and disables
// the button until authorizationFinished enables it again. A click while a question is open is
// ignored.
void BRSPrefsController::mainViewAuthButtonAction() {
    if (isAuthorized_) {
        deauthorizeButtons();
        tellDaemonAuthorized(false);
        return;
    }
    if (authority_->isAsking()) return;
    window_.lockButtonView()->ui().mainViewAuthButton->setEnabled(false);
    authority_->checkThisProcess(QString::fromUtf8(kBriselAdminAction));
}

void BRSPrefsController::authorizationViewRequestsAuthorization(HVAuthorizationView*,
                                                                const QString& right,
                                                                std::function<void(bool)> answer) {
    // Only one question at a time. A second request from the control is refused at once, so it
    // cannot overwrite pendingAnswer_.
    if (authority_->isAsking()) {
        answer(false);
        return;
    }
    pendingAnswer_ = std::move(answer);
    authority_->checkThisProcess(right);
}

void BRSPrefsController::authorizationFinished(HVAuthorizationResult result) {
    const bool granted = result == HVAuthorizationResult::Authorized;
    if (pendingAnswer_) {
        // The add-on's lock control asked; it reports through its delegate.
        auto answer = std::move(pendingAnswer_);
        pendingAnswer_ = nullptr;
        answer(granted);
        return;
    }
    window_.lockButtonView()->ui().mainViewAuthButton->setEnabled(true);
    if (granted) {
        authorizeButtons();
    } else {
        deauthorizeButtons();
    }
    // The daemon is told in both cases, so a refused question also records the user as not
    // authorized.
    tellDaemonAuthorized(granted);
}

// The pane setting the control to its own state (kPartialRights: opened at
// start for a user the daemon remembers) is nothing to tell the daemon; a
// repeated authorization would even be refused without polkit's word.
void BRSPrefsController::authorizationViewDidAuthorize(HVAuthorizationView* view) {
    // This guard stops re-entry when authorizeButtons itself drove the control.
    if (!isAuthorized_) authorizeButtons();
    if (view->flags() != HVAuthorizationView::kPartialRights) tellDaemonAuthorized(true);
}

void BRSPrefsController::authorizationViewDidDeauthorize(HVAuthorizationView* view) {
    if (isAuthorized_) deauthorizeButtons();
    if (view->flags() != HVAuthorizationView::kPartialRights) tellDaemonAuthorized(false);
}
