// The default policies panel (the Defaults tab): what the firewall does with
// traffic no rule matches, per protocol and direction, and the global
// switches (stealth and its logging, IPFW compatibility, flood and scan
// detection with its sensitivity, loopback) and the application defaults.
// Every change goes to the daemon at once; the protocol and application
// defaults can be undone from the Edit menu, each step keeping the exact
// policy words that were in force before it. updatePolicies reloads the
// panel from the daemon.
#pragma once

#include <QtCore/QString>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "brsprefspanel.h"

class QCheckBox;
class QComboBox;

namespace Ui {
class BRSDefaultsPanel;
}

// What one direction's controls show: the action index ("Allow" 0, "Deny"
// 1, "Ask" 2), the alert, log and (incoming) keep-state boxes.
struct BRSPolicyState {
    int action = 0;
    bool alert = false;
    bool log = false;
    bool keepState = false;
    bool operator==(const BRSPolicyState&) const = default;
};

// A direction's policy word from its state: 0x8 allow, 0x4 deny, 0x5 ask,
// plus 0x10 alert, 0x2 log and, incoming, 0x20 keep state.
int32_t brsPolicyWord(const BRSPolicyState& state, bool incoming);
// The state a policy word shows; "Ask" only where the direction has it.
BRSPolicyState brsPolicyState(int32_t word, bool hasAsk);
// Whether the word already holds the action index: "Allow" with 0x8, "Deny"
// with 0x4 (and, where "Ask" exists, without 0x1), "Ask" with 0x1.
bool brsPolicyHoldsAction(int32_t word, int action, bool hasAsk);

// The application defaults: the policy word (0x8 or 0x4, 0x10, 0x2), the
// system-processes and the Classic switches.
struct BRSAppDefaults {
    int32_t policy = 0;
    bool system = false;
    bool classic = false;
    bool operator==(const BRSAppDefaults&) const = default;
};

class BRSDefaultsPanel : public BRSPrefsPanel {
    Q_OBJECT
public:
    // The six protocol directions in the panel's order.
    enum Direction { TCPIn, TCPOut, UDPIn, UDPOut, ICMPIn, ICMPOut, kDirections };

    BRSDefaultsPanel(BRSPrefsController& controller, QWidget* tab);
    ~BRSDefaultsPanel() override;
    const Ui::BRSDefaultsPanel& ui() const { return *ui_; }

public slots:
    // Reloads every control of the panel from the daemon.
    void updatePolicies();
    // The action of all controls of a protocol; sender is the control
    // that changed.
    void advancedDefaultUpdateTCPAction(QWidget* sender);
    void advancedDefaultUpdateUDPAction(QWidget* sender);
    void advancedDefaultUpdateICMPAction(QWidget* sender);
    void advancedDefaultUpdateStealthAction();
    void advancedDefaultUpdateIPFWAction();
    void advancedDefaultUpdateFloodAction();
    void advancedAlertsSensChangeAction(int value);
    void advancedDefaultLoopbackAction();
    void advancedApplicationsUpdateDefaultsAction(QWidget* sender);

private:
    struct Controls {
        QComboBox* action;
        QCheckBox* alert;
        QCheckBox* log;
        QCheckBox* keepState;  // null for outgoing directions
    };
    void connectControls();
    // The direction of a protocol whose control sender is.
    Direction directionOf(QWidget* sender, Direction in, Direction out) const;
    void updateProtocolAction(Direction direction, QWidget* sender);
    // Shows the state and sends its word; the protocol's rule table is
    // refreshed when the action changed. False when nothing was sent.
    bool applyPolicy(Direction direction, int32_t word, bool actionChanged);
    void showPolicy(Direction direction, int32_t word);
    BRSPolicyState shownState(Direction direction) const;
    // The stealth bits the stealth boxes show (0x40, 0x80).
    int32_t shownStealthBits() const;
    std::optional<BRSAppDefaults> readAppDefaults();
    bool applyAppDefaults(const BRSAppDefaults& defaults, bool actionChanged);
    void showAppDefaults(const BRSAppDefaults& defaults);
    BRSAppDefaults shownAppDefaults() const;
    void selectOwnTab();

    std::unique_ptr<Ui::BRSDefaultsPanel> ui_;
    std::array<Controls, kDirections> controls_{};
    bool reloading_ = false;
};
