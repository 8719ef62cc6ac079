// The log panel (tab advancedLogsTab): the firewall and application logs as
// two tables, their clear and export buttons, the detail windows and the
// log flush schedule. Rows come from BRSLogReader; exports run on threads
// of their own over a snapshot of the table's records.
#pragma once

#include <QtCore/QTimer>
#include <array>
#include <memory>
#include <thread>

#include "brslogmodel.h"
#include "brsprefspanel.h"
#include "records/logexportfile.h"

class BRSLogReader;
class QProgressBar;
class QTableView;
class QAbstractButton;
class QWidget;

namespace Ui {
class BRSLogPanel;
}
namespace brs {
class HostNameLookup;
}

class BRSLogPanel : public BRSPrefsPanel {
    Q_OBJECT
public:
    BRSLogPanel(BRSPrefsController& controller, QWidget* tab);
    ~BRSLogPanel() override;

    const Ui::BRSLogPanel& ui() const { return *ui_; }
    BRSLogTableModel& model(BRSLogKind kind) { return *models_[index(kind)]; }
    BRSLogReader& reader() { return *reader_; }
    brs::HostNameLookup& hostLookup() { return *hostLookup_; }
    bool exportRunning(BRSLogKind kind) const { return exports_[index(kind)].running; }

public slots:
    void advancedEventsClearFirewallAction();
    void advancedEventsClearAppsAction();
    void advancedEventsGetMoreFirewallInfoAction(const QModelIndex& row);
    void advancedEventsGetMoreAppInfoAction(const QModelIndex& row);
    void advancedEventsFirewallLogAction();
    void advancedEventsAppLogAction();
    void advancedEventsUpdateFlushAction(int item);
    void advancedEventsFlushExportBoxAction();
    void flushLogFileAction();

private:
    struct Export {
        bool running = false;
        int error = 0;
        QString path;
        std::thread thread;
        QProgressBar* spinner = nullptr;
    };
    static int index(BRSLogKind kind) { return static_cast<int>(kind); }
    void setUpTable(BRSLogKind kind);
    void appendRecords(int log, quint64 generation, const QByteArray& records);
    void setLogReadStatus(uchar status);
    void runChasingArrows();
    void updateLogsAndEnabledButtons(uchar flag);
    void throwLogError();
    void logsReopen();
    // Empties the log through the daemon; false when the daemon could not
    // be asked (the guard has shown its alert; nothing changed).
    bool clearLog(BRSLogKind kind);
    void emptyTable(BRSLogKind kind, quint64 generation);
    void savePanelDidEnd(BRSLogKind kind, int result, const QString& path,
                         BRSLogExportFormat format);
    void enabledLogButtons(BRSLogKind kind);
    void updatePolicies();
    void showNextFlushDate();
    void refreshTextContext();
    void widenAppColumn();
    QTableView* table(BRSLogKind kind) const;
    QAbstractButton* clearButton(BRSLogKind kind) const;
    QAbstractButton* exportButton(BRSLogKind kind) const;
    QWidget* progressView(BRSLogKind kind) const;

    std::unique_ptr<Ui::BRSLogPanel> ui_;
    std::array<BRSLogTableModel*, 2> models_{};
    std::array<quint64, 2> generations_{};
    std::array<Export, 2> exports_;
    std::unique_ptr<BRSLogReader> reader_;
    std::unique_ptr<brs::HostNameLookup> hostLookup_;
    std::shared_ptr<const brs::LogLineComposer> composer_;
    QTimer chasingArrows_;
    int originalWidth_ = 0;
    bool appRowsArrived_ = false;
};
