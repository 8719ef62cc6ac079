// The rule sheet (advancedNewRuleSheet): a new rule, a new rule filled from
// a record (a log entry), or an edit of an existing rule. It keeps its
// controls consistent as the user chooses protocol, direction and action,
// checks the fields when submitted and hands the change to its sender.
#pragma once

#include <QtCore/QVariantMap>
#include <QtWidgets/QDialog>
#include <functional>
#include <memory>
#include <optional>

#include "brsrulerequest.h"
#include "notation/rulenotation.h"

class BRSPrefsController;
class BRSRuleExpireSheet;
class BRSLookupHostWindow;
class QLineEdit;
class QMenu;
namespace brs {
class HVFieldFormatter;
}
namespace Ui {
class BRSRuleSheet;
}

// Protocol and direction pop-up indexes.
inline constexpr int kRuleProtocolTCP = 0, kRuleProtocolUDP = 1, kRuleProtocolICMP = 2;
inline constexpr int kRuleDirectionIn = 0, kRuleDirectionOut = 1;
inline constexpr int kRuleActionAllow = 0, kRuleActionDeny = 1, kRuleActionAsk = 2;

// One service of the service menus: its protocol title and port texts.
struct BRSService {
    QString protocol, port1, port2;
};
using BRSServiceDatabase = std::map<QString, BRSService>;
// The resource "brsportdatabase.brspd": a dictionary keyed by service name
// of dictionaries with "protocol", "port1", "port2". Empty, logged, when
// unreadable.
inline constexpr const char* kBRSServiceDatabaseResource = "brsportdatabase.brspd";
BRSServiceDatabase brsReadServiceDatabase(const QString& resourcePath);

class BRSRuleSheet : public QDialog {
    Q_OBJECT
public:
    using Sender = std::function<bool(const BRSRuleRequest&)>;
    BRSRuleSheet(BRSPrefsController& controller, Sender send, QWidget* parent);
    ~BRSRuleSheet() override;

    const Ui::BRSRuleSheet& ui() const { return *ui_; }
    bool isAddMode() const;
    BRSRuleExpireSheet& expireSheet() { return *expireSheet_; }
    BRSLookupHostWindow& lookupWindow() { return *lookupWindow_; }

    // The three ways in (each opens the sheet window-modal, without waiting).
    void advancedRuleNewAction();
    void openForEdit(const brs::rule_entry& rule);
    // A new rule from a record: protocol, direction, addresses, ports and
    // device from it; allow, no alert, no log, no comment, never expires.
    void openForPrefill(const brs::rule_entry& record);

    // Closes the sheet and its expiry and look-up windows without sending.
    void closeAll();

    // The record the controls describe (createRuleDataForAdvanced).
    brs::rule_entry createRuleDataForAdvanced() const;
    // The field checks of both sides, alerting on the first bad field.
    bool checkAdvancedRuleValues();
    // The service context menus of the port fields.
    void createServiceMenus(const BRSServiceDatabase& services);

public slots:
    void advancedNewRuleProtocolButtonAction();
    void advancedNewRuleDirectionButtonAction();
    void advancedNewRuleActionButtonAction();
    void advancedNewRuleAddAction();
    void advancedNewRuleCloseAction();
    void advancedNewRuleChangeExpireButtonAction();
    void controlTextDidChange();

protected:
    void reject() override { advancedNewRuleCloseAction(); }

private:
    void resetControls();
    void fillFromRecord(const brs::rule_entry& rule);
    void selectDevice(const brs::rule_entry& rule);
    void rebuildActions();
    void updateStateBox();
    void setExpiry(uint32_t seconds);
    void serviceMenuAction(const QString& side, const BRSService& service);
    void begin();

    BRSPrefsController& controller_;
    Sender send_;
    std::unique_ptr<Ui::BRSRuleSheet> ui_;
    BRSRuleExpireSheet* expireSheet_ = nullptr;
    BRSLookupHostWindow* lookupWindow_ = nullptr;
    brs::NotationWords words_;
    brs::HVFieldFormatter *portFormatter_, *portFormatterT_, *portFormatterICMP_,
        *portFormatterTICMP_;
    std::optional<brs::rule_entry> globalEditData_;
    uint32_t expiry_ = 0;  // the expiry choice; 0 never
    // A rule bound to an interface the device list lacks (a VPN that is
    // down) gets an item of its own at the end of the device pop-up.
    int absentDeviceIndex_ = -1;
    brs::TextField<16> absentInterface_;
    uint16_t absentUnit_ = 0;
    QMenu* sourceMenu_ = nullptr;
    QMenu* destMenu_ = nullptr;
};
