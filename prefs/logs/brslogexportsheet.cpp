/*
 * Sets up a non-native save dialog for exporting a log and checks the choice before the dialog
 * accepts. The constructor configures the dialog. For the firewall log only, it adds the format
 * chooser below the file list. format() reads that chooser back. accept() takes the chosen path
 * and checks that its folder is writable with access(). Only a writable folder lets the base
 * accept close the dialog; otherwise an alert is shown and the dialog stays open.
 */
#include "brslogexportsheet.h"

#include <unistd.h>

#include <QtCore/QFileInfo>
#include <QtWidgets/QGridLayout>

#include "brslogalerts.h"
#include "brsprefsalerts.h"
#include "ui_brslogexportformat.h"

BRSLogExportSheet::BRSLogExportSheet(BRSLogKind kind, QWidget* parent)
    : QFileDialog(parent), kind_(kind) {
    setObjectName(QStringLiteral("advancedEventsExportSheet"));
    // The non-native dialog is what gives layout() a Qt grid layout, which the format chooser is
    // added to below.
    setOption(QFileDialog::DontUseNativeDialog);
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    setWindowTitle(BRSLocalized("Export Log"));
    setAccessibleName(BRSLocalized("Export Log"));
    setLabelText(QFileDialog::Accept, BRSLocalized("Export"));
    selectFile(kind == BRSLogKind::firewall ? BRSLocalized("Exported Firewall Log")
                                            : BRSLocalized("Exported Applications Log"));
    setWindowModality(Qt::WindowModal);
    if (kind == BRSLogKind::firewall) {
        auto* accessory = new QWidget(this);
        format_ = std::make_unique<Ui::BRSLogExportFormatView>();
        format_->setupUi(accessory);
        format_->advancedEventsFirewallExportFormatText->setChecked(true);
        // The chooser goes on a new row below the existing ones and spans every column. If the
        // layout is not a grid, the chooser is not added to it.
        if (auto* grid = qobject_cast<QGridLayout*>(layout()))
            grid->addWidget(accessory, grid->rowCount(), 0, 1, grid->columnCount());
    }
}

BRSLogExportSheet::~BRSLogExportSheet() = default;

BRSLogExportFormat BRSLogExportSheet::format() const {
    // Without a chooser, as for the application log, the format is always text.
    if (!format_ || format_->advancedEventsFirewallExportFormatText->isChecked())
        return BRSLogExportFormat::text;
    return BRSLogExportFormat::tabSeparated;
}

QString BRSLogExportSheet::chosenPath() const {
    const QStringList files = selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

bool BRSLogExportSheet::isValidFilename(const QString& path) {
    const QString folder = QFileInfo(path).absolutePath();
    // Only the folder's write permission is tested, on the locally encoded path; the file itself
    // may or may not exist yet.
    if (access(QFile::encodeName(folder).constData(), W_OK) == 0) return true;
    throwWritePermissionAlert(this, folder);
    return false;
}

void BRSLogExportSheet::accept() {
    const QString path = chosenPath();
    // Returning without calling the base accept keeps the dialog open, so finished() is not
    // emitted for an empty or refused path.
    if (path.isEmpty() || !isValidFilename(path)) return;
    QFileDialog::accept();
}
