/*
 * Runs the rule sheet dialog and the application chooser behind its Browse button. The panel calls
 * prepareAdd, prepareEdit or preparePrefilled to set the title, the fields and the main button. It
 * then runs the sheet, and each change of the path text re-decides whether the main button is
 * enabled. The main button and Cancel only emit signals. The panel reads the rule back with
 * recordForFields and closes the sheet through finish, so the dialog never closes itself.
 * refillUsers and selectUser share users_ and userTable_, which are rebuilt from the system
 * accounts each time a sheet is prepared.
 */
#include "brsappsheet.h"

#include <QtCore/QSortFilterProxyModel>
#include <QtGui/QFileSystemModel>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>

#include "apps/appicons.h"
#include "apps/apppaths.h"
#include "brslookuphostwindow.h"
#include "brsprefsalerts.h"
#include "records/codes.h"
#include "ui_brsappsheet.h"
#include "users/user_utils.h"

namespace {

// Applications, and the folders that are not bundles.
class ApplicationFilter : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    // Without a file system model, every row passes. A folder is kept unless it is a package that
    // is not an application, so plain folders stay open for browsing and application bundles stay
    // choosable. Other files are kept only when they are applications.
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        if (files == nullptr) return true;
        const QModelIndex index = files->index(row, 0, parent);
        const std::string path = files->filePath(index).toStdString();
        if (files->isDir(index)) return !brs::isPackage(path, true) || brs::isApp(path);
        return brs::isApp(path);
    }
};

}  // namespace

// The desktop entry is tried first, and an entry with an empty name falls through to the bundle
// check. Without either, the text after the last slash is used, so "/opt/tools/bin/foo" gives
// "foo", and a path with no slash is returned whole.
QString applicationShownName(const std::string& realProgramPath) {
    if (std::optional<brs::DesktopEntry> entry =
            brs::desktopEntryFor(QString::fromStdString(realProgramPath));
        entry && !entry->name.empty()) {
        return QString::fromStdString(entry->name);
    }
    std::string bundle;
    if (brs::isBundle(realProgramPath, &bundle)) {
        return QString::fromStdString(brs::applicationDisplayName(bundle));
    }
    const std::size_t slash = realProgramPath.rfind('/');
    return QString::fromStdString(slash == std::string::npos ? realProgramPath
                                                             : realProgramPath.substr(slash + 1));
}

// ---- The chooser ----

BRSAppChooser::BRSAppChooser(QWidget* parent) : QFileDialog(parent) {
    setObjectName(QStringLiteral("advancedAppSheetChooser"));
    // Qt applies a proxy model only to its own dialog, not to the platform's, so the filter below
    // needs the non-native dialog.
    setOption(QFileDialog::DontUseNativeDialog, true);
    setFileMode(QFileDialog::ExistingFile);
    setWindowTitle(BRSLocalized("Choose Application"));
    setLabelText(QFileDialog::Accept, BRSLocalized("Choose"));
    setAccessibleName(BRSLocalized("Choose Application"));
    setProxyModel(new ApplicationFilter(this));
}

// Only the first selected path counts. An application, even a bundle folder, ends the dialog
// through QDialog::accept, because QFileDialog::accept would navigate into the folder. A plain
// folder is entered, and anything else beeps and leaves chosen_ unset.
void BRSAppChooser::accept() {
    const QStringList selected = selectedFiles();
    const QString path = selected.isEmpty() ? QString() : selected.constFirst();
    // A bundle is a folder: taken as the application, not opened.
    if (!path.isEmpty() && brs::isApp(path.toStdString())) {
        chosen_ = path;
        QDialog::accept();
        return;
    }
    QFileInfo info(path);
    if (info.isDir()) {
        QFileDialog::accept();  // into the folder
        return;
    }
    QApplication::beep();
}

// ---- The sheet ----

BRSAppSheet::BRSAppSheet(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::BRSAppSheet>()) {
    ui_->setupUi(this);
    setWindowModality(Qt::WindowModal);
    connect(ui_->advancedAppSheetAllUserBox, &QAbstractButton::toggled, this,
            &BRSAppSheet::advancedAppSheetAllUserBoxAction);
    connect(ui_->advancedAppSheetBrowseButton, &QAbstractButton::clicked, this,
            &BRSAppSheet::advancedAppSheetBrowseAction);
    // The look-up window is a child of the sheet, so it is destroyed with it, and finish hides it
    // so it does not stay on screen after the sheet closes.
    lookupWindow_ = new BRSLookupHostWindow(this);
    connect(ui_->advancedAppSheetLookupButton, &QAbstractButton::clicked, this,
            [this] { lookupWindow_->lookupFor(ui_->advancedAppSheetIPField); });
    connect(ui_->advancedAppSheetMainAddButton, &QAbstractButton::clicked, this,
            &BRSAppSheet::addButtonClicked);
    connect(ui_->advancedAppSheetCloseButton, &QAbstractButton::clicked, this,
            &BRSAppSheet::closeButtonClicked);
    // Any change of the path counts: typed, pasted or set through the
    // accessibility interface.
    connect(ui_->advancedAppSheetPathField, &QLineEdit::textChanged, this,
            &BRSAppSheet::updateMainButton);
}

// Escape and the close box cancel, as the Cancel button does.
void BRSAppSheet::reject() { emit closeButtonClicked(); }

// The result code set by done is what the panel's exec sees, Accepted for Add and Save and
// Rejected for Cancel.
void BRSAppSheet::finish(bool accepted) {
    lookupWindow_->hide();
    QDialog::done(accepted ? Accepted : Rejected);
}

BRSAppSheet::~BRSAppSheet() = default;

// This depends on the title that prepareEdit sets. prepareAdd and preparePrefilled both set "Add
// Rule", so a prefilled sheet counts as adding.
bool BRSAppSheet::isEditing() const {
    return ui_->advancedAppSheetMainBox->title() == BRSLocalized("Edit Rule");
}

void BRSAppSheet::setMainButton(const QString& text, bool enabled) {
    ui_->advancedAppSheetMainAddButton->setText(text);
    ui_->advancedAppSheetMainAddButton->setAccessibleName(text);
    ui_->advancedAppSheetMainAddButton->setEnabled(enabled);
}

// The rule needs a program; an empty address means any address.
void BRSAppSheet::updateMainButton() {
    // The text is trimmed, so a path of only spaces keeps the button disabled.
    ui_->advancedAppSheetMainAddButton->setEnabled(
        !ui_->advancedAppSheetPathField->text().trimmed().isEmpty());
}

// Each item carries its uid as a qint64. A name missing from the uid table gets an invalid
// QVariant, which recordForFields turns into uid -1.
void BRSAppSheet::refillUsers() {
    brs::users::refreshSystemUsers(users_, userTable_);
    ui_->advancedAppSheetUserButton->clear();
    for (const std::string& name : users_) {
        auto uid = userTable_.uidOfName.find(name);
        ui_->advancedAppSheetUserButton->addItem(
            QString::fromStdString(name),
            uid == userTable_.uidOfName.end() ? QVariant() : QVariant(qint64(uid->second)));
    }
}

void BRSAppSheet::selectUser(int32_t uid) {
    QComboBox* popup = ui_->advancedAppSheetUserButton;
    // The stored data is a qint64, so the search must use the same type to match.
    int item = popup->findData(QVariant(qint64(uid)));
    if (item < 0) {
        // An id without an account (a deleted user's rule) is kept as it is,
        // never saved for another account.
        popup->addItem(BRSLocalized("uid %1 (no account)").arg(uid), QVariant(qint64(uid)));
        item = popup->count() - 1;
    }
    popup->setCurrentIndex(item);
}

void BRSAppSheet::prepareAdd(const QString& name, const QString& path) {
    const QString title = BRSLocalized("Add Rule");
    ui_->advancedAppSheetMainBox->setTitle(title);
    ui_->advancedAppSheetMainBox->setAccessibleName(title);
    ui_->advancedAppSheetAppField->setText(name);
    ui_->advancedAppSheetPathField->setText(path);
    refillUsers();
    ui_->advancedAppSheetUserButton->setEnabled(true);
    ui_->advancedAppSheetAllUserBox->setChecked(false);
    ui_->advancedAppSheetIPField->clear();
    ui_->advancedAppSheetAlertBox->setChecked(false);
    ui_->advancedAppSheetLogBox->setChecked(false);
    ui_->advancedAppSheetActionButton->setCurrentIndex(0);
    // The button starts disabled, and updateMainButton then enables it only when a non-blank path
    // was passed in.
    setMainButton(BRSLocalized("Add"), false);
    updateMainButton();
    ui_->advancedAppSheetBrowseButton->setEnabled(path.isEmpty());
}

void BRSAppSheet::fillFromRule(const brs::app_rule_entry& rule, const QString& addressText) {
    // The stored path is turned into the program's real path for display. recordForFields turns
    // the field back into the system path. The title, alert, log and main button are left to the
    // caller.
    const std::string program = brs::realPathOfApplication(rule.app_path.str());
    ui_->advancedAppSheetAppField->setText(applicationShownName(program));
    ui_->advancedAppSheetPathField->setText(QString::fromStdString(program));
    refillUsers();
    const bool allUsers = (rule.flags & brs::APP_ALL_USERS) != 0;
    ui_->advancedAppSheetAllUserBox->setChecked(allUsers);
    ui_->advancedAppSheetUserButton->setEnabled(!allUsers);
    // With all users set, the popup keeps whatever refillUsers left selected, and it stays
    // disabled.
    if (!allUsers) selectUser(rule.uid);
    ui_->advancedAppSheetIPField->setText(addressText);
    // Any rule without APP_ALLOW shows as deny, which is index 1.
    ui_->advancedAppSheetActionButton->setCurrentIndex((rule.flags & brs::APP_ALLOW) ? 0 : 1);
}

void BRSAppSheet::prepareEdit(const brs::app_rule_entry& rule, const QString& addressText) {
    const QString title = BRSLocalized("Edit Rule");
    ui_->advancedAppSheetMainBox->setTitle(title);
    ui_->advancedAppSheetMainBox->setAccessibleName(title);
    fillFromRule(rule, addressText);
    ui_->advancedAppSheetAlertBox->setChecked((rule.flags & brs::APP_ALERT) != 0);
    ui_->advancedAppSheetLogBox->setChecked((rule.flags & brs::APP_LOG) != 0);
    setMainButton(BRSLocalized("Save"), true);
    ui_->advancedAppSheetBrowseButton->setEnabled(true);
}

void BRSAppSheet::preparePrefilled(const brs::app_rule_entry& rule, const QString& addressText) {
    const QString title = BRSLocalized("Add Rule");
    ui_->advancedAppSheetMainBox->setTitle(title);
    ui_->advancedAppSheetMainBox->setAccessibleName(title);
    fillFromRule(rule, addressText);
    // The record's user is offered, not all users.
    ui_->advancedAppSheetAllUserBox->setChecked(false);
    ui_->advancedAppSheetUserButton->setEnabled(true);
    selectUser(rule.uid);
    ui_->advancedAppSheetAlertBox->setChecked(false);
    ui_->advancedAppSheetLogBox->setChecked(false);
    setMainButton(BRSLocalized("Add"), true);
    ui_->advancedAppSheetBrowseButton->setEnabled(false);
}

void BRSAppSheet::advancedAppSheetAllUserBoxAction() {
    ui_->advancedAppSheetUserButton->setEnabled(!ui_->advancedAppSheetAllUserBox->isChecked());
}

void BRSAppSheet::advancedAppSheetBrowseAction() {
    BRSAppChooser chooser(this);
    // A cancelled chooser, or one accepted without an application, leaves the fields as they were.
    if (chooser.exec() != QDialog::Accepted || chooser.chosenPath().isEmpty()) return;
    const std::string program = brs::resolvePathToBinary(chooser.chosenPath().toStdString());
    ui_->advancedAppSheetPathField->setText(QString::fromStdString(program));
    ui_->advancedAppSheetAppField->setText(applicationShownName(program));
    // setText emits textChanged only when the text differs, so this call still updates the button
    // when the same path is chosen again.
    updateMainButton();
}

// The rule starts zeroed. For example, with deny selected (index 1), "All users" checked and alert
// checked, the flags are APP_DENY|APP_ALL_USERS|APP_ALERT and the uid is -1. With a single user,
// the uid comes from the popup's item data, or is -1 when that data is invalid.
brs::app_rule_entry BRSAppSheet::recordForFields(uint16_t mask, uint32_t addr) const {
    brs::app_rule_entry rule{};
    rule.app_path.set(brs::systemPathOfApplication(
        ui_->advancedAppSheetPathField->text().trimmed().toStdString()));
    rule.flags =
        ui_->advancedAppSheetActionButton->currentIndex() == 0 ? brs::APP_ALLOW : brs::APP_DENY;
    if (ui_->advancedAppSheetAllUserBox->isChecked()) {
        rule.uid = -1;
        rule.flags |= brs::APP_ALL_USERS;
    } else {
        const QVariant uid = ui_->advancedAppSheetUserButton->currentData();
        rule.uid = uid.isValid() ? static_cast<int32_t>(uid.toLongLong()) : -1;
    }
    rule.mask = mask;
    rule.addr = addr;
    if (ui_->advancedAppSheetAlertBox->isChecked()) rule.flags |= brs::APP_ALERT;
    if (ui_->advancedAppSheetLogBox->isChecked()) rule.flags |= brs::APP_LOG;
    return rule;
}
