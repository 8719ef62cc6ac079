// The default policies panel against the real daemon, driver and bus: each
// control reaches the driver's word for its selector, undo and redo restore
// the exact words, the warnings guard loopback and system processes, and
// updatePolicies shows what another client changed.
#include <QtGui/QAccessible>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QAbstractSpinBox>
#include <QtWidgets/QSlider>

#include "brsdefaultspanel.h"
#include "panels_fixture.h"
#include "records/codes.h"

namespace brs::test {
namespace {

// Each case is checked both ways: the state and its direction must give the word, and the word
// read back with hasAsk must give the same state. From the cases, the state's fields run action,
// alert, log, keep state. Action 0 is Allow, 1 is Deny and 2 is Ask, and Ask's word also carries
// Deny and Alert.
TEST(PolicyWords, WordsAndStatesMatchBothWays) {
    // One direction's controls: the state shown, whether the direction is incoming, whether its
    // pop-up offers "Ask", and the driver word they stand for.
    struct Case {
        BRSPolicyState state;
        bool incoming, hasAsk;
        int32_t word;
    } cases[] = {
        {{0, false, false, false}, false, false, POLICY_ALLOW},
        {{1, true, true, false}, false, false, POLICY_DENY | POLICY_ALERT | POLICY_LOG},
        {{2, true, false, true},
         true,
         true,
         POLICY_ASK | POLICY_DENY | POLICY_ALERT | POLICY_KEEP_STATE},
        {{0, false, true, true}, true, false, POLICY_ALLOW | POLICY_LOG | POLICY_KEEP_STATE},
    };
    for (const Case& c : cases) {
        // Streaming the word names the failing case, since several cases share a state.
        EXPECT_EQ(brsPolicyWord(c.state, c.incoming), c.word) << c.word;
        EXPECT_EQ(brsPolicyState(c.word, c.hasAsk), c.state) << c.word;
    }
    // Keep state is an incoming bit only; the ask bit means nothing where
    // the direction has no "Ask".
    EXPECT_EQ(brsPolicyWord({0, false, false, true}, false), POLICY_ALLOW);
    // Where the direction has no Ask, the same ASK|DENY word reads back as Deny (1), so the Deny
    // bit alone decides the action.
    EXPECT_EQ(brsPolicyState(POLICY_ASK | POLICY_DENY, false).action, 1);
    // brsPolicyHoldsAction answers by the same reading: with Ask on offer, ASK|DENY holds action 2
    // and not 1, and without it the word holds 1.
    EXPECT_FALSE(brsPolicyHoldsAction(POLICY_ASK | POLICY_DENY, 1, true));
    EXPECT_TRUE(brsPolicyHoldsAction(POLICY_ASK | POLICY_DENY, 1, false));
    EXPECT_TRUE(brsPolicyHoldsAction(POLICY_ASK | POLICY_DENY, 2, true));
}

// Only a name for these tests; the whole set-up comes from PanelTest.
class DefaultsPanelTest : public PanelTest {};

// The undo stack is shared across the iterations, so each iteration undoes only the three steps it
// made, and its redo leaves the panel on Deny for that direction.
TEST_F(DefaultsPanelTest, EachDirectionReachesItsSelectorAndUndoRestoresIt) {
    openUnlocked();
    struct Case {
        const char* key;
        int selector;
    } cases[] = {{"TCPIn", SEL_TCP_IN},   {"TCPOut", SEL_TCP_OUT}, {"UDPIn", SEL_UDP_IN},
                 {"UDPOut", SEL_UDP_OUT}, {"ICMPIn", SEL_ICMP_IN}, {"ICMPOut", SEL_ICMP_OUT}};
    for (const Case& c : cases) {
        // Object names are built from the key, e.g. "TCPIn" gives
        // advancedDefaultTCPInActionButton, advancedDefaultTCPInAlertBox and
        // advancedDefaultTCPInLogBox.
        const std::string prefix = std::string("advancedDefault") + c.key;
        const std::string action = prefix + "ActionButton", alert = prefix + "AlertBox",
                          log = prefix + "LogBox";
        // The word is set in the driver directly, and the panel is re-read so the start shown is a
        // known Allow with both boxes clear. The three undo steps below rely on that.
        setDriverPolicy(c.selector, POLICY_ALLOW);
        pane_.pane().updatePolicies();
        ASSERT_EQ(shownIndex(action.c_str()), 0) << c.key;

        // Index 1 is Deny; starting from a bare Allow, the word becomes exactly POLICY_DENY with
        // no alert or log bit.
        choose(action.c_str(), 1);
        EXPECT_EQ(driverPolicy(c.selector), POLICY_DENY) << c.key;
        click(alert.c_str());
        EXPECT_EQ(driverPolicy(c.selector), POLICY_DENY | POLICY_ALERT) << c.key;
        click(log.c_str());
        EXPECT_EQ(driverPolicy(c.selector), POLICY_DENY | POLICY_ALERT | POLICY_LOG) << c.key;

        // Undo walks back word by word, in the driver and on screen.
        mainUndo().undo();
        EXPECT_EQ(driverPolicy(c.selector), POLICY_DENY | POLICY_ALERT) << c.key;
        EXPECT_FALSE(checked(log.c_str())) << c.key;
        // These two undos take back the alert click and then the Deny choice, in that order.
        mainUndo().undo();
        mainUndo().undo();
        EXPECT_EQ(driverPolicy(c.selector), POLICY_ALLOW) << c.key;
        EXPECT_EQ(shownIndex(action.c_str()), 0) << c.key;
        // A single redo re-applies only the first of the three steps, so the word is Deny without
        // alert or log.
        mainUndo().redo();
        EXPECT_EQ(driverPolicy(c.selector), POLICY_DENY) << c.key;
        // The defaults tab must still be the one shown after undo and redo.
        EXPECT_EQ(currentTab(), "advancedDefaultsTab");
    }
    // Keep state, on the incoming directions.
    setDriverPolicy(SEL_UDP_IN, POLICY_ALLOW);
    pane_.pane().updatePolicies();
    // Keep state adds its bit to the Allow word and raises no alert.
    click("advancedDefaultUDPInStateBox");
    EXPECT_EQ(driverPolicy(SEL_UDP_IN), POLICY_ALLOW | POLICY_KEEP_STATE);
    EXPECT_TRUE(pane_.alerts().seen.empty());
}

TEST_F(DefaultsPanelTest, AskAlertsWithoutLoggingAndUndoRestoresTheExactWord) {
    openUnlocked();
    // Deny with log: undoing "Ask" must give this back, not an open
    // firewall that allows and alerts.
    daemon_->call(QStringLiteral("setTCPInputDefault"), POLICY_DENY | POLICY_LOG);
    pane_.pane().updatePolicies();
    // The count is taken after the daemon call and re-read, so the check at the end can show that
    // the repeated choice added no step.
    const int steps = mainUndo().count();

    // Index 2 is Ask. The daemon keeps the whole Ask|Deny|Alert word, while the driver is given
    // only Deny.
    choose("advancedDefaultTCPInActionButton", 2);
    EXPECT_EQ(ask<int>("getTCPInputPolicy"), POLICY_ASK | POLICY_DENY | POLICY_ALERT);
    EXPECT_EQ(driverPolicy(SEL_TCP_IN), POLICY_DENY);
    // Ask forces Alert on and Log off, and it locks both boxes.
    EXPECT_TRUE(checked("advancedDefaultTCPInAlertBox"));
    EXPECT_FALSE(checked("advancedDefaultTCPInLogBox"));
    EXPECT_FALSE(enabled("advancedDefaultTCPInAlertBox"));
    EXPECT_FALSE(enabled("advancedDefaultTCPInLogBox"));

    // Undo gives back the exact earlier word, Deny with Log. The pop-up shows Deny again, Log is
    // checked, Alert is clear and Log can be used again.
    mainUndo().undo();
    EXPECT_EQ(ask<int>("getTCPInputPolicy"), POLICY_DENY | POLICY_LOG);
    EXPECT_EQ(shownIndex("advancedDefaultTCPInActionButton"), 1);
    EXPECT_TRUE(checked("advancedDefaultTCPInLogBox"));
    EXPECT_FALSE(checked("advancedDefaultTCPInAlertBox"));
    EXPECT_TRUE(enabled("advancedDefaultTCPInLogBox"));
    mainUndo().redo();
    EXPECT_EQ(ask<int>("getTCPInputPolicy"), POLICY_ASK | POLICY_DENY | POLICY_ALERT);

    // Choosing the action in force sends nothing and is no step.
    const int32_t before = ask<int>("getTCPInputPolicy");
    // The fixture's choose emits activated even for the index already shown. The count of steps +
    // 1 is the single Ask step, undone and redone, with nothing added for this choice.
    choose("advancedDefaultTCPInActionButton", 2);
    EXPECT_EQ(mainUndo().count(), steps + 1);
    EXPECT_EQ(ask<int>("getTCPInputPolicy"), before);
}

TEST_F(DefaultsPanelTest, StealthSurvivesPolicyChangesAndKeepsItsLogBit) {
    openUnlocked();
    // Turning stealth on is what enables its log box, so the order of these two clicks matters.
    click("advancedDefaultStealthBox");
    EXPECT_TRUE(enabled("advancedDefaultStealthLogBox"));
    click("advancedDefaultStealthLogBox");
    EXPECT_EQ(ask<uint>("getStealthStatus"), uint(POLICY_STEALTH | POLICY_STEALTH_LOG));

    // A policy change on an incoming word keeps stealth on, also for "Ask".
    choose("advancedDefaultTCPInActionButton", 1);
    choose("advancedDefaultTCPInActionButton", 2);
    click("advancedDefaultUDPInLogBox");
    EXPECT_EQ(ask<uint>("getStealthStatus"), uint(POLICY_STEALTH | POLICY_STEALTH_LOG));
    // The stealth bits travel inside the driver's incoming policy word, so they are masked out of
    // UDP in's word here.
    EXPECT_EQ(driverPolicy(SEL_UDP_IN) & (POLICY_STEALTH | POLICY_STEALTH_LOG),
              POLICY_STEALTH | POLICY_STEALTH_LOG);

    // Off: the log box keeps its state, disabled, and its bit is still sent.
    click("advancedDefaultStealthBox");
    EXPECT_FALSE(enabled("advancedDefaultStealthLogBox"));
    EXPECT_TRUE(checked("advancedDefaultStealthLogBox"));
    EXPECT_EQ(ask<uint>("getStealthStatus"), uint(POLICY_STEALTH_LOG));
}

TEST_F(DefaultsPanelTest, SwitchesReachTheDaemon) {
    openUnlocked();
    click("advancedDefaultFloodBox");
    EXPECT_EQ(ask<uchar>("getFloodStatus"), 1);
    // The driver's flood word is polled with waitFor rather than read once, so the test does not
    // depend on it being set by the time the daemon's getter answers.
    EXPECT_TRUE(waitFor([] { return driverPolicy(SEL_FLOOD_INFO) == 1; }));
    click("advancedDefaultFloodBox");
    EXPECT_EQ(ask<uchar>("getFloodStatus"), 0);
    EXPECT_TRUE(waitFor([] { return driverPolicy(SEL_FLOOD_INFO) == 0; }));

    auto* slider = control<QSlider>("advancedAlertsScanSensSlider");
    // The slider runs negative: a value of -12 is stored as threshold 12, and updatePolicies later
    // maps 40 back to -40.
    slider->setValue(-12);
    EXPECT_EQ(ask<quint16>("getThresholdValue"), 12);

    // Only a change is checked, so the test holds whichever way the IPFW box starts.
    const int ipfw = ask<int>("getIPFWPolicy");
    click("advancedDefaultIPFWBox");
    EXPECT_NE(ask<int>("getIPFWPolicy"), ipfw);
}

TEST_F(DefaultsPanelTest, LoopbackAndSystemProcessesAskBeforeSwitchingOff) {
    openUnlocked();
    ASSERT_TRUE(checked("advancedDefaultLoopbackBox"));
    // "Cancel" (the default) keeps loopback on and the daemon untouched.
    click("advancedDefaultLoopbackBox");
    EXPECT_TRUE(checked("advancedDefaultLoopbackBox"));
    EXPECT_EQ(ask<int>("getLoopbackPolicy"), 1);
    ASSERT_EQ(pane_.alerts().countTitled("WARNING!"), 1);
    // With the other answer, the second click goes through, and it raises a second WARNING.
    pane_.alerts().answerDefault = false;  // "Continue"
    click("advancedDefaultLoopbackBox");
    EXPECT_FALSE(checked("advancedDefaultLoopbackBox"));
    EXPECT_EQ(ask<int>("getLoopbackPolicy"), 0);

    ASSERT_TRUE(checked("advancedApplicationsDefaultSystemBox"));
    const int policy = ask<int>("getAppPolicy");
    const int classic = ask<int>("getClassicState");
    // answerDefault is still false, so this warning is passed with Continue as well. Only the
    // system-process policy changes; the application policy and the Classic state must stay as
    // read above.
    click("advancedApplicationsDefaultSystemBox");
    EXPECT_EQ(ask<int>("getAppSystemPolicy"), 0);
    EXPECT_EQ(ask<int>("getAppPolicy"), policy);
    EXPECT_EQ(ask<int>("getClassicState"), classic);
    // Two loopback warnings plus one for the system box make 3.
    EXPECT_EQ(pane_.alerts().countTitled("WARNING!"), 3);
    // Undo switches system processes back on without another warning being counted.
    mainUndo().undo();
    EXPECT_EQ(ask<int>("getAppSystemPolicy"), 1);
}

TEST_F(DefaultsPanelTest, ApplicationDefaultsReorderTheOutlineAndUndo) {
    openUnlocked();
    int refreshes = 0;
    // Counts each request to reorder the application table.
    QObject::connect(&pane_.pane(), &BRSPrefsController::refreshAppTableRequested,
                     [&] { ++refreshes; });
    // Index 0 is shown when the daemon's word holds the Allow bit, and index 1 when it does not.
    ASSERT_EQ(shownIndex("advancedApplicationsDefaultActionButton"),
              (ask<int>("getAppPolicy") & POLICY_ALLOW) ? 0 : 1);
    const int32_t before = ask<int>("getAppPolicy");
    // Picking the index not shown makes the choice a real change whichever way the policy starts.
    const int other = shownIndex("advancedApplicationsDefaultActionButton") == 0 ? 1 : 0;
    choose("advancedApplicationsDefaultActionButton", other);
    // Only the Allow and Deny bits are compared, since the word may carry other bits.
    EXPECT_EQ(ask<int>("getAppPolicy") & (POLICY_ALLOW | POLICY_DENY),
              other == 0 ? POLICY_ALLOW : POLICY_DENY);
    EXPECT_EQ(refreshes, 1);
    click("advancedApplicationsDefaultAlertBox");
    EXPECT_EQ(refreshes, 1);  // only the action orders the outline
    // The first undo takes back the alert click with no refresh; the second takes back the action
    // and refreshes again, which makes 2.
    mainUndo().undo();
    mainUndo().undo();
    EXPECT_EQ(ask<int>("getAppPolicy"), before);
    EXPECT_EQ(refreshes, 2);

    // The Classic box tells that Classic must restart.
    click("advancedApplicationsDefaultClassicBox");
    EXPECT_EQ(pane_.alerts().countTitled("Must restart Classic."), 1);
    // Holds whether the click turned Classic on or off.
    EXPECT_EQ(ask<int>("getClassicState") != 0, checked("advancedApplicationsDefaultClassicBox"));
}

TEST_F(DefaultsPanelTest, UpdatePoliciesShowsAnotherClientsChanges) {
    openUnlocked();
    // These setters change the daemon behind the panel's back, so nothing is shown until
    // updatePolicies re-reads them.
    daemon_->call(QStringLiteral("setUDPOutputDefault"), POLICY_DENY | POLICY_ALERT);
    daemon_->call(QStringLiteral("setStealthStatus"), uint(POLICY_STEALTH));
    daemon_->call(QStringLiteral("setFloodCheckStatus"), uchar{1});
    daemon_->call(QStringLiteral("setNewFloodThreshold"), quint16{40});
    daemon_->call(QStringLiteral("setFirewallActivePolicy"), 1);
    ASSERT_EQ(ask<int>("getFirewallActivePolicy"), 1);
    pane_.pane().updatePolicies();
    EXPECT_EQ(shownIndex("advancedDefaultUDPOutActionButton"), 1);
    EXPECT_TRUE(checked("advancedDefaultUDPOutAlertBox"));
    EXPECT_TRUE(checked("advancedDefaultStealthBox"));
    // Stealth being on also enables its log box.
    EXPECT_TRUE(enabled("advancedDefaultStealthLogBox"));
    EXPECT_TRUE(checked("advancedDefaultFloodBox"));
    // Threshold 40 is shown on the negative slider as -40.
    EXPECT_EQ(control<QSlider>("advancedAlertsScanSensSlider")->value(), -40);
    // Active firewall policy 1 is shown as index 1 of the status pop-up.
    EXPECT_EQ(shownIndex("mainViewStatusButton"), 1);
}

TEST_F(DefaultsPanelTest, WithoutTheDaemonTheControlsKeepTheChangeAndNothingIsAStep) {
    openUnlocked();
    pane_.stopDaemon();
    // With the daemon stopped, the choice stays on screen and one "Error" alert is shown, but no
    // undo step is pushed.
    choose("advancedDefaultUDPInActionButton", 1);
    EXPECT_EQ(shownIndex("advancedDefaultUDPInActionButton"), 1);
    EXPECT_EQ(mainUndo().count(), 0);
    EXPECT_EQ(pane_.alerts().countTitled("Error"), 1);
}

TEST_F(DefaultsPanelTest, EveryControlOfBothPanelsHasAnAccessibleName) {
    openUnlocked();
    for (const char* tab : {"advancedDefaultsTab", "advancedAlertsUsersTab"}) {
        const QList<QWidget*> widgets = control<QWidget>(tab)->findChildren<QWidget*>();
        // More than ten children guards against a wrong tab name, which would leave the loop with
        // nothing to check.
        ASSERT_GT(widgets.size(), 10) << tab;
        for (QWidget* w : widgets) {
            // Only widgets a person operates are checked; labels and containers need no name.
            const bool isControl =
                qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) ||
                qobject_cast<QAbstractItemView*>(w) || qobject_cast<QAbstractSlider*>(w) ||
                qobject_cast<QAbstractSpinBox*>(w);
            // Unnamed or "qt_" widgets are Qt's own parts (scroll bars, headers).
            if (!isControl || w->objectName().isEmpty() ||
                w->objectName().startsWith(QLatin1String("qt_")))
                continue;
            // The name is read as assistive technology reads it, through Qt's accessibility
            // interface.
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
            ASSERT_NE(a, nullptr);
            EXPECT_FALSE(a->text(QAccessible::Name).isEmpty()) << w->objectName().toStdString();
        }
    }
}

}  // namespace
}  // namespace brs::test
