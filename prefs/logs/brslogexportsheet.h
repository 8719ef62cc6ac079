// The save sheet of the log export: title "Export Log", button "Export",
// and for the firewall log the format chooser (laid out in
// brslogexportformat.ui) under the file list, always starting on text. A
// folder the user cannot write to is refused with an alert and the sheet
// stays open.
#pragma once

#include <QtWidgets/QFileDialog>
#include <memory>

#include "records/logexportfile.h"

namespace Ui {
class BRSLogExportFormatView;
}

class BRSLogExportSheet : public QFileDialog {
    Q_OBJECT
public:
    BRSLogExportSheet(BRSLogKind kind, QWidget* parent);
    ~BRSLogExportSheet() override;

    BRSLogKind kind() const { return kind_; }
    BRSLogExportFormat format() const;
    QString chosenPath() const;

public slots:
    void accept() override;

private:
    // The delegate's check of the chosen name: its folder must be writable.
    bool isValidFilename(const QString& path);

    BRSLogKind kind_;
    std::unique_ptr<Ui::BRSLogExportFormatView> format_;
};
