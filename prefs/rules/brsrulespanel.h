// The rules panel (tab advancedRulesTab): the TCP, UDP and ICMP rule tables,
// each listing the incoming rules and then the outgoing ones, the details
// of the selected rule, and the buttons and context menu that open the
// rule sheet, delete a rule and start the setup assistant. Every change
// goes through sendRuleToDaemon, which registers its inverse on the
// controller's main undo stack.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <array>
#include <memory>

#include "brsprefspanel.h"
#include "brsrulerequest.h"
#include "brsrulerows.h"

class BRSRuleSheet;
class HVContextTable;
class QMenu;
class QAction;
namespace Ui {
class BRSRulesPanel;
}

class BRSRulesPanel : public BRSPrefsPanel {
    Q_OBJECT
public:
    BRSRulesPanel(BRSPrefsController& controller, QWidget* tab);
    ~BRSRulesPanel() override;

    const Ui::BRSRulesPanel& ui() const { return *ui_; }
    BRSRuleSheet& sheet() { return *sheet_; }
    HVDataSource& source(int protocol) { return *sources_[static_cast<std::size_t>(protocol)]; }
    HVContextTable* table(int protocol) const;
    QMenu* contextMenu() const { return contextMenu_; }

    // Sends one change (add, delete or replace) and, when it was made and
    // registerUndo is set, pushes its inverse on the main undo stack; then
    // shows and refreshes the concerned tables. False when nothing changed.
    bool sendRuleToDaemon(const BRSRuleRequest& request, bool registerUndo = true);

public slots:
    void refreshTCPTable();
    void refreshUDPTable();
    void refreshICMPTable();
    void advancedRuleNewAction();
    void advancedRuleEditAction();
    void advancedRuleDeleteRuleAction();
    void advancedRuleSetupAssistantAction();
    // The log details ask for a new rule made from a record.
    void openSheetForRecord(const brs::rule_entry& prefill);
    void createServiceMenus();
    // The detail fields and the Edit and Delete buttons follow the selected
    // row of the shown table.
    void updateDetails();

private:
    void refreshTable(int protocol);
    int selectedRow(int protocol) const;
    void selectRuleTab(int32_t flags);

    std::unique_ptr<Ui::BRSRulesPanel> ui_;
    std::array<HVDataSource*, 3> sources_{};
    std::unique_ptr<BRSRuleImages> images_;
    BRSRuleRowContext context_;
    BRSRuleSheet* sheet_ = nullptr;
    QMenu* contextMenu_ = nullptr;
    QAction* editItem_ = nullptr;
    QAction* deleteItem_ = nullptr;
};

// Fills a rule table's rows from the daemon's two listings (incoming, then
// outgoing); records of a wrong size are skipped and logged. Returns the
// number of rows.
int fillRuleTable(HVDataSource& source, const QList<QByteArray>& input,
                  const QList<QByteArray>& output, const BRSRuleRowContext& context);
