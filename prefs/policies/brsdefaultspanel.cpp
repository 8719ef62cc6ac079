/*
 * Builds the Defaults tab and keeps it in step with the daemon through prefsToDaemonConnection
 * calls. kDirectionInfo and controls_ are both indexed by Direction, so a row's daemon call names,
 * flags and widgets line up by position. When a person changes a protocol row or the application
 * defaults, the handler reads the word now in force from the daemon and builds the new word from
 * what the controls show. It applies that word through applyPolicy or applyAppDefaults and pushes
 * an undo step holding both words; the global switches are sent with no undo step. updatePolicies,
 * run on the controller's request, reloads every control.
 */
#include "brsdefaultspanel.h"

#include <QtGui/QUndoStack>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QSlider>
#include <QtWidgets/QTabWidget>
#include <cstdlib>

#include "brsprefsalerts.h"
#include "brsprefscontroller.h"
#include "brsundocommand.h"
#include "records/codes.h"
#include "ui_brsdefaultspanel.h"

namespace {

// One row per direction: the daemon call names, whether its word carries the keep-state and
// stealth bits, whether its action list offers Ask, and the controller method that refreshes the
// protocol's rule table.
struct DirectionInfo {
    const char* getter;
    const char* setter;
    bool incoming;
    bool hasAsk;
    void (BRSPrefsController::*refreshTable)();
};

// The order must match the Direction enum; only TCP input offers Ask, which decides both the
// combo's items and how its word is read.
constexpr std::array<DirectionInfo, BRSDefaultsPanel::kDirections> kDirectionInfo = {{
    {"getTCPInputPolicy", "setTCPInputDefault", true, true, &BRSPrefsController::refreshTCPTable},
    {"getTCPOutputPolicy", "setTCPOutputDefault", false, false,
     &BRSPrefsController::refreshTCPTable},
    {"getUDPInputPolicy", "setUDPInputDefault", true, false, &BRSPrefsController::refreshUDPTable},
    {"getUDPOutputPolicy", "setUDPOutputDefault", false, false,
     &BRSPrefsController::refreshUDPTable},
    {"getICMPInputPolicy", "setICMPInputDefault", true, false,
     &BRSPrefsController::refreshICMPTable},
    {"getICMPOutputPolicy", "setICMPOutputDefault", false, false,
     &BRSPrefsController::refreshICMPTable},
}};

// Combo index of Ask, meaningful only in a row whose hasAsk is set.
constexpr int kAskIndex = 2;
// Incoming words carry these bits too, but they follow the stealth boxes rather than the row's
// controls.
constexpr int32_t kStealthBits = brs::POLICY_STEALTH | brs::POLICY_STEALTH_LOG;

// The daemon's on/off switches are sent as a uchar 0 or 1.
uchar flag(bool on) { return on ? 1 : 0; }

}  // namespace

int32_t brsPolicyWord(const BRSPolicyState& state, bool incoming) {
    // Index 0 allows, 1 denies and any other index asks with the deny bit set; for example, Ask
    // with alert and keep state on an incoming row gives 0x5 | 0x10 | 0x20 = 0x35.
    int32_t word = state.action == 0   ? brs::POLICY_ALLOW
                   : state.action == 1 ? brs::POLICY_DENY
                                       : brs::POLICY_ASK | brs::POLICY_DENY;
    if (state.alert) word |= brs::POLICY_ALERT;
    if (state.log) word |= brs::POLICY_LOG;
    // An outgoing word never carries keep state, even if the state asks for it.
    if (incoming && state.keepState) word |= brs::POLICY_KEEP_STATE;
    return word;
}

BRSPolicyState brsPolicyState(int32_t word, bool hasAsk) {
    BRSPolicyState state;
    // Where the row has no Ask, the ask bit is ignored: 0x5 there has no allow bit and shows as
    // Deny.
    if (hasAsk && (word & brs::POLICY_ASK) != 0) {
        state.action = kAskIndex;
    } else {
        state.action = (word & brs::POLICY_ALLOW) != 0 ? 0 : 1;
    }
    state.alert = (word & brs::POLICY_ALERT) != 0;
    state.log = (word & brs::POLICY_LOG) != 0;
    // Read for every word; showPolicy drops it where the row has no keep-state box.
    state.keepState = (word & brs::POLICY_KEEP_STATE) != 0;
    return state;
}

bool brsPolicyHoldsAction(int32_t word, int action, bool hasAsk) {
    switch (action) {
        case 0:
            return (word & brs::POLICY_ALLOW) != 0;
        case 1:
            // With Ask available, 0x5 holds Ask, not Deny, though it has the deny bit.
            return (word & brs::POLICY_DENY) != 0 && (!hasAsk || (word & brs::POLICY_ASK) == 0);
        default:
            // Any other index is tested as Ask.
            return (word & brs::POLICY_ASK) != 0;
    }
}

BRSDefaultsPanel::BRSDefaultsPanel(BRSPrefsController& controller, QWidget* tab)
    : BRSPrefsPanel(controller, tab), ui_(std::make_unique<Ui::BRSDefaultsPanel>()) {
    ui_->setupUi(this);
    const auto& u = *ui_;
    // Listed in Direction order; outgoing rows have no keep-state box.
    controls_ = {{
        {u.advancedDefaultTCPInActionButton, u.advancedDefaultTCPInAlertBox,
         u.advancedDefaultTCPInLogBox, u.advancedDefaultTCPInStateBox},
        {u.advancedDefaultTCPOutActionButton, u.advancedDefaultTCPOutAlertBox,
         u.advancedDefaultTCPOutLogBox, nullptr},
        {u.advancedDefaultUDPInActionButton, u.advancedDefaultUDPInAlertBox,
         u.advancedDefaultUDPInLogBox, u.advancedDefaultUDPInStateBox},
        {u.advancedDefaultUDPOutActionButton, u.advancedDefaultUDPOutAlertBox,
         u.advancedDefaultUDPOutLogBox, nullptr},
        {u.advancedDefaultICMPInActionButton, u.advancedDefaultICMPInAlertBox,
         u.advancedDefaultICMPInLogBox, u.advancedDefaultICMPInStateBox},
        {u.advancedDefaultICMPOutActionButton, u.advancedDefaultICMPOutAlertBox,
         u.advancedDefaultICMPOutLogBox, nullptr},
    }};
    for (int d = 0; d < kDirections; ++d) {
        // Items are added before any signal is connected, and their positions are the action
        // indexes that brsPolicyWord and brsPolicyState use.
        controls_[d].action->addItems(kDirectionInfo[d].hasAsk ? controller.tcpActions()
                                                               : controller.otherActions());
    }
    u.advancedApplicationsDefaultActionButton->addItems(controller.otherActions());
    connectControls();
    connect(&controller, &BRSPrefsController::updatePoliciesRequested, this,
            &BRSDefaultsPanel::updatePolicies);
}

BRSDefaultsPanel::~BRSDefaultsPanel() = default;

void BRSDefaultsPanel::connectControls() {
    using Handler = void (BRSDefaultsPanel::*)(QWidget*);
    // Both directions of a protocol share one handler, which tells them apart with directionOf.
    static constexpr std::array<Handler, kDirections> handlers = {
        &BRSDefaultsPanel::advancedDefaultUpdateTCPAction,
        &BRSDefaultsPanel::advancedDefaultUpdateTCPAction,
        &BRSDefaultsPanel::advancedDefaultUpdateUDPAction,
        &BRSDefaultsPanel::advancedDefaultUpdateUDPAction,
        &BRSDefaultsPanel::advancedDefaultUpdateICMPAction,
        &BRSDefaultsPanel::advancedDefaultUpdateICMPAction};
    // Only a person's change acts: activated and clicked are not emitted
    // when the panel itself sets a control.
    for (int d = 0; d < kDirections; ++d) {
        const Controls& c = controls_[d];
        const Handler handler = handlers[d];
        // The lambda keeps its own copy of the row's widget pointers and passes the combo as
        // sender.
        connect(c.action, &QComboBox::activated, this,
                [this, handler, c] { (this->*handler)(c.action); });
        for (QCheckBox* box : {c.alert, c.log, c.keepState}) {
            if (box == nullptr) continue;
            connect(box, &QCheckBox::clicked, this,
                    [this, handler, box] { (this->*handler)(box); });
        }
    }
    const auto& u = *ui_;
    connect(u.advancedDefaultStealthBox, &QCheckBox::clicked, this,
            &BRSDefaultsPanel::advancedDefaultUpdateStealthAction);
    connect(u.advancedDefaultStealthLogBox, &QCheckBox::clicked, this,
            &BRSDefaultsPanel::advancedDefaultUpdateStealthAction);
    connect(u.advancedDefaultIPFWBox, &QCheckBox::clicked, this,
            &BRSDefaultsPanel::advancedDefaultUpdateIPFWAction);
    connect(u.advancedDefaultFloodBox, &QCheckBox::clicked, this,
            &BRSDefaultsPanel::advancedDefaultUpdateFloodAction);
    // valueChanged also fires when updatePolicies sets the slider, which the handler ignores
    // through reloading_.
    connect(u.advancedAlertsScanSensSlider, &QSlider::valueChanged, this,
            &BRSDefaultsPanel::advancedAlertsSensChangeAction);
    connect(u.advancedDefaultLoopbackBox, &QCheckBox::clicked, this,
            &BRSDefaultsPanel::advancedDefaultLoopbackAction);
    // Each application control passes itself as sender, so the handler can tell an action change
    // from a box change.
    connect(u.advancedApplicationsDefaultActionButton, &QComboBox::activated, this, [this] {
        advancedApplicationsUpdateDefaultsAction(ui_->advancedApplicationsDefaultActionButton);
    });
    for (QCheckBox* box :
         {u.advancedApplicationsDefaultAlertBox, u.advancedApplicationsDefaultLogBox,
          u.advancedApplicationsDefaultSystemBox, u.advancedApplicationsDefaultClassicBox}) {
        connect(box, &QCheckBox::clicked, this,
                [this, box] { advancedApplicationsUpdateDefaultsAction(box); });
    }
}

// ---- Protocol defaults ----

void BRSDefaultsPanel::advancedDefaultUpdateTCPAction(QWidget* sender) {
    updateProtocolAction(directionOf(sender, TCPIn, TCPOut), sender);
}

void BRSDefaultsPanel::advancedDefaultUpdateUDPAction(QWidget* sender) {
    updateProtocolAction(directionOf(sender, UDPIn, UDPOut), sender);
}

void BRSDefaultsPanel::advancedDefaultUpdateICMPAction(QWidget* sender) {
    updateProtocolAction(directionOf(sender, ICMPIn, ICMPOut), sender);
}

BRSDefaultsPanel::Direction BRSDefaultsPanel::directionOf(QWidget* sender, Direction in,
                                                          Direction out) const {
    const Controls& c = controls_[out];
    // Only the outgoing row's action, alert and log are matched; anything else, including the
    // keep-state box that only the incoming row has, counts as incoming.
    return sender == c.action || sender == c.alert || sender == c.log ? out : in;
}

void BRSDefaultsPanel::updateProtocolAction(Direction direction, QWidget* sender) {
    const DirectionInfo& info = kDirectionInfo[direction];
    const Controls& c = controls_[direction];
    // The word in force now is what an undo restores, exactly: never a
    // state guessed from the control that changed.
    std::optional<int> before =
        controller().prefsToDaemonConnection().call<int>(QString::fromLatin1(info.getter));
    if (!before) return;  // no daemon: the controls keep the change, nothing is sent
    // Choosing again the action already in force sends nothing: Ask on TCP input over a word of
    // 0x5 returns here.
    const bool actionChanged = sender == c.action;
    if (actionChanged && brsPolicyHoldsAction(*before, c.action->currentIndex(), info.hasAsk)) {
        return;
    }
    // Set before the word is built, so the new word carries alert on and log off.
    if (info.hasAsk && c.action->currentIndex() == kAskIndex) {
        // Every ask alerts; an ask is never logged as a decision.
        c.alert->setChecked(true);
        c.log->setChecked(false);
    }
    int32_t after = brsPolicyWord(shownState(direction), info.incoming);
    // The stealth bits are added so the word compared with the one in force carries the stealth
    // switches as the boxes show them.
    if (info.incoming) after |= shownStealthBits();
    if (after == *before) {
        // No change: the controls are shown again from the word, nothing is sent and no undo step
        // is pushed.
        showPolicy(direction, after);
        return;
    }
    // A failed send leaves no undo step.
    if (!applyPolicy(direction, after, actionChanged)) return;
    const int32_t previous = *before;
    // Undo and redo both pass through applyPolicy with the same actionChanged, so either one
    // reshows the row, resends the word and refreshes the table when the action was part of the
    // change.
    controller().mainTabUndoStack().push(new BRSUndoCommand(
        BRSLocalized("Change Default Policy"),
        [this, direction, previous, actionChanged] {
            applyPolicy(direction, previous, actionChanged);
        },
        [this, direction, after, actionChanged] { applyPolicy(direction, after, actionChanged); }));
}

bool BRSDefaultsPanel::applyPolicy(Direction direction, int32_t word, bool actionChanged) {
    const DirectionInfo& info = kDirectionInfo[direction];
    // The incoming words also carry stealth mode: a policy change keeps the
    // stealth switches as they are instead of switching stealth off.
    if (info.incoming) word = (word & ~kStealthBits) | shownStealthBits();
    // The word shown and sent already has the stealth bits swapped in: a previous word 0x48
    // restored while both stealth boxes are off becomes (0x48 & ~0xC0) | 0 = 0x08, and the
    // controls show it even when the send below fails.
    showPolicy(direction, word);
    if (!controller().prefsToDaemonConnection().send(QString::fromLatin1(info.setter), word)) {
        return false;
    }
    if (actionChanged) (controller().*info.refreshTable)();
    // Brings this panel's tab forward, so a change made by an undo or redo is in view.
    selectOwnTab();
    return true;
}

void BRSDefaultsPanel::showPolicy(Direction direction, int32_t word) {
    const DirectionInfo& info = kDirectionInfo[direction];
    const Controls& c = controls_[direction];
    const BRSPolicyState state = brsPolicyState(word, info.hasAsk);
    c.action->setCurrentIndex(state.action);
    c.alert->setChecked(state.alert);
    c.log->setChecked(state.log);
    if (c.keepState != nullptr) c.keepState->setChecked(state.keepState);
    // Ask forces alert on and log off, so both boxes are locked while it is shown.
    if (info.hasAsk) {
        c.alert->setEnabled(state.action != kAskIndex);
        c.log->setEnabled(state.action != kAskIndex);
    }
}

BRSPolicyState BRSDefaultsPanel::shownState(Direction direction) const {
    const Controls& c = controls_[direction];
    // Outgoing rows report keep state off, having no box.
    return {c.action->currentIndex(), c.alert->isChecked(), c.log->isChecked(),
            c.keepState != nullptr && c.keepState->isChecked()};
}

// ---- Switches ----

int32_t BRSDefaultsPanel::shownStealthBits() const {
    // A stealth log box left on keeps its bit while stealth is off.
    int32_t bits = ui_->advancedDefaultStealthBox->isChecked() ? brs::POLICY_STEALTH : 0;
    if (ui_->advancedDefaultStealthLogBox->isChecked()) bits |= brs::POLICY_STEALTH_LOG;
    return bits;
}

void BRSDefaultsPanel::advancedDefaultUpdateStealthAction() {
    // The log box can be changed only while stealth is on, yet its bit is sent either way.
    ui_->advancedDefaultStealthLogBox->setEnabled(ui_->advancedDefaultStealthBox->isChecked());
    controller().prefsToDaemonConnection().send(QStringLiteral("setStealthStatus"),
                                                static_cast<quint32>(shownStealthBits()));
}

void BRSDefaultsPanel::advancedDefaultUpdateIPFWAction() {
    controller().prefsToDaemonConnection().send(QStringLiteral("setIPFWCompat"),
                                                flag(ui_->advancedDefaultIPFWBox->isChecked()));
}

void BRSDefaultsPanel::advancedDefaultUpdateFloodAction() {
    controller().prefsToDaemonConnection().send(QStringLiteral("setFloodCheckStatus"),
                                                flag(ui_->advancedDefaultFloodBox->isChecked()));
}

void BRSDefaultsPanel::advancedAlertsSensChangeAction(int value) {
    // updatePolicies sets reloading_ around its setValue, so a reload never sends back the
    // threshold it just read; a slider at -30 sends 30.
    if (reloading_) return;
    // The slider holds the negated threshold: further right, fewer ports.
    controller().prefsToDaemonConnection().send(QStringLiteral("setNewFloodThreshold"),
                                                static_cast<quint16>(std::abs(value)));
}

void BRSDefaultsPanel::advancedDefaultLoopbackAction() {
    QCheckBox* box = ui_->advancedDefaultLoopbackBox;
    // Only switching loopback off asks first; switching it on is sent at once.
    if (!box->isChecked() &&
        throwLoopbackAlert(controller().cautionImage, controller().mainwin()) == 1) {
        box->setChecked(true);  // "Cancel": loopback stays allowed, nothing is sent
        return;
    }
    controller().prefsToDaemonConnection().send(QStringLiteral("setLoopbackStatus"),
                                                flag(box->isChecked()));
}

// ---- Application defaults ----

void BRSDefaultsPanel::advancedApplicationsUpdateDefaultsAction(QWidget* sender) {
    const auto& u = *ui_;
    // Switching system processes off asks first, the same way as loopback.
    if (sender == u.advancedApplicationsDefaultSystemBox &&
        !u.advancedApplicationsDefaultSystemBox->isChecked() &&
        throwSystemProcessesAlert(controller().cautionImage, controller().mainwin()) == 1) {
        u.advancedApplicationsDefaultSystemBox->setChecked(true);
        return;
    }
    // Stays 1 unless the Classic alert was shown and answered 0, so only that answer beeps.
    int classicAnswer = 1;
    if (sender == u.advancedApplicationsDefaultClassicBox) {
        // The answer does not stop the change: the Classic box is applied whatever it was.
        classicAnswer = throwClassicAlert(controller().infoImage, controller().mainwin());
    }
    // Without the daemon nothing is sent and the controls keep the change.
    std::optional<BRSAppDefaults> before = readAppDefaults();
    if (before) {
        const BRSAppDefaults after = shownAppDefaults();
        const bool actionChanged = sender == u.advancedApplicationsDefaultActionButton;
        // Sent only when something differs, and an undo step is pushed only when the send
        // succeeded.
        if (after != *before && applyAppDefaults(after, actionChanged)) {
            const BRSAppDefaults previous = *before;
            controller().mainTabUndoStack().push(new BRSUndoCommand(
                BRSLocalized("Change Application Defaults"),
                [this, previous, actionChanged] { applyAppDefaults(previous, actionChanged); },
                [this, after, actionChanged] { applyAppDefaults(after, actionChanged); }));
        }
    }
    // This system has no Classic environment whose pane could be opened.
    if (classicAnswer == 0) QApplication::beep();
}

// Any failed call yields nullopt rather than partial defaults.
std::optional<BRSAppDefaults> BRSDefaultsPanel::readAppDefaults() {
    HVDaemonClient& daemon = controller().prefsToDaemonConnection();
    auto policy = daemon.call<int>(QStringLiteral("getAppPolicy"));
    if (!policy) return std::nullopt;
    auto system = daemon.call<int>(QStringLiteral("getAppSystemPolicy"));
    if (!system) return std::nullopt;
    auto classic = daemon.call<int>(QStringLiteral("getClassicState"));
    if (!classic) return std::nullopt;
    return BRSAppDefaults{*policy, *system != 0, *classic != 0};
}

bool BRSDefaultsPanel::applyAppDefaults(const BRSAppDefaults& defaults, bool actionChanged) {
    showAppDefaults(defaults);
    HVDaemonClient& daemon = controller().prefsToDaemonConnection();
    // Sent in this order and stopped at the first failure, so a failure can leave the earlier
    // switches applied.
    if (!daemon.send(QStringLiteral("setAppSystemPolicy"), flag(defaults.system)) ||
        !daemon.send(QStringLiteral("setClassicState"), flag(defaults.classic)) ||
        !daemon.send(QStringLiteral("setAppPolicy"), defaults.policy)) {
        return false;
    }
    // The application outline orders itself by the default action.
    if (actionChanged) controller().refreshAppTable();
    selectOwnTab();
    return true;
}

void BRSDefaultsPanel::showAppDefaults(const BRSAppDefaults& defaults) {
    const auto& u = *ui_;
    // The application action list has no Ask, so an ask bit shows as Deny.
    const BRSPolicyState state = brsPolicyState(defaults.policy, false);
    u.advancedApplicationsDefaultActionButton->setCurrentIndex(state.action);
    u.advancedApplicationsDefaultAlertBox->setChecked(state.alert);
    u.advancedApplicationsDefaultLogBox->setChecked(state.log);
    u.advancedApplicationsDefaultSystemBox->setChecked(defaults.system);
    u.advancedApplicationsDefaultClassicBox->setChecked(defaults.classic);
}

BRSAppDefaults BRSDefaultsPanel::shownAppDefaults() const {
    const auto& u = *ui_;
    const BRSPolicyState state{u.advancedApplicationsDefaultActionButton->currentIndex(),
                               u.advancedApplicationsDefaultAlertBox->isChecked(),
                               u.advancedApplicationsDefaultLogBox->isChecked(), false};
    // Keep state is false in the state and ignored anyway by a non-incoming word.
    return {brsPolicyWord(state, false), u.advancedApplicationsDefaultSystemBox->isChecked(),
            u.advancedApplicationsDefaultClassicBox->isChecked()};
}

void BRSDefaultsPanel::selectOwnTab() {
    // Found by object name in the window; nothing happens without that tab widget or without a
    // parent tab.
    auto* tabs = window()->findChild<QTabWidget*>(QStringLiteral("advancedViewMainTabView"));
    if (tabs != nullptr && parentWidget() != nullptr) tabs->setCurrentWidget(parentWidget());
}

// ---- Reload ----

void BRSDefaultsPanel::updatePolicies() {
    HVDaemonClient& daemon = controller().prefsToDaemonConnection();
    for (int d = 0; d < kDirections; ++d) {
        auto word = daemon.call<int>(QString::fromLatin1(kDirectionInfo[d].getter));
        // The first failed direction call ends the whole reload, leaving later rows and every
        // switch as they were.
        if (!word) return;
        showPolicy(static_cast<Direction>(d), *word);
    }
    const auto& u = *ui_;
    // Each switch below is updated on its own and skipped when its call fails.
    if (auto flood = daemon.call<uchar>(QStringLiteral("getFloodStatus"))) {
        u.advancedDefaultFloodBox->setChecked(*flood != 0);
    }
    if (auto threshold = daemon.call<quint16>(QStringLiteral("getThresholdValue"))) {
        reloading_ = true;
        // Negated to match the slider's direction: a threshold of 30 sets -30.
        u.advancedAlertsScanSensSlider->setValue(-static_cast<int>(*threshold));
        reloading_ = false;
    }
    if (auto loopback = daemon.call<int>(QStringLiteral("getLoopbackPolicy"))) {
        u.advancedDefaultLoopbackBox->setChecked(*loopback != 0);
    }
    if (std::optional<BRSAppDefaults> app = readAppDefaults()) showAppDefaults(*app);
    if (auto ipfw = daemon.call<int>(QStringLiteral("getIPFWPolicy"))) {
        // Checked only for exactly 1; any other value unchecks it.
        u.advancedDefaultIPFWBox->setChecked(*ipfw == 1);
    }
    if (auto stealth = daemon.call<quint32>(QStringLiteral("getStealthStatus"))) {
        const bool on = (*stealth & brs::POLICY_STEALTH) != 0;
        u.advancedDefaultStealthBox->setChecked(on);
        // The stealth log box is enabled only while stealth is on, as in the stealth handler.
        u.advancedDefaultStealthLogBox->setEnabled(on);
        u.advancedDefaultStealthLogBox->setChecked((*stealth & brs::POLICY_STEALTH_LOG) != 0);
    }
}
