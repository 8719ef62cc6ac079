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

#include "records/records.h"

class BRSPrefsController;
class HVDaemonClient;
class QPixmap;
class QWidget;

inline constexpr const char* kBRSReportFileName = "BRS2 Config Report.txt";

struct BRSReportConfiguration {
    bool firewallActive = true;
    // Each protocol's rules in table order: incoming, then outgoing.
    std::vector<brs::rule_entry> tcpRules, udpRules, icmpRules;
    // Default policy words.
    int32_t tcpIn = 0, tcpOut = 0, udpIn = 0, udpOut = 0, icmpIn = 0, icmpOut = 0;
    bool loopback = false;
    bool ipfw = false;
    uint32_t stealth = 0;
    // In the application outline's order.
    std::vector<brs::app_rule_entry> appRules;
    int32_t appPolicy = 0;
    bool appSystem = false;
    bool classic = false;
    QString version;    // the pane bundle's version
    QString osVersion;  // the operating system's
};

// The report's text.
QString brsConfigurationReportText(const BRSReportConfiguration& configuration);

// One rule's line: the action word, then addresses, ports, direction,
// device, expiry, options and comment. TCP rows may say "Ask".
QString brsReportRuleLine(const brs::rule_entry& rule, bool tcp);
QString brsReportAppRuleLine(const brs::app_rule_entry& rule);

// The application rules as the outline orders them
// (HVOutlineSource::orderedRules with the outline's shown names).
std::vector<brs::app_rule_entry> brsAppRulesInOutlineOrder(std::vector<brs::app_rule_entry> rules,
                                                           bool defaultAllows);

// The configuration from the daemon; nullopt when it could not be read
// whole (the connection has then shown its daemon-failure alert).
std::optional<BRSReportConfiguration> brsReadReportConfiguration(HVDaemonClient& daemon);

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
