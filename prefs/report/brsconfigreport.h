// The configuration report: the about panel's report button writes a
// plain-text summary of the whole firewall configuration, "BRS2 Config
// Report.txt", to the user's desktop (the XDG desktop folder, else
// ~/Desktop), in UTF-8 with carriage-return line ends. The report holds
// what the panels show, read from the daemon as they read it: the rule
// tables, the default policies and switches, the application rules in the
// application outline's order and the application defaults.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "notation/configreport.h"

class BRSPrefsController;
class QPixmap;
class QWidget;

inline constexpr const char* kBRSReportFileName = "BRS2 Config Report.txt";

// The application rules as the pane's outline orders them
// (HVOutlineSource::orderedRules with the outline's shown names).
std::vector<brs::app_rule_entry> brsAppRulesInOutlineOrder(std::vector<brs::app_rule_entry> rules,
                                                           bool defaultAllows);

// The report's file in the current user's desktop folder.
QString brsReportPath();

// Writes text to path, replacing the file; false, with the reason logged,
// when the whole text did not reach it.
bool brsWriteReport(const QString& path, const QString& text);

class BRSConfigReport : public QObject {
    Q_OBJECT
public:
    explicit BRSConfigReport(BRSPrefsController& controller);

public slots:
    void aboutGenerateReportAction();

private:
    BRSPrefsController& controller_;
};

// "Settings Export.": where the report went.
int throwSettingsExportAlert(const QPixmap& image, QWidget* parent, const QString& path);
