// The setup assistant: answered as a person would, against the real daemon
// and driver, the driver afterwards holds exactly the preset for the
// answers; cancelling changes nothing. The undoing of a refused step is
// shown against a daemon stand-in that refuses where told (the driver
// refuses nothing but duplicates).
#include <gtest/gtest.h>

#include <QtGui/QAccessible>
#include <QtGui/QUndoStack>
#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>
#include <algorithm>

#include "../../daemon/rule_records.h"
#include "brsprefsviews.h"
#include "brssetupassistant.h"
#include "driver_state.h"
#include "pane_fixture.h"
#include "ui_brsmainview.h"

namespace brs::test {
namespace {

// ---- Applying, against a daemon that refuses where told ----

class RefusingDaemon : public BRSSetupDaemon {
public:
    // The rule list this daemon holds; rules() returns a copy of it, and processRule finds, adds
    // and erases entries by rule_entry equality, so two equal rules count as one for duplicates.
    std::vector<rule_entry> table;
    // Keyed by each BRSSetupDefault's getter name; operator[] in defaultPolicy yields 0 for a name
    // never set.
    std::map<std::string, int32_t> defaults;
    // ORed into the word read back for every getter whose name contains "Input", so input policies
    // come back carrying the stealth bits.
    uint32_t stealthWord = 0;
    bool ipfwOn = false;
    // Refusals: the n-th delete or add (counted from 1), policy sets.
    int refuseDelete = 0, refuseAdd = 0;
    // When set, the three policy setters report success but keep the old values, so a read-back
    // shows the change was not taken.
    bool ignorePolicies = false;
    // A rule that expires (leaves the table) just before its delete.
    int expireBeforeDelete = 0;
    // Every call is counted, refused and duplicate ones too, before any outcome is chosen;
    // refuseAdd, refuseDelete and expireBeforeDelete are compared with these.
    int deletes = 0, adds = 0;

    // Never answers nullopt here; Vanishing overrides this to make the daemon disappear.
    std::optional<std::vector<rule_entry>> rules() override { return table; }
    // For an add, the count rises before the duplicate check, so refuseAdd = 3 refuses the third
    // add attempt even if an earlier one was a duplicate. For a delete, an expiring rule leaves
    // the table yet the call reports failure; a refused or missing rule reports failure and leaves
    // the table as it was.
    std::optional<uint8_t> processRule(const rule_entry& rule, bool add) override {
        auto found = std::find(table.begin(), table.end(), rule);
        if (add) {
            if (++adds == refuseAdd) return kRuleFailed;
            if (found != table.end()) return kRuleDuplicate;
            table.push_back(rule);
            return kRuleDone;
        }
        ++deletes;
        if (deletes == expireBeforeDelete && found != table.end()) {
            table.erase(found);
            return kRuleFailed;
        }
        if (deletes == refuseDelete || found == table.end()) return kRuleFailed;
        table.erase(found);
        return kRuleDone;
    }
    // Example: with defaults["getTCPInputPolicy"] = POLICY_ASK | POLICY_DENY and stealthWord =
    // POLICY_STEALTH | POLICY_STEALTH_LOG, this returns all four bits ORed; an output getter
    // returns its stored word alone.
    std::optional<int32_t> defaultPolicy(const BRSSetupDefault& d) override {
        return defaults[d.getter] | (std::string(d.getter).find("Input") != std::string::npos
                                         ? static_cast<int32_t>(stealthWord)
                                         : 0);
    }
    // Stores the whole word it is given, including any stealth bits; stealth is also kept
    // separately through setStealth.
    bool setDefaultPolicy(const BRSSetupDefault& d, int32_t word) override {
        if (!ignorePolicies) defaults[d.getter] = word;
        return true;
    }
    std::optional<uint32_t> stealth() override { return stealthWord; }
    bool setStealth(uint32_t word) override {
        if (!ignorePolicies) stealthWord = word;
        return true;
    }
    std::optional<bool> ipfw() override { return ipfwOn; }
    bool setIPFW(bool on) override {
        if (!ignorePolicies) ipfwOn = on;
        return true;
    }
};

// Each case starts from the same three old rules and policies. A refusal must bring back every old
// rule and policy with no preset left, while an expiring rule is not a refusal, and applying ends
// Done.
TEST(SetupApplying, ARefusedStepRestoresTheConfigurationAndAnExpiredRuleDoesNot) {
    paneApp();
    struct Case {
        const char* what;
        std::function<void(RefusingDaemon&)> arrange;
        BRSSetupOutcome outcome;
    };
    // With refuseDelete = 2, one old rule is already gone when the refusal comes. With refuseAdd =
    // 3, two presets are already in the table and must be removed again. With expireBeforeDelete =
    // 2, the second old rule disappears during its own delete.
    const Case cases[] = {
        {"nothing refused", [](RefusingDaemon&) {}, BRSSetupOutcome::Done},
        {"a rule expires before its delete", [](RefusingDaemon& d) { d.expireBeforeDelete = 2; },
         BRSSetupOutcome::Done},
        {"the second delete refused", [](RefusingDaemon& d) { d.refuseDelete = 2; },
         BRSSetupOutcome::RolledBack},
        {"the policies not taken", [](RefusingDaemon& d) { d.ignorePolicies = true; },
         BRSSetupOutcome::RolledBack},
        {"the third preset refused", [](RefusingDaemon& d) { d.refuseAdd = 3; },
         BRSSetupOutcome::RolledBack},
    };
    for (const Case& c : cases) {
        RefusingDaemon daemon;
        // The comments differ, so the comment sort below puts both tables into one order.
        daemon.table = {makeRule(RULE_DENY | RULE_TCP | RULE_IN, 8080, "old 1"),
                        makeRule(RULE_ALLOW | RULE_UDP | RULE_OUT, 53, "old 2"),
                        makeRule(RULE_DENY | RULE_ICMP | RULE_IN, 0, "old 3")};
        for (const BRSSetupDefault& d : brsSetupDefaults())
            daemon.defaults[d.getter] = POLICY_ALLOW;
        // The TCP input policy differs from the others, so a restore that writes one value
        // everywhere would not match before.
        daemon.defaults["getTCPInputPolicy"] = POLICY_ASK | POLICY_DENY;
        daemon.stealthWord = POLICY_STEALTH | POLICY_STEALTH_LOG;
        // Copied before arrange, so the snapshot holds no refusal settings; only table, defaults,
        // stealth word and IPFW flag are compared with it.
        const RefusingDaemon before = daemon;
        c.arrange(daemon);
        // The table starts without any preset, so no add can meet a duplicate; any call of this
        // callback is an error.
        int duplicates = 0;
        EXPECT_EQ(brsApplySetup(daemon, kSetupDefaultFlags, [&] { ++duplicates; }), c.outcome)
            << c.what;
        EXPECT_EQ(duplicates, 0) << c.what;
        // On success the table is exactly the preset list, in the order brsSetupRules gives it,
        // and the stealth word is the preset's value.
        if (c.outcome == BRSSetupOutcome::Done) {
            EXPECT_EQ(daemon.table, brsSetupRules(kSetupDefaultFlags)) << c.what;
            EXPECT_EQ(daemon.stealthWord, 0x40u) << c.what;
            continue;
        }
        // Every old rule is back (in any order), no preset stays, the
        // policies are the old ones.
        auto sorted = [](std::vector<rule_entry> rules) {
            std::sort(rules.begin(), rules.end(), [](const rule_entry& a, const rule_entry& b) {
                return a.comment.str() < b.comment.str();
            });
            return rules;
        };
        EXPECT_EQ(sorted(daemon.table), sorted(before.table)) << c.what;
        EXPECT_EQ(daemon.defaults, before.defaults) << c.what;
        EXPECT_EQ(daemon.stealthWord, before.stealthWord) << c.what;
        EXPECT_EQ(daemon.ipfwOn, before.ipfwOn) << c.what;
    }
}

// Vanishing answers `answers` calls normally and then returns nullopt. With 0 the listing is lost,
// with 1 the first delete, and with 3 the first add, since policy calls are not counted. The apply
// must report Unreachable and stop at the first unanswered call.
TEST(SetupApplying, ADaemonGoneMidwayEndsTheSetupWithoutFurtherCalls) {
    paneApp();
    // The daemon goes after a number of answered calls; the rules deleted
    // until then stay deleted (the driver keeps what was done).
    struct Vanishing : RefusingDaemon {
        int answers = 0;
        int callsAfterGone = 0;
        // Post-decrement: with answers = 1 the first call passes (1 > 0) and the second sees 0 and
        // is gone. From then on every call is counted in callsAfterGone.
        bool gone() {
            if (answers-- > 0) return false;
            ++callsAfterGone;
            return true;
        }
        std::optional<std::vector<rule_entry>> rules() override {
            if (gone()) return std::nullopt;
            return RefusingDaemon::rules();
        }
        std::optional<uint8_t> processRule(const rule_entry& rule, bool add) override {
            if (gone()) return std::nullopt;
            return RefusingDaemon::processRule(rule, add);
        }
    };
    for (int answers : {0, 1, 3, 9}) {
        Vanishing daemon;
        daemon.answers = answers;
        daemon.table = {makeRule(RULE_DENY | RULE_TCP | RULE_IN, 8080, "old 1"),
                        makeRule(RULE_DENY | RULE_TCP | RULE_IN, 8081, "old 2")};
        for (const BRSSetupDefault& d : brsSetupDefaults())
            daemon.defaults[d.getter] = POLICY_ALLOW;
        // Snapshot: one listing call; then two deletes, the policies (not
        // counted), then the preset adds.
        EXPECT_EQ(brsApplySetup(daemon, kSetupDefaultFlags, nullptr), BRSSetupOutcome::Unreachable)
            << answers;
        // Exactly one unanswered call: after the first nullopt, no retry, no further step and no
        // rollback reaches the daemon.
        EXPECT_EQ(daemon.callsAfterGone, 1) << answers;
    }
}

// The first preset appears in the table just before its own add, so that add meets a duplicate.
// The duplicate must be reported once, and the remaining presets must still be added.
TEST(SetupApplying, ADuplicatePresetIsToldAndTheOthersAreStillAdded) {
    paneApp();
    RefusingDaemon daemon;
    for (const BRSSetupDefault& d : brsSetupDefaults()) daemon.defaults[d.getter] = POLICY_ALLOW;
    // Another client adds the first preset while the old rules go.
    const rule_entry first = brsSetupRules(kSetupDefaultFlags).front();
    struct Racing : RefusingDaemon {
        rule_entry sneaked;
        std::optional<uint8_t> processRule(const rule_entry& rule, bool add) override {
            // adds is still 0 only while the first add is in progress, because the base class
            // increments it afterwards; later calls never insert the rule again.
            if (add && adds == 0) table.push_back(sneaked);
            return RefusingDaemon::processRule(rule, add);
        }
    } racing;
    // Copies only the RefusingDaemon part into racing; its table is empty, so the only rule before
    // the adds is the sneaked one.
    static_cast<RefusingDaemon&>(racing) = daemon;
    racing.sneaked = first;
    int duplicates = 0;
    EXPECT_EQ(brsApplySetup(racing, kSetupDefaultFlags, [&] { ++duplicates; }),
              BRSSetupOutcome::Done);
    EXPECT_EQ(duplicates, 1);
    // The sneaked preset counts once, so the table ends with exactly as many rules as the preset
    // list.
    EXPECT_EQ(racing.table.size(), brsSetupRules(kSetupDefaultFlags).size());
}

// Fails the test if the assistant ever tries to apply; the window test only inspects controls.
class NoController : public BRSSetupAssistantControllerProtocol {
public:
    void processSetupWithFlags(uint32_t) override { ADD_FAILURE() << "nothing to apply"; }
};

// Checks buttons, group boxes and stacked widgets for a non-empty accessible name. Radio buttons
// must also have a description.
TEST(SetupAssistantWindow, EveryControlHasAnAccessibleName) {
    paneApp();
    NoController controller;
    BRSSetupAssistant assistant(controller, nullptr);
    const QList<QWidget*> widgets = assistant.mainwin()->findChildren<QWidget*>();
    int controls = 0;
    for (QWidget* w : widgets) {
        if (!qobject_cast<QAbstractButton*>(w) && !qobject_cast<QGroupBox*>(w) &&
            !qobject_cast<QStackedWidget*>(w)) {
            continue;
        }
        ++controls;
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        ASSERT_NE(a, nullptr);
        EXPECT_FALSE(a->text(QAccessible::Name).isEmpty()) << w->objectName().toStdString();
        // Each answer says which question it answers.
        if (qobject_cast<QRadioButton*>(w)) {
            EXPECT_FALSE(w->accessibleDescription().isEmpty()) << w->objectName().toStdString();
        }
    }
    // A lower bound on the count, so an empty or shrunken widget search cannot pass the test by
    // checking nothing.
    EXPECT_GT(controls, 13 * 3);
}

// ---- The assistant with the pane, the daemon and the driver ----

class SetupAssistantTest : public ::testing::Test {
protected:
    // Builds an old configuration through the running daemon: five rules across several tables,
    // including the ask table, and changed TCP input, UDP output and loopback settings. old_ then
    // holds the driver's state for later comparison.
    void SetUp() override {
        pane_.startDaemon();
        auto link = pane_.daemonLink();
        ASSERT_TRUE(link);
        // An old configuration: rules in several tables, other policies.
        for (const rule_entry& r :
             {makeRule(RULE_DENY | RULE_TCP | RULE_IN, 8080, "old tcp in"),
              makeRule(RULE_ASK | RULE_DENY | RULE_TCP | RULE_IN, 8081, "old ask"),
              makeRule(RULE_ALLOW | RULE_TCP | RULE_OUT, 25, "old tcp out"),
              makeRule(RULE_DENY | RULE_UDP | RULE_OUT, 53, "old udp out"),
              makeRule(RULE_DENY | RULE_ICMP | RULE_IN, 0, "old icmp in")}) {
            const auto bytes = encodeRecord(r);
            // Each add must answer 0, or the old configuration the later tests compare against
            // would be incomplete.
            ASSERT_EQ(link->call<uchar>(QStringLiteral("processRule_add_refreshPrefs"),
                                        QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                                   static_cast<qsizetype>(bytes.size())),
                                        uchar(1), uchar(0)),
                      0)
                << r.comment.str();
        }
        link->call(QStringLiteral("setTCPInputDefault"), int(POLICY_ASK | POLICY_DENY));
        link->call(QStringLiteral("setUDPOutputDefault"), int(POLICY_DENY | POLICY_LOG));
        link->call(QStringLiteral("setLoopbackStatus"), uchar(1));
        old_ = readDriverState();
        // The ask table holds the one ask rule, so the preset's emptying of that table can be
        // observed.
        ASSERT_EQ(old_.tables[SEL_TCP_ASK_IN].size(), 1u);
    }

    void openUnlocked() {
        pane_.openPane();
        ASSERT_TRUE(pane_.unlocks());
    }

    // Opens the assistant, lets `person` answer it while it runs, and
    // returns once it is closed and its configuration applied.
    void runAssistant(const std::function<void(QDialog&)>& person) {
        bool answered = false;
        // The zero-delay timer runs once an event loop turns, which happens inside the assistant's
        // modal run. answered being true after the emit shows that the person ran before the
        // signal returned.
        QTimer::singleShot(0, [&] {
            auto* window = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(window, nullptr);
            EXPECT_EQ(window->objectName(), "mainwin");
            person(*window);
            answered = true;
            // Rejects a window that is still open, so the modal loop ends even when the person's
            // clicks went wrong.
            if (window->isVisible()) window->reject();  // never leave it open
        });
        emit pane_.pane().setupAssistantRequested();
        EXPECT_TRUE(answered);
    }
    static void click(QDialog& window, const char* name) {
        auto* button = window.findChild<QAbstractButton*>(QLatin1String(name));
        ASSERT_NE(button, nullptr) << name;
        // Clicks 8 pixels in from the left edge, halfway down, rather than at the widget's centre.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
    }
    // Object name of the shown page of the stacked widget "mainview"; a missing widget crashes
    // rather than failing the check.
    static QString page(QDialog& window) {
        return window.findChild<QStackedWidget*>("mainview")->currentWidget()->objectName();
    }

    PaneSystem pane_;
    DriverState old_;
};

// The preset's incoming rules as the driver lists them.
const char* const kAppleShare548 = "0x124 any 0-65535 > any 548-548 Allow AppleShare";
const char* const kAppleShare427 = "0x124 any 0-65535 > any 427-427 Allow AppleShare";
const char* const kIncomingFtp = "0x124 any 20-21 > any 49152-65535 Allow incoming ftp";
const char* const kDhcp = "0x128 any 67-68 > any 67-68 Allow dhcp";
const char* const kPing = "0x130 any 8-8 > any 0-0 Allow ping";
const char* const kSsh = "0x124 any 0-65535 > any 22-22 Allow ssh";
const char* const kSambaUdp = "0x128 any 0-65535 > any 137-139 Allow Samba";
const char* const kSambaTcp = "0x124 any 0-65535 > any 137-139 Allow Samba";
const char* const kWeb = "0x124 any 0-65535 > any 80-80 Allow web server access";

// The two answer sets run one after the other on the same driver. Each run must replace the whole
// configuration, empty the other tables, set the fixed policy words, leave loopback alone, ask one
// question, and clear the undo stack.
TEST_F(SetupAssistantTest, AnswersBecomeExactlyThePresetInTheDriver) {
    openUnlocked();
    struct Answers {
        const char* what;
        // Each name lives on one of the two pages, so the same list is tried on both and only
        // visible buttons are clicked.
        std::vector<const char*> clicks;  // radio buttons on the two pages
        std::vector<std::string> tcpIn, udpIn, icmpIn;
        int32_t ipfw;
        bool filterNow;
    };
    const Answers cases[] = {
        {"nothing changed",
         {},
         {kAppleShare548, kAppleShare427, kIncomingFtp},
         {kDhcp, "0x128 any 554-554 > any 0-65535 Allow Quicktime Streaming",
          "0x128 any 7070-7070 > any 0-65535 Allow Quicktime Streaming",
          "0x128 any 6970-6972 > any 0-65535 Allow Quicktime Streaming"},
         {},
         0,
         true},
        {"a server without file sharing, with IPFW",
         {"appleShareRadio1", "pingRadio1", "ipfwRadio1", "sshRadio1", "sambaRadio1",
          "webserverRadio1", "qtssRadio1"},
         {kSambaTcp, kSsh, kWeb, kIncomingFtp},
         {kDhcp, kSambaUdp},
         {kPing},
         1,
         false},
    };
    for (const Answers& c : cases) {
        pane_.alerts().seen.clear();
        // How the single "Setup finished." question is answered: true turns filtering on, which
        // the firewall-off selector reads back as 0.
        pane_.alerts().answerDefault = c.filterNow;
        // A command pushed before each run, so canUndo being false afterwards shows the setup
        // cleared the undo stack.
        pane_.pane().mainTabUndoStack().push(new QUndoCommand("an earlier change"));
        runAssistant([&](QDialog& window) {
            EXPECT_EQ(page(window), "introWindow");
            click(window, "continueButton");
            EXPECT_EQ(page(window), "firewallWindow");
            for (const char* name : c.clicks) {
                if (window.findChild<QAbstractButton*>(name)->isVisible()) click(window, name);
            }
            click(window, "continueButton");
            EXPECT_EQ(page(window), "firewallWindow2");
            for (const char* name : c.clicks) {
                if (window.findChild<QAbstractButton*>(name)->isVisible()) click(window, name);
            }
            click(window, "continueButton");
        });
        // The firewall as answered (the pop-up's change is one-way).
        ASSERT_TRUE(waitFor([&] {
            return readDriverState().policies.at(SEL_FIREWALL_OFF) == (c.filterNow ? 0 : 1);
        })) << c.what;
        const DriverState now = readDriverState();
        EXPECT_EQ(now.tables.at(SEL_TCP_IN), c.tcpIn) << c.what;
        EXPECT_EQ(now.tables.at(SEL_UDP_IN), c.udpIn) << c.what;
        EXPECT_EQ(now.tables.at(SEL_ICMP_IN), c.icmpIn) << c.what;
        // The ask table filled in SetUp is among these, so leftovers from the old configuration
        // would show here.
        for (int sel : {SEL_TCP_OUT, SEL_TCP_ASK_IN, SEL_UDP_OUT, SEL_ICMP_OUT}) {
            EXPECT_TRUE(now.tables.at(sel).empty()) << c.what << " table " << sel;
        }
        // Incoming denied with keep-state and stealth, asking off, outgoing allowed.
        EXPECT_EQ(now.policies.at(SEL_TCP_IN), 0x64) << c.what;
        EXPECT_EQ(now.policies.at(SEL_TCP_ASK_IN), 0x04) << c.what;
        EXPECT_EQ(now.policies.at(SEL_UDP_IN), 0x64) << c.what;
        EXPECT_EQ(now.policies.at(SEL_ICMP_IN), 0x64) << c.what;
        for (int sel : {SEL_TCP_OUT, SEL_UDP_OUT, SEL_ICMP_OUT}) {
            EXPECT_EQ(now.policies.at(sel), 0x08) << c.what << " selector " << sel;
        }
        EXPECT_EQ(now.policies.at(SEL_IPFW), c.ipfw) << c.what;
        // SetUp turned loopback on; the setup must not touch it.
        EXPECT_EQ(now.policies.at(SEL_LOOPBACK), old_.policies.at(SEL_LOOPBACK)) << c.what;
        // The question, and the firewall as answered; nothing to undo.
        ASSERT_EQ(pane_.alerts().seen.size(), 1u) << c.what;
        EXPECT_EQ(pane_.alerts().seen[0].title, "Setup finished.");
        EXPECT_EQ(pane_.window().mainView()->ui().mainViewStatusButton->currentIndex(),
                  c.filterNow ? 0 : 1);
        EXPECT_FALSE(pane_.pane().mainTabUndoStack().canUndo()) << c.what;
    }
}

// Cancels on the intro page and on each firewall page after choosing an answer that would add a
// rule; the driver must equal old_ as a whole every time.
TEST_F(SetupAssistantTest, CancelOnAnyPageChangesNothing) {
    openUnlocked();
    for (int pages : {0, 1, 2}) {
        runAssistant([&](QDialog& window) {
            for (int i = 0; i < pages; ++i) {
                click(window, "pingRadio1");  // an answer that would add a rule
                click(window, "continueButton");
            }
            click(window, "cancelButton");
            EXPECT_FALSE(window.isVisible());
        });
        EXPECT_EQ(readDriverState(), old_) << pages;
    }
    // Closing the window is cancelling too; the next run starts afresh.
    runAssistant([&](QDialog& window) {
        EXPECT_EQ(page(window), "introWindow");
        EXPECT_TRUE(window.findChild<QRadioButton*>("pingRadio0")->isChecked());
        QTest::keyClick(&window, Qt::Key_Escape);
    });
    EXPECT_EQ(readDriverState(), old_);
    // Cancelling never asks the question, so no alert appears across all the cancelled runs.
    EXPECT_TRUE(pane_.alerts().seen.empty());
}

// Without unlocking, the default answers are still applied as the preset. No question is asked and
// the firewall-off setting keeps its old value.
TEST_F(SetupAssistantTest, LockedPaneAppliesWithoutTheQuestion) {
    pane_.openPane();  // locked: the firewall pop-up is disabled
    runAssistant([&](QDialog& window) {
        click(window, "continueButton");
        click(window, "continueButton");
        click(window, "continueButton");
    });
    const DriverState now = readDriverState();
    EXPECT_EQ(now.tables.at(SEL_TCP_IN),
              (std::vector<std::string>{kAppleShare548, kAppleShare427, kIncomingFtp}));
    EXPECT_TRUE(pane_.alerts().seen.empty());
    EXPECT_EQ(now.policies.at(SEL_FIREWALL_OFF), old_.policies.at(SEL_FIREWALL_OFF));
}

// The daemon is stopped just before the final continue, so applying fails at once. This gives
// exactly one alert titled "Error" and a driver identical to old_.
TEST_F(SetupAssistantTest, ADaemonGoneBeforeDoneGivesOneAlertAndChangesNothing) {
    openUnlocked();
    runAssistant([&](QDialog& window) {
        click(window, "continueButton");
        click(window, "continueButton");
        pane_.stopDaemon();
        click(window, "continueButton");
    });
    EXPECT_EQ(pane_.alerts().countTitled("Error"), 1);
    EXPECT_EQ(pane_.alerts().seen.size(), 1u);
    EXPECT_EQ(readDriverState(), old_);
}

}  // namespace
}  // namespace brs::test
