// The application rule sheet: the application and its program's path, the
// user (or all users), the remote address and mask, allow or deny, alert
// and log. "Add Rule" makes a new rule, "Edit Rule" replaces one. The
// applications panel fills it, runs it window-modal over the pane, and
// reads the rule back when its main button is clicked.
#pragma once

#include <QtWidgets/QDialog>
#include <QtWidgets/QFileDialog>
#include <memory>
#include <optional>

#include "records/records.h"
#include "users/user_utils.h"

namespace Ui {
class BRSAppSheet;
}
class BRSLookupHostWindow;

// The chooser of the Browse button: shows applications and the folders
// that are not bundles; accepts only an application (otherwise it beeps).
class BRSAppChooser : public QFileDialog {
    Q_OBJECT
public:
    explicit BRSAppChooser(QWidget* parent);
    // The application chosen, once accepted.
    QString chosenPath() const { return chosen_; }
    void accept() override;

private:
    QString chosen_;
};

class BRSAppSheet : public QDialog {
    Q_OBJECT
public:
    explicit BRSAppSheet(QWidget* parent);
    ~BRSAppSheet() override;
    const Ui::BRSAppSheet& ui() const { return *ui_; }
    // The host look-up window of the Lookup button (shared with the rule sheet's kind).
    BRSLookupHostWindow& lookupWindow() const { return *lookupWindow_; }

    // A new rule: every field empty; the name and path when given (then
    // Browse is off).
    void prepareAdd(const QString& name = {}, const QString& path = {});
    // An existing rule: its fields, "Edit Rule" and "Save".
    void prepareEdit(const brs::app_rule_entry& rule, const QString& addressText);
    // A new rule filled from a record (the log's details): name, path,
    // user, address, action; alert and log off; Browse off.
    void preparePrefilled(const brs::app_rule_entry& rule, const QString& addressText);
    bool isEditing() const;
    // Closes the sheet (the panel's Add, Save and Cancel end it here).
    void finish(bool accepted);
    void reject() override;

    // The record the fields describe; the address is given by the caller
    // (mask and address already parsed). The path is the program's system
    // path.
    brs::app_rule_entry recordForFields(uint16_t mask, uint32_t addr) const;

public slots:
    void advancedAppSheetAllUserBoxAction();
    void advancedAppSheetBrowseAction();

signals:
    void addButtonClicked();
    void closeButtonClicked();

private:
    void refillUsers();
    void setMainButton(const QString& text, bool enabled);
    void updateMainButton();
    void selectUser(int32_t uid);
    void fillFromRule(const brs::app_rule_entry& rule, const QString& addressText);

    std::unique_ptr<Ui::BRSAppSheet> ui_;
    BRSLookupHostWindow* lookupWindow_ = nullptr;
    brs::users::AccountNameList users_;
    brs::users::AccountTable userTable_;
};

// The shown name of a program: the Name of its desktop entry when one
// starts it, the bundle's name for a program inside a bundle, else the
// program's file name.
QString applicationShownName(const std::string& realProgramPath);
