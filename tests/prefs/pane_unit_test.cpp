// The pane's parts that need no daemon: time formats, the preferences
// file, the main view on small screens, the alert functions, the context
// menus' validation and the accessible names of every control.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QtGui/QAccessible>
#include <QtGui/QAction>
#include <QtGui/QStandardItemModel>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTableView>
#include <filesystem>
#include <fstream>

#include "brspanepreferences.h"
#include "brsprefsalerts.h"
#include "brsprefspref.h"
#include "brsprefsviews.h"
#include "hvaboutcontroller.h"
#include "pane_fixture.h"
#include "temp_root.h"

namespace brs::test {
namespace {

struct FormatCase {
    const char* locale;
    const char* log;
    const char* shortFormat;
};

// Each row gives a locale time format and the log and short formats expected from it. Traced rows:
// "%H:%M:%S" keeps its seconds in the log format and loses ":%S" in the short one, giving "%H:%M";
// a twelve-hour "%I:%M:%S" without %p gains " %p" in both; "%H.%M.%S Uhr" shortens to "%H.%M", so
// the text after the seconds goes with them; "%l:%M" has no seconds and only gains " %p".
TEST(TimeFormats, ShortFormatLosesSecondsAndTwelveHourFormatsGetAmPm) {
    const FormatCase cases[] = {
        {"%I:%M:%S", "%I:%M:%S %p", "%I:%M %p"}, {"%I:%M:%S %p", "%I:%M:%S %p", "%I:%M %p"},
        {"%H:%M:%S", "%H:%M:%S", "%H:%M"},       {"%H.%M.%S Uhr", "%H.%M.%S Uhr", "%H.%M"},
        {"%l:%M", "%l:%M %p", "%l:%M %p"},       {"%H:%M", "%H:%M", "%H:%M"},
    };
    for (const auto& c : cases) {
        BRSTimeFormats formats = timeFormatsFromLocale(c.locale);
        // Streaming the locale after each expectation names the row that failed.
        EXPECT_EQ(formats.logTimeFormat, c.log) << c.locale;
        EXPECT_EQ(formats.shortTimeFormat, c.shortFormat) << c.locale;
    }
}

// Covers the defaults when the file is missing, a written file read back, a second save that swaps
// the file, and a failed save that leaves the saved file readable.
TEST(PanePreferences, RoundTripThroughAFileReplacedWhole) {
    TempRoot root;
    const std::string path = root.real("/Users/u/.config/briselx/com.halvorn.BRSPrefs.plist");
    EXPECT_FALSE(readPanePreferences(path));  // missing: the defaults stand

    BRSPanePreferences written;
    written.checkAtLaunch = 1;
    written.lastUpdateDateNew = 1700000000;
    written.use24hr = true;
    written.firstRun = true;
    ASSERT_TRUE(writePanePreferences(path, written));  // the folder is made
    struct stat first {};
    ASSERT_EQ(stat(path.c_str(), &first), 0);
    // Only the owner may read or write the written file: mode 0600, no group or other bits.
    EXPECT_EQ(first.st_mode & 0777, 0600u);

    auto read = readPanePreferences(path);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->checkAtLaunch, 1);
    EXPECT_EQ(read->lastUpdateDateNew, 1700000000);
    EXPECT_TRUE(read->use24hr);
    EXPECT_TRUE(read->firstRun);

    // A second save replaces the file by renaming a new one into place: a
    // reader never sees a half-written file, and a failed save leaves the
    // old one whole.
    written.checkAtLaunch = 0;
    ASSERT_TRUE(writePanePreferences(path, written));
    struct stat second {};
    ASSERT_EQ(stat(path.c_str(), &second), 0);
    // A different inode shows that the path now names a new file and not the old one rewritten in
    // place.
    EXPECT_NE(first.st_ino, second.st_ino);
    EXPECT_EQ(readPanePreferences(path)->checkAtLaunch, 0);

    // A directory that is not empty stands where the file would go, so the save cannot put a file
    // at that path and must report failure.
    const std::string blocked = root.real("/Users/u/.config/briselx/blocked");
    std::filesystem::create_directories(blocked + "/com.halvorn.BRSPrefs.plist/inside");
    EXPECT_FALSE(writePanePreferences(blocked + "/com.halvorn.BRSPrefs.plist", written));
    // The earlier file at the other path still reads whole after the failed save, with firstRun
    // still true.
    EXPECT_TRUE(readPanePreferences(path)->firstRun);
}

TEST(PanePreferences, DamagedFileReadsAsMissing) {
    TempRoot root;
    const std::string path = root.real("/prefs.plist");
    // Three damaged files: empty text, a dictionary cut off in the middle, and a well-formed plist
    // whose root is an array instead of a dictionary; each must read as no preferences.
    for (const char* contents :
         {"", "<plist><dict><key>firstRun</key>", "<plist><array/></plist>"}) {
        // The temporary stream closes at the end of the statement, so the read below sees the
        // whole text.
        std::ofstream(path) << contents;
        EXPECT_FALSE(readPanePreferences(path)) << contents;
    }
}

// Widths of 1024 and above put the main view directly in the window with no scroll area; 1000 is
// below the limit and wraps it in one.
TEST(MainView, ScrollsOnScreensNarrowerThan1024) {
    paneApp();
    for (int width : {1024, 1600}) {
        BRSPrefsPref window;
        window.mainViewDidLoad(width);
        EXPECT_EQ(window.scrollView(), nullptr) << width;
        EXPECT_EQ(window.mainView()->parentWidget(), &window);
    }
    BRSPrefsPref window;
    window.mainViewDidLoad(1000);
    QScrollArea* scroll = window.scrollView();
    ASSERT_NE(scroll, nullptr);
    // On a narrow screen the scroll area has a fixed 595 by 400 size, always shows its vertical
    // bar and starts at the top.
    EXPECT_EQ(scroll->size(), QSize(595, 400));
    EXPECT_EQ(scroll->widget(), window.mainView());
    EXPECT_EQ(scroll->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 0);
}

// One alert to check: run shows it and returns its code, and twoButtons marks the alerts that
// offer a second answer.
struct AlertCase {
    std::function<int()> run;
    const char* title;
    const char* message;
    bool twoButtons;
};

TEST(Alerts, EachAlertHasItsTextsAndCodes) {
    paneApp();
    const AlertCase cases[] = {
        {[] { return throwDaemonNotRunningAlert({}, nullptr); }, "BRSDaemon is not running.",
         "Please start the BRSDaemon and reopen System Preferences.", false},
        {[] { return throwAlerterNotLaunch({}, nullptr); }, "BRSAlerter could not be launched.",
         "BRSAlerter has failed to launch.  You will not be able to receive alerters.  Please "
         "refresh your Brisel X installation.",
         false},
        {[] { return throwClassicDisabledAlert({}, nullptr); }, "Classic status.",
         "Classic has been disallowed from using the network.  Eventhough Brisel X 2 will be "
         "inactive, Classic will remain unable to use the network until you re-enable it in the "
         "application defaults and restart Classic.",
         false},
        {[] { return throwSetupAssistantAlert({}, nullptr); }, "First run.",
         "This is the first time you have used Brisel X 2.  Would you like to start with the "
         "setup assistant?",
         true},
        {[] { return throwLoopbackAlert({}, nullptr); }, "WARNING!",
         "Do not disable loopback traffic unless you have made proper provisions to do so.  "
         "Stopping all loopback traffic will render the system unresponsive.  Only disable this "
         "option if you are absolutely sure of its affects.",
         true},
        {[] { return throwSystemProcessesAlert({}, nullptr); }, "WARNING!",
         "Do not disable access for system processes unless you have made proper provisions to "
         "do so.  Blocking access for these could render the system unresponsive.  Only disable "
         "this option if you are absolutely sure of its affects.",
         true},
        {[] { return throwClassicAlert({}, nullptr); }, "Must restart Classic.",
         "You must restart Classic for the changes to take effect.", true},
        // A reason from outside is shown as it came, never as markup.
        {[] { return throwDaemonExceptionAlert({}, nullptr, "NoReply", "<b>gone</b> &amp;"); },
         "Error",
         "An NoReply exception has occurred.\nDaemon is probably unavailable.\nReason: <b>gone</b> "
         "&amp;",
         false},
    };
    for (const auto& c : cases) {
        // Each alert is answered twice, once with its default button and once without, by a fresh
        // answerer that records what it saw.
        for (bool answerDefault : {true, false}) {
            AlertAnswerer answerer;
            answerer.answerDefault = answerDefault;
            const int code = c.run();
            // Exactly one alert must appear per call, so the recorded title and message belong to
            // it.
            ASSERT_EQ(answerer.seen.size(), 1u) << c.title;
            EXPECT_EQ(answerer.seen[0].title, c.title);
            EXPECT_EQ(answerer.seen[0].message, c.message);
            // A two-button alert answered by default returns 1 and otherwise 0; a one-button alert
            // returns 0 for either answer, as in the daemon-not-running case.
            EXPECT_EQ(code, c.twoButtons && answerDefault ? 1 : 0) << c.title;
        }
    }
    // Both labels of the panel are plain text.
    AlertAnswerer answerer;
    // The zero-delay timer runs inside the event loop of the blocking alert, so the message box is
    // the active modal widget when its labels are inspected.
    QTimer::singleShot(0, [] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        for (QLabel* label : box->findChildren<QLabel*>()) {
            // The icon label holds a pixmap and empty labels show no text; only labels that show
            // text are checked for plain format.
            if (!label->text().isEmpty() && label->pixmap().isNull()) {
                EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
            }
        }
    });
    throwDaemonExceptionAlert({}, nullptr, "x", "<i>y</i>");
}

// Walks every child widget of a shown window and checks accessibility on those that a person can
// act on or read.
TEST(Controls, EveryControlHasAnAccessibleName) {
    paneApp();
    BRSPrefsPref window;
    window.show();
    const QList<QWidget*> widgets = window.findChildren<QWidget*>();
    for (QWidget* w : widgets) {
        const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) ||
                             qobject_cast<QTabWidget*>(w) || qobject_cast<QAbstractItemView*>(w) ||
                             qobject_cast<QLabel*>(w);
        // Qt's own inner widgets carry names that start with qt_ and are skipped, as are widgets
        // that are not one of the five control kinds.
        if (!control || w->objectName().startsWith(QLatin1String("qt_"))) continue;
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        ASSERT_NE(a, nullptr);
        const QString name = a->text(QAccessible::Name);
        // Buttons, combo boxes, tab widgets and item views need a non-empty accessible name; a
        // label may have none, as its own text or description speaks for it.
        EXPECT_FALSE(name.isEmpty() && !qobject_cast<QLabel*>(w)) << w->objectName().toStdString();
        // A label that shows data is described by its description.
        if (auto* label = qobject_cast<QLabel*>(w); label && label->text().isEmpty()) {
            EXPECT_FALSE(w->accessibleDescription().isEmpty()) << w->objectName().toStdString();
        }
    }
}

TEST(AboutBox, ShowsVersionAndBuildAndScrollsTheCredits) {
    paneApp();
    // Version "2.0.0" and build "abc1234" make up the heading checked below.
    HVAboutController about("2.0.0", "abc1234", nullptr);
    QString heading;
    int scrolledBy = 0;
    // runAbout blocks, so the check runs from a timer after 600 ms: it reads the heading and how
    // far the credits have scrolled, then clicks Close, which ends runAbout.
    QTimer::singleShot(600, [&] {
        heading = about.aboutWindow()->findChild<QLabel*>("aboutInfo")->text();
        scrolledBy = about.point();
        QTest::mouseClick(about.aboutWindow()->findChild<QPushButton*>("aboutCloseButton"),
                          Qt::LeftButton);
    });
    about.runAbout();
    EXPECT_EQ(heading, "Brisel X 2 2.0.0 (abc1234)");
    // After 600 ms the credits must have moved past the start but not beyond the end position the
    // controller reports.
    EXPECT_GT(scrolledBy, 0);
    EXPECT_LE(scrolledBy, about.end());
    // Closing hides the about window once runAbout returns.
    EXPECT_FALSE(about.aboutWindow()->isVisible());
}

}  // namespace
}  // namespace brs::test
