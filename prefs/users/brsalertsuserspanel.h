// The alerts and users panel (the Alerts & Users tab): which local users get
// the firewall's alert windows, automatic answers to unanswered alerts, and
// three switches of the current user: alert windows kept in front, the
// status item, and clearing the ignore list. Every setting lives in the
// daemon; the panel shows and sends them. Adding and removing alert users
// can be undone (the alert-users undo stack).
#pragma once

#include <sys/types.h>

#include <QtCore/QString>
#include <QtWidgets/QDialog>
#include <memory>
#include <optional>
#include <string>

#include "brsprefspanel.h"
#include "brsstatusitemcontrol.h"

class QStandardItemModel;
class QTimer;

namespace Ui {
class BRSAlertsUsersPanel;
class BRSAddUserSheet;
}  // namespace Ui

// The add-user sheet: the local users in a pop-up, "Add" and the close
// button. Window-modal over the pane.
class BRSAddUserSheet : public QDialog {
    Q_OBJECT
public:
    explicit BRSAddUserSheet(QWidget* parent);
    ~BRSAddUserSheet() override;
    const Ui::BRSAddUserSheet& ui() const { return *ui_; }

private:
    std::unique_ptr<Ui::BRSAddUserSheet> ui_;
};

class BRSAlertsUsersPanel : public BRSPrefsPanel {
    Q_OBJECT
public:
    // A user request: add (operation 0) or remove (1) name.
    enum Operation { Add = 0, Remove = 1 };

    BRSAlertsUsersPanel(BRSPrefsController& controller, QWidget* tab);
    ~BRSAlertsUsersPanel() override;
    const Ui::BRSAlertsUsersPanel& ui() const { return *ui_; }
    QStandardItemModel& userTableDataSource() const { return *users_; }
    BRSAddUserSheet& userUserSheet() const { return *sheet_; }

public slots:
    // Reloads the auto-respond settings and the alert users.
    void updateAlertsInfo();
    // Reloads the current user's switches (keep in front, status item).
    void updateCurrentUserSwitches();
    void advancedAlertsAddUserButtonAction();
    void userUserAddAction();
    void userCloseAction();
    void advancedAlertsRemoveUserButtonAction();
    // Executes a user request; false when the daemon did not take it.
    bool addUserUserActionUndo(const QString& name, Operation operation);
    void advancedAlertsAutoRespondBoxAction();
    void advancedAlertsKeepFrontAction();
    void advancedAlertsClearIgnoreAction();
    void advancedAlertsStatusButtonAction();
    // The status box from whether the status item runs.
    void updateStatusItemStateMain();

private:
    // Executes the request and, when the daemon took it, registers its
    // inverse on the alert-users undo stack.
    void executeUserRequest(const QString& name, Operation operation);
    int rowOf(const QString& name) const;
    void enableRemoveButton();
    void launchAlerterWhenListed();
    bool daemonListsUser(const std::string& name);
    void watchStatusItemStart(pid_t pid);
    void statusItemDidNotLoad();
    void selectOwnTab();

    std::unique_ptr<Ui::BRSAlertsUsersPanel> ui_;
    BRSAddUserSheet* sheet_;
    QStandardItemModel* users_;
    BRSStatusItemControl statusItem_;
    QTimer* statusItemWatch_;
    pid_t statusItemPid_ = 0;
    int statusItemChecks_ = 0;
};
