// The alert windows in this process, on Qt's offscreen platform, with the
// controller connected to the real daemon, driver and bus in a test root:
// events arrive as the daemon sends them (or straight into the queues),
// and the windows are answered with clicks and keys, as a person would.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <signal.h>

#include "alerter_fixture.h"
#include "alertrules.h"
#include "appwindow.h"
#include "askwindow.h"
#include "controller.h"
#include "expiresheet.h"
#include "floodwindow.h"
#include "hostlookup.h"
#include "hvcalendarview.h"
#include "hvpulseview.h"
#include "noticewindow.h"
#include "offscreen_app.h"
#include "sample_events.h"

namespace brs::test {
namespace {

using alerter::AlertKind;
using alerter::Controller;

// One offscreen QApplication is shared by every test in this program.
QApplication& qtApp() { return brs::test::offscreenApp("alerter_window_tests"); }

template <typename T>
T* outlet(QWidget& window, const char* name) {
    // EXPECT rather than ASSERT, so a missing widget is reported and nullptr is returned. Each
    // caller handles the null.
    T* widget = window.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

QString text(QWidget& window, const char* name) {
    QLabel* label = outlet<QLabel>(window, name);
    // A missing label reads as an empty string, which then fails the test's comparison.
    return label ? label->text() : QString();
}

void click(QWidget& window, const char* button, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    if (auto* b = outlet<QPushButton>(window, button)) QTest::mouseClick(b, Qt::LeftButton, modifiers);
}

brisel_message_entry askEvent(int32_t flags = EVT_ASK | EVT_ALERT | EVT_TCP) {
    brisel_message_entry e = sampleEvent(flags);
    // The sample event gets the interface name "en".
    e.interface_name.set("en");
    return e;
}

class AlerterWindowTest : public AlerterSystemTest {
protected:
    // The Qt application must exist before the fixture links to the bus with Qt objects.
    void makeApplication() override { qtApp(); }

    void SetUp() override {
        AlerterSystemTest::SetUp();
        if (HasFatalFailure()) return;
        controller_ = std::make_unique<Controller>();
        // The launched controller announces itself to the daemon. The wait runs the event loop
        // until that connection is made.
        controller_->launch();
        ASSERT_TRUE(serveUntil([&] { return connections() > 0; }));
    }
    void TearDown() override {
        // Shut down before destruction, so the controller leaves the daemon and the bus while its
        // objects still exist.
        if (controller_) controller_->shutdown();
        controller_.reset();
    }

    // Does action once window shows, from inside its session.
    void whenShown(QWidget& window, std::function<void()> action) {
        // The timer belongs to the window and checks every 20 ms. It fires inside the window's own
        // event loop while the window waits for an answer.
        auto* timer = new QTimer(&window);
        timer->setInterval(20);
        QObject::connect(timer, &QTimer::timeout, &window, [timer, &window, action] {
            if (!window.isVisible()) return;
            // Stopped and deleted on the first tick with the window visible, so the action runs
            // only once for each call.
            timer->stop();
            timer->deleteLater();
            action();
        });
        timer->start();
    }
    // Presses OK on the next alert panel with this title.
    void answerPanel(const QString& title, bool* seen) {
        // Parented to the controller because the panel does not exist yet. The timer polls the
        // active modal widget until one with this title appears.
        auto* timer = new QTimer(controller_.get());
        timer->setInterval(20);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, title, seen] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || box->windowTitle() != title) return;
            *seen = true;
            timer->stop();
            timer->deleteLater();
            // Pressing the first button of the panel closes it. The test uses it as OK.
            box->buttons().constFirst()->click();
        });
        timer->start();
    }

    std::unique_ptr<Controller> controller_;
};

TEST_F(AlerterWindowTest, AllowClickedOnTheAskWindowAddsTheRule) {
    auto& ask = controller_->askWindow();
    QString source, sourcePort, destPort, protocol, hostText;
    // The fields are read while the window is open, before the click closes it.
    whenShown(ask, [&] {
        source = text(ask, "askSourceIP");
        sourcePort = text(ask, "askSourcePort");
        destPort = text(ask, "askDestPort");
        protocol = text(ask, "askProtocol");
        hostText = text(ask, "askHostname");
        click(ask, "askAllowButton");
    });
    ctl({"rule", "add", "tcp", "in", "ask", "any", "any:22", "comment", "ask"});
    ctl({"packet", "tcp", "in", "10.0.0.5:51000", "10.0.0.1:22", "en0", "syn"});
    // serveUntil runs the event loop, so the window can show and the timer's action can run.
    ASSERT_TRUE(serveUntil([&] { return ruleWithComment("Added from ask alert").has_value(); }));
    EXPECT_EQ(source, "10.0.0.5");
    EXPECT_EQ(sourcePort, "51000");
    EXPECT_EQ(destPort, "22");
    EXPECT_EQ(protocol, "TCP");
    // The host field holds some text, either a name or the look-up's placeholder.
    EXPECT_FALSE(hostText.isEmpty());
    EXPECT_EQ(ruleWithComment("Added from ask alert")->flags & (RULE_ALLOW | RULE_DENY), RULE_ALLOW);
}

TEST_F(AlerterWindowTest, ARuleUntilADateTakesItsActionAndExpiryFromTheSheet) {
    auto& ask = controller_->askWindow();
    auto& sheet = ask.expireSheet();
    long chosen = 0;
    whenShown(ask, [&] {
        outlet<QComboBox>(ask, "askState")->setCurrentIndex(1);  // deny
        click(ask, "askExpireButton");
        // In a lambda, ASSERT only returns from the lambda. The rest of the action is skipped and
        // the failure is recorded.
        ASSERT_TRUE(sheet.isVisible());
        // A month ahead, so the chosen date lies in the future.
        sheet.calendar().nextMonth();
        // Read before Set closes the sheet. The rule's expiry is compared with this value.
        chosen = sheet.calendar().getTimeoutValue();
        click(sheet, "expireSetButton");
    });
    controller_->queues().enqueuePacket(askEvent(), true, false);
    ASSERT_TRUE(serveUntil([&] { return ruleWithComment("Added from ask alert").has_value(); }));
    const rule_entry rule = *ruleWithComment("Added from ask alert");
    EXPECT_EQ(rule.flags & (RULE_ALLOW | RULE_DENY), RULE_DENY);
    EXPECT_EQ(rule.expires, static_cast<uint32_t>(chosen));
    EXPECT_GT(chosen, std::time(nullptr));
}

TEST_F(AlerterWindowTest, AnExpiryDateAlreadyPassedShowsTheRuleExpiredPanelAndAddsNothing) {
    auto& ask = controller_->askWindow();
    auto& sheet = ask.expireSheet();
    bool panel = false;
    // Registered before the event, so the timer is already polling when the panel opens.
    answerPanel("Rule expired", &panel);
    whenShown(ask, [&] {
        click(ask, "askExpireButton");
        // A month back gives a date already passed.
        sheet.calendar().prevMonth();
        click(sheet, "expireSetButton");
    });
    controller_->queues().enqueuePacket(askEvent(), true, false);
    ASSERT_TRUE(serveUntil([&] { return panel && !ask.isVisible(); }));
    EXPECT_FALSE(ruleWithComment("Added from ask alert").has_value());
    // Refusing an expired date does not end the program.
    EXPECT_FALSE(controller_->terminating());
}

TEST_F(AlerterWindowTest, IcmpAskShowsItsTypeAndIgnoreNeedsNoDaemon) {
    auto& ask = controller_->askWindow();
    QString sourceLabel, destLabel, destPort;
    whenShown(ask, [&] {
        sourceLabel = text(ask, "askSourcePortField");
        destLabel = text(ask, "askDestPortField");
        destPort = text(ask, "askDestPort");
        QTest::keyClick(&ask, Qt::Key_Escape);  // the close key ignores
    });
    // The daemon is stopped before the ICMP ask, so ignoring it must work without one.
    kill(supervisor_, SIGINT);
    ASSERT_TRUE(system_->waitForExit(supervisor_, std::chrono::seconds(20)));
    auto icmp = askEvent(EVT_ASK | EVT_ALERT | EVT_ICMP);
    // An ICMP ask has no ports. The source label reads "Type:" and the destination fields stay
    // empty.
    icmp.src_port = {8, 0};
    controller_->queues().enqueuePacket(icmp, true, false);
    ASSERT_TRUE(serveUntil([&] { return !sourceLabel.isEmpty() && !ask.isVisible(); }));
    EXPECT_EQ(sourceLabel, "Type:");
    EXPECT_EQ(destLabel, "");
    EXPECT_EQ(destPort, "");
    // Escape records the ignore answer, just as the ignore button would.
    EXPECT_EQ(ask.lastAnswer(), alerter::code::kAskIgnore);
    EXPECT_FALSE(controller_->terminating()) << "an ignored ask sends nothing and needs no daemon";

    // An answer that must reach the daemon waits for it; the program goes
    // on, and the rule is added once the daemon is back.
    whenShown(ask, [&] { click(ask, "askAllowButton"); });
    controller_->queues().enqueuePacket(askEvent(), true, false);
    // The allow answer cannot reach the stopped daemon, so it is held and counted instead of
    // failing.
    ASSERT_TRUE(serveUntil([&] { return controller_->undeliveredRules() == 1; }));
    EXPECT_TRUE(logged("Daemon not running; 1 answer(s) wait for it"));
    EXPECT_FALSE(controller_->terminating());
    supervisor_ = system_->startSupervisor();
    ASSERT_GT(system_->waitForServingWorker(supervisor_, std::chrono::seconds(20)), 0);
    // The link is rebuilt for the restarted daemon.
    pane_ = link("BRSDaemonServerForPrefs", BRSDaemonProtocolAdaptor::staticMetaObject);
    ASSERT_TRUE(pane_);
    // The held answer is sent once the daemon is back. The longer timeout covers the retry.
    ASSERT_TRUE(serveUntil([&] { return ruleWithComment("Added from ask alert").has_value(); },
                          std::chrono::seconds(60)));
    EXPECT_EQ(controller_->undeliveredRules(), 0u);
    EXPECT_FALSE(controller_->terminating());
}

// An alert answered while the user's session is switched away (by hand or
// by auto-respond) reaches the daemon once the session is back; the
// program never ends over it.
TEST_F(AlerterWindowTest, AnswersGivenWhileTheSessionIsAwayReachTheDaemonWhenItIsBack) {
    const std::string program = root().real("/usr/bin/away");
    fs::create_directories(fs::path(program).parent_path());
    std::ofstream(program) << "\x7F" "ELF";
    // The program must exist as an executable file for the application answer to add a rule for
    // it.
    fs::permissions(program, fs::perms::owner_all);
    brisel_message_entry app;
    app.flags = EVT_APP | EVT_OUTBOUND | EVT_TCP;  // denied: the answer allows it
    app.uid = getuid();
    app.app_path.set(program);
    // Counts the application rules the daemon lists, so the application case can see its rule
    // arrive.
    auto appRules = [&] { return pane_->call<BRSAppListing>(QStringLiteral("getAppListing")).rules.size(); };
    struct Case {
        const char* title;
        QDialog& window;
        const char* button;
        std::function<void()> enqueue;
        std::function<bool()> added;
    } cases[] = {
        {"ask", controller_->askWindow(), "askAllowButton",
         [&] { controller_->queues().enqueuePacket(askEvent(), true, false); },
         [&] { return ruleWithComment("Added from ask alert").has_value(); }},
        {"application", controller_->appWindow(), "appActionButton",
         [&] { controller_->queues().enqueuePacket(app, false, true); },
         [&] { return appRules() == 1; }},
    };
    for (Case& c : cases) {
        whenShown(c.window, [&] {
            // The freeze comes before the click, so the answer is given while the session is away.
            controller_->userSwitchedFreeze();
            click(c.window, c.button);
        });
        c.enqueue();
        ASSERT_TRUE(serveUntil([&] { return controller_->undeliveredRules() == 1; })) << c.title;
        EXPECT_FALSE(controller_->terminating()) << c.title;
        // While frozen, nothing reaches the daemon.
        EXPECT_FALSE(c.added()) << c.title;
        // Unfreezing delivers the held answer.
        controller_->userSwitchedUnFreeze();
        EXPECT_TRUE(serveUntil([&] { return c.added(); })) << c.title;
        EXPECT_EQ(controller_->undeliveredRules(), 0u) << c.title;
        EXPECT_FALSE(controller_->terminating()) << c.title;
    }
}

TEST_F(AlerterWindowTest, OkWithShiftControlAndAltEmptiesEveryQueue) {
    auto& notice = controller_->noticeWindow();
    struct Case {
        Qt::KeyboardModifiers modifiers;
        std::size_t leftAfterFirst;
        int shows;
    } cases[] = {{Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier, 0, 1},
                 {Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier, 2, 3}};
    uint16_t port = 1000;
    for (const Case& c : cases) {
        int shows = 0;
        QString title;
        // 99 stays if the first click never happened.
        std::size_t left = 99;
        // The first notice is answered with the modifiers, the others with
        // a plain click; each click ends one session.
        QTimer clicker;
        clicker.setInterval(20);
        QObject::connect(&clicker, &QTimer::timeout, &notice, [&] {
            if (!notice.isVisible()) return;
            if (++shows == 1) {
                title = notice.windowTitle();
                click(notice, "alertOKButton", c.modifiers);
                // The queue is measured right after the first click, before any later notice is
                // taken from it.
                left = controller_->queues().size(AlertKind::Notice);
            } else {
                click(notice, "alertOKButton");
            }
        });
        clicker.start();
        for (int i = 0; i < 3; ++i) {
            auto e = askEvent(EVT_ALERT | EVT_ALLOWED | EVT_TCP);
            // Each of the three notices gets its own source port.
            e.src_port = {++port, 0};
            controller_->queues().enqueuePacket(e, false, false);
        }
        ASSERT_TRUE(serveUntil([&] {
            return shows == c.shows && !notice.isVisible() &&
                   controller_->queues().size(AlertKind::Notice) == 0;
        }));
        // Another 300 ms of serving shows that no further notice appears after the queue emptied.
        serveFor(std::chrono::milliseconds(300));
        EXPECT_EQ(shows, c.shows) << "nothing more is shown";
        EXPECT_EQ(title, "Connection Allowed");
        EXPECT_EQ(left, c.leftAfterFirst);
    }
}

TEST_F(AlerterWindowTest, ApplicationWindowShowsTheBundleAndReversesForTheReportedPath) {
    auto& app = controller_->appWindow();
    // A program inside an application bundle folder, to check that the window names the bundle,
    // not the binary.
    const std::string program = root().real("/Applications/Mail.app/Contents/MacOS/Mail");
    fs::create_directories(fs::path(program).parent_path());
    std::ofstream(program) << "\x7F" "ELF";
    fs::permissions(program, fs::perms::owner_all);
    brisel_message_entry e;
    e.flags = EVT_APP | EVT_ALLOWED | EVT_OUTBOUND | EVT_TCP;
    e.uid = getuid();
    e.dst_addr = 0x5DB8D822;
    e.app_path.set(program);
    QString name, path, user, ipLabel, button;
    whenShown(app, [&] {
        name = text(app, "appNameField");
        path = text(app, "appPathField");
        user = text(app, "appUserField");
        ipLabel = text(app, "appIPNameField");
        button = outlet<QPushButton>(app, "appActionButton")->text();
        click(app, "appActionButton");
    });
    controller_->queues().enqueuePacket(e, false, true);
    auto listing = [&] { return pane_->call<BRSAppListing>(QStringLiteral("getAppListing")); };
    ASSERT_TRUE(serveUntil([&] { return !listing().rules.isEmpty(); }));
    EXPECT_EQ(app.windowTitle(), "Allowed Application");
    EXPECT_EQ(name, "Mail");
    // The path field shows the bundle folder, not the executable inside it.
    EXPECT_EQ(path, QString::fromStdString(root().real("/Applications/Mail.app")));
    EXPECT_EQ(user, QString::fromStdString(user_));
    EXPECT_EQ(ipLabel, "Accessed IP:");
    // The event reported an allowed application, so the button offers the reverse action.
    EXPECT_EQ(button, "Deny Application");

    // A program that is gone by the time of the answer: the path panel.
    bool panel = false;
    answerPanel("Cannot add rule.", &panel);
    // Without EVT_ALLOWED, the button offers to allow. The path is never created, so the program
    // is gone at answer time.
    e.flags = EVT_APP | EVT_TCP;
    e.app_path.set(root().real("/usr/bin/gone"));
    whenShown(app, [&] {
        button = outlet<QPushButton>(app, "appActionButton")->text();
        click(app, "appActionButton");
    });
    controller_->queues().enqueuePacket(e, false, true);
    ASSERT_TRUE(serveUntil([&] { return panel; }));
    EXPECT_EQ(button, "Allow Application");
    // The failed answer added nothing: the one rule from the first part is still the only one.
    EXPECT_EQ(listing().rules.size(), 1);
}

TEST_F(AlerterWindowTest, FloodWindowIgnoresTheSourceForTheMinutesTyped) {
    auto& flood = controller_->floodWindow();
    brisel_message_entry report;
    report.flags = EVT_TCP;
    report.src_addr = 0x0A010101;
    report.dst_addr = 0x0A000001;
    QString type, about;
    bool animating = false;
    whenShown(flood, [&] {
        type = text(flood, "floodType");
        about = text(flood, "floodAbout");
        animating = flood.icon().isAnimating();
        auto* minutes = outlet<QLineEdit>(flood, "floodTimeField");
        // Selecting first makes the typed "2" replace the field's contents.
        minutes->selectAll();
        QTest::keyClicks(minutes, "2");
        click(flood, "floodTimeIgnoreButton");
    });
    // Taken before the report is queued, so it is a lower bound for when the ignore time starts.
    const int64_t before = std::time(nullptr);
    controller_->queues().enqueueReport(report, AlertKind::Flood);
    ASSERT_TRUE(serveUntil([&] { return !controller_->ignoreList().entries().empty(); }));
    EXPECT_EQ(flood.windowTitle(), "Flood Detected");
    EXPECT_EQ(type, "SYN");
    EXPECT_EQ(about, "Brisel X has detected that this machine is being attacked with a SYN flood.");
    EXPECT_TRUE(animating);
    const auto entry = controller_->ignoreList().entries().front();
    EXPECT_EQ(entry.address, 0x0A010101u);
    EXPECT_EQ(entry.kind, 1);
    // Two minutes, 120 seconds, counted from some moment between the report and now.
    EXPECT_GE(entry.expiry, before + 120);
    EXPECT_LE(entry.expiry, std::time(nullptr) + 120);
}

// Windows without the daemon side: the pulsing icon and the host-name look-up.
class AlertViewTest : public ::testing::Test {
protected:
    void SetUp() override { qtApp(); }
};

TEST_F(AlertViewTest, PulseRunsItsTwelveFramesBackAndForth) {
    HVPulseView view;
    view.resize(48, 48);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Black and white frames make blending easy to see in one pixel's colour.
    QImage off(48, 48, QImage::Format_ARGB32), on(48, 48, QImage::Format_ARGB32);
    off.fill(Qt::black);
    on.fill(Qt::white);
    view.setStartImage(off, on);
    EXPECT_EQ(view.frame(0).pixelColor(10, 10), QColor(Qt::black));
    // Frames 10 and 11 both equal the second image. Frame 5 lies between the two, with lightness
    // inside 100..155.
    EXPECT_EQ(view.frame(10).pixelColor(10, 10), QColor(Qt::white));
    EXPECT_EQ(view.frame(11).pixelColor(10, 10), QColor(Qt::white));
    EXPECT_GT(view.frame(5).pixelColor(10, 10).lightness(), 100);
    EXPECT_LT(view.frame(5).pixelColor(10, 10).lightness(), 155);
    // The interval is so long that the timer never fires. Each animate() call steps one frame by
    // hand.
    view.animateWithInterval(1000000, true);
    std::vector<int> frames;
    for (int i = 0; i < 24; ++i) {
        view.animate();
        frames.push_back(view.currentFrame());
    }
    // The frames go up to 11 and back down to 0. Both ends are visited once per turn, so the
    // sequence has no repeats.
    const std::vector<int> expected = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 10,
                                       9, 8, 7, 6, 5, 4, 3, 2, 1, 0,  1,  2};
    EXPECT_EQ(frames, expected);
    view.haltAnimation();
    // Repainting after the halt must not restart the animation.
    view.repaint();
    EXPECT_FALSE(view.isAnimating());
}

TEST_F(AlertViewTest, ALateHostNameNeverReachesANewerOrAClosedWindow) {
    alerter::HostNameLookup lookup;
    std::mutex gate;
    // The gate is held, so the look-up for address 1 blocks until the test releases it.
    gate.lock();
    lookup.setResolver([&gate](uint32_t address) -> std::optional<std::string> {
        if (address == 1) {
            std::lock_guard wait(gate);  // the first answer comes late
            return "<b>late.example</b>";
        }
        return "new.example";
    });
    QLabel first, second;
    first.show();
    second.show();
    lookup.findHostname(&first, 1, "Looking", "N/A");
    // The second look-up starts after the first and becomes the newer one.
    lookup.findHostname(&second, 2, "Looking", "N/A");
    ASSERT_TRUE(serveUntil([&] { return second.text() == "new.example"; }));
    // Releasing the gate lets the late answer arrive. The 300 ms wait gives it time to be
    // delivered.
    gate.unlock();
    QTest::qWait(300);
    EXPECT_EQ(first.text(), "Looking") << "an older look-up's answer is dropped";
    EXPECT_EQ(second.text(), "new.example");
    // The label shows names as plain text, so a name with markup is shown as typed.
    EXPECT_EQ(second.textFormat(), Qt::PlainText);

    // A resolver that finds nothing makes the label show the "N/A" text.
    lookup.setResolver([](uint32_t) -> std::optional<std::string> { return std::nullopt; });
    lookup.findHostname(&second, 3, "Looking", "N/A");
    ASSERT_TRUE(serveUntil([&] { return second.text() == "N/A"; }));
    lookup.findHostname(&second, 3, "Looking", "N/A");
    // The field is forgotten before the second answer is delivered, so the label keeps its
    // "Looking" text.
    lookup.forgetField();  // the window closed
    QTest::qWait(300);
    EXPECT_EQ(second.text(), "Looking");
}

}  // namespace
}  // namespace brs::test
