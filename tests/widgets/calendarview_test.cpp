/*
 * Tests HVCalendarView, the date and time picker, by finding its child widgets by object name. A
 * fake controller and a fixed clock are set before awakeFromNib. The tests cover the order of the
 * controller's hand-off calls, where day one falls in the month grid for each week start, how
 * month stepping clamps the day, what the time fields show, and how typed or stepped values are
 * corrected. The calendar math functions behind the grid are tested directly at the end.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include "calendarmath.h"
#include "hvcalendarview.h"
#include "hvstepper.h"
#include "qt_app.h"

namespace brs {
namespace {

// Only the language varies: the names stay English, so the cases below show that the language
// alone picks the first column of the week ("Mon" for French and German).
UserLocaleDefaults englishLocale(const std::string& language = "English") {
    return {"%I:%M:%S %p",
            "%m/%d/%y",
            {"January", "February", "March", "April", "May", "June", "July", "August", "September",
             "October", "November", "December"},
            {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"},
            language};
}

// A controller that records the hand-off and chooses the clock, as the
// programs' controllers do in restorePreferences.
class FakeController : public CalendarControllerProtocol {
public:
    explicit FakeController(bool twentyFourHour) : twentyFourHour_(twentyFourHour) {}
    void restorePreferences() override {
        calls.push_back("restorePreferences");
        // Setting the clock mode here, during restorePreferences, decides which time controls
        // awakeFromNib installs afterwards.
        setUse24hr(twentyFourHour_);
    }
    void awakeFromNibFromAPI() override { calls.push_back("awakeFromNibFromAPI"); }
    std::vector<std::string> calls;

private:
    bool twentyFourHour_;
};

class CalendarViewTest : public ::testing::Test {
protected:
    // Creates the Qt application once, before any widget is built.
    static void SetUpTestSuite() { test::qtApp(); }

    // A picker awoken with the given clock mode and language, whose "now"
    // is today at the given time.
    void awake(bool twentyFourHour, const std::string& language = "English",
               QTime now = QTime(9, 5)) {
        // The controller, locale and clock must all be set before awakeFromNib, which calls the
        // controller and reads the clock.
        controller = std::make_unique<FakeController>(twentyFourHour);
        view = std::make_unique<HVCalendarView>();
        view->setController(controller.get());
        view->setLocaleDefaults(englishLocale(language));
        // The date is today, but the time is fixed, so the field texts and the timeout are
        // predictable.
        view->setClock([now] { return QDateTime(QDate::currentDate(), now); });
        view->awakeFromNib();
    }

    template <typename T>
    T* outlet(const char* name) {
        // Outlets are found by object name among all descendants of the view.
        T* widget = view->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    // The enabled day buttons: index of the first, their titles in order.
    std::pair<int, QStringList> enabledDays() {
        int first = -1;
        QStringList titles;
        for (int i = 0; i < view->buttonArray().size(); ++i) {
            QPushButton* b = view->buttonArray()[i];
            if (!b->isEnabled()) {
                // A day button that is not part of the month must also show no title.
                EXPECT_TRUE(b->text().isEmpty()) << i;
                continue;
            }
            if (first < 0) first = i;
            titles << b->text();
        }
        return {first, titles};
    }

    // For example, oneTo(3) is "1", "2", "3".
    static QStringList oneTo(int last) {
        QStringList titles;
        for (int d = 1; d <= last; ++d) titles << QString::number(d);
        return titles;
    }

    std::unique_ptr<FakeController> controller;
    // Declared after controller, so the view, which holds the raw controller pointer, is destroyed
    // first.
    std::unique_ptr<HVCalendarView> view;
};

TEST_F(CalendarViewTest, StartsTheControllerAndInstallsTheChosenTimeControls) {
    for (bool twentyFourHour : {false, true}) {
        awake(twentyFourHour);
        EXPECT_EQ(controller->calls,
                  (std::vector<std::string>{"restorePreferences", "awakeFromNibFromAPI"}));
        QWidget* timeView = outlet<QWidget>("timeView");
        // Only the controls for the chosen clock are placed under timeView.
        EXPECT_EQ(outlet<QWidget>("view24HR")->parentWidget() == timeView, twentyFourHour);
        EXPECT_EQ(outlet<QWidget>("view12HR")->parentWidget() == timeView, !twentyFourHour);
    }
}

TEST_F(CalendarViewTest, MonthGridPlacesDayOneByWeekDayAndEnablesTheMonthsDays) {
    struct Case {
        const char* language;
        int year, month;
        int firstIndex, days;
        const char* monthName;
        const char* firstHeader;
    };
    // The indices follow from the weekday of the 1st: 1 April 2004 is a Thursday, so it is index 4
    // when Sunday comes first and 3 when Monday does. 1 February 2004 is a Sunday, so 0 or 6.
    // Starting on index 6, October 2005 needs 6 + 31 = 37 cells, which is six rows of seven.
    const Case cases[] = {
        {"English", 2004, 4, 4, 30, "April", "Sun"},  // Thursday, Sunday-first
        {"French", 2004, 4, 3, 30, "April", "Mon"},   // Monday-first
        {"German", 2004, 4, 3, 30, "April", "Mon"},
        {"English", 2004, 2, 0, 29, "February", "Sun"},  // leap year, starts on a Sunday
        {"German", 2004, 2, 6, 29, "February", "Mon"},   // a Sunday is the last column
        {"English", 2003, 2, 6, 28, "February", "Sun"},
        {"English", 2005, 10, 6, 31, "October", "Sun"},  // Saturday 1st: six rows needed
    };
    for (const Case& c : cases) {
        awake(false, c.language);
        // The second argument is the day of the month to select.
        view->setupForCurrentDate(QDate(c.year, c.month, 1), 1);
        auto [first, titles] = enabledDays();
        EXPECT_EQ(first, c.firstIndex) << c.language << " " << c.year << "-" << c.month;
        EXPECT_EQ(titles, oneTo(c.days)) << c.year << "-" << c.month;
        EXPECT_EQ(outlet<QLabel>("month")->text(), QString::fromLatin1(c.monthName));
        EXPECT_EQ(outlet<QLabel>("year")->text(), QString::number(c.year));
        EXPECT_EQ(outlet<QLabel>("weekDay0")->text(), QString::fromLatin1(c.firstHeader));
    }
}

TEST_F(CalendarViewTest, SteppingMonthsKeepsTheDayWhereTheMonthHasIt) {
    struct Case {
        QDate from;
        const char* button;
        QDate expected;
    };
    // A 31st that the target month lacks becomes that month's last day; stepping also crosses year
    // ends both ways.
    const Case cases[] = {
        {QDate(2004, 1, 31), "nextMonthButton", QDate(2004, 2, 29)},
        {QDate(2003, 1, 31), "nextMonthButton", QDate(2003, 2, 28)},
        {QDate(2004, 3, 31), "prevMonthButton", QDate(2004, 2, 29)},
        {QDate(2003, 12, 15), "nextMonthButton", QDate(2004, 1, 15)},
        {QDate(2004, 1, 15), "prevMonthButton", QDate(2003, 12, 15)},
    };
    awake(false);
    for (const Case& c : cases) {
        view->setupForCurrentDate(c.from, c.from.day());
        QTest::mouseClick(outlet<QToolButton>(c.button), Qt::LeftButton);
        EXPECT_EQ(QDate(view->getCurrentYear(), view->getCurrentMonth(), view->getCurrentDay()),
                  c.expected)
            << c.from.toString(Qt::ISODate).toStdString() << " " << c.button;
        int checked = 0;
        // After stepping, exactly one day button is checked, the one for the new day.
        for (QPushButton* b : view->buttonArray()) checked += b->isChecked() ? 1 : 0;
        EXPECT_EQ(checked, 1);
    }
}

TEST_F(CalendarViewTest, ClickedDayIsTheChosenDay) {
    awake(true);
    view->setupForCurrentDate(QDate(2004, 4, 10), 10);
    // April 2004 starts at index 4, so day 20 is button 4 + 20 - 1 = 23.
    QTest::mouseClick(view->buttonArray()[4 + 20 - 1], Qt::LeftButton);
    EXPECT_EQ(view->getCurrentDay(), 20);
    // A day past the month's end selects its last day rather than none.
    view->setupForCurrentDate(QDate(2004, 2, 1), 31);
    EXPECT_EQ(view->getCurrentDay(), 29);
}

TEST_F(CalendarViewTest, TimeControlsShowNowAndTheTimeoutIsThatMomentToday) {
    struct Case {
        bool twentyFourHour;
        QTime now;
        const char* hourText;
        const char* minuteText;
        bool pm;
    };
    // In 12-hour mode hour 0 and hour 12 both show "12", told apart by the PM radio button.
    // Minutes are padded to two digits ("05"), while hours are not.
    const Case cases[] = {
        {false, QTime(12, 30), "12", "30", true}, {false, QTime(0, 30), "12", "30", false},
        {false, QTime(13, 5), "1", "05", true},   {false, QTime(11, 59), "11", "59", false},
        {true, QTime(0, 30), "0", "30", false},   {true, QTime(23, 1), "23", "01", false},
    };
    for (const Case& c : cases) {
        awake(c.twentyFourHour, "English", c.now);
        const QDate today = QDate::currentDate();
        view->setupForCurrentDate(today, today.day());
        const char* suffix = c.twentyFourHour ? "24HR" : "12HR";
        EXPECT_EQ(outlet<QLineEdit>(("HourField" + std::string(suffix)).c_str())->text(),
                  QString::fromLatin1(c.hourText));
        EXPECT_EQ(outlet<QLineEdit>(("MinuteField" + std::string(suffix)).c_str())->text(),
                  QString::fromLatin1(c.minuteText));
        if (!c.twentyFourHour) {
            EXPECT_EQ(outlet<QRadioButton>("pmRadio12HR")->isChecked(), c.pm);
        }
        // The current hour is the 24-hour value whichever controls are shown.
        EXPECT_EQ(view->getCurrentHour(), c.now.hour());
        // The timeout is today at the clock's time, in seconds since the epoch.
        EXPECT_EQ(view->getTimeoutValue(), QDateTime(today, c.now).toSecsSinceEpoch())
            << c.now.toString().toStdString();
    }
}

TEST_F(CalendarViewTest, TypedValuesAreCorrectedAndReachTheSteppers) {
    awake(false);
    view->setupForCurrentDate(QDate(2004, 4, 1), 1);
    struct Case {
        const char* field;
        const char* stepper;
        const char* typed;
        const char* shown;
        int stepperValue;
    };
    // The field's formatter corrects each typed value: minutes above 59 become 59, hours above 12
    // become 12, hour 0 becomes 1, and the refused "x" is dropped. The stepper then takes the
    // corrected value.
    const Case cases[] = {
        {"MinuteField12HR", "MinuteIncrementer12HR", "7", "7", 7},
        {"MinuteField12HR", "MinuteIncrementer12HR", "75", "59", 59},
        {"HourField12HR", "HourIncrementer12HR", "13", "12", 12},
        {"HourField12HR", "HourIncrementer12HR", "0", "1", 1},
        {"HourField12HR", "HourIncrementer12HR", "1x", "1", 1},
    };
    for (const Case& c : cases) {
        auto* field = outlet<QLineEdit>(c.field);
        field->clear();
        QTest::keyClicks(field, QString::fromLatin1(c.typed));
        EXPECT_EQ(field->text(), QString::fromLatin1(c.shown)) << c.typed;
        EXPECT_EQ(outlet<HVStepper>(c.stepper)->value(), c.stepperValue) << c.typed;
    }
}

TEST_F(CalendarViewTest, SteppersWrapAndFillTheirFieldSelected) {
    // The clock starts at 12:59, so both up buttons step past the top of their range.
    awake(false, "English", QTime(12, 59));
    view->setupForCurrentDate(QDate(2004, 4, 1), 1);
    auto* minute = outlet<QLineEdit>("MinuteField12HR");
    QTest::mouseClick(outlet<HVStepper>("MinuteIncrementer12HR")->findChild<QToolButton*>("up"),
                      Qt::LeftButton);
    // The minute wraps from 59 to "00" and is left selected, so typing replaces it.
    EXPECT_EQ(minute->text(), QStringLiteral("00"));
    EXPECT_EQ(minute->selectedText(), QStringLiteral("00"));
    auto* hour = outlet<QLineEdit>("HourField12HR");
    QTest::mouseClick(outlet<HVStepper>("HourIncrementer12HR")->findChild<QToolButton*>("up"),
                      Qt::LeftButton);
    // In 12-hour mode the hour wraps from 12 to 1.
    EXPECT_EQ(hour->text(), QStringLiteral("1"));
}

TEST_F(CalendarViewTest, FieldsLeftEmptyAreFilledWhenEditingEnds) {
    awake(true);
    view->setupForCurrentDate(QDate(2004, 4, 1), 1);
    for (auto [name, filled] :
         {std::pair{"HourField24HR", "0"}, std::pair{"MinuteField24HR", "1"}}) {
        auto* field = outlet<QLineEdit>(name);
        field->clear();
        // Emitted directly; clearing alone does not fill the field, only the end of editing does.
        emit field->editingFinished();
        EXPECT_EQ(field->text(), QString::fromLatin1(filled)) << name;
    }
}

TEST(CalendarMath, WeekDayOfTheFirstAndLastDayOfMonth) {
    struct Case {
        int month, year, adjustment, weekDay, lastDay;
    };
    const Case cases[] = {
        {4, 2004, 0, 4, 30}, {4, 2004, -1, 3, 30}, {2, 2004, 0, 0, 29},  {2, 2004, -1, 6, 29},
        {2, 2003, 0, 6, 28}, {12, 2003, 0, 1, 31}, {1, 2004, -1, 3, 31}, {2, 1900, 0, 4, 28},
        {2, 2000, 0, 2, 29}, {3, 2038, 0, 1, 31},
    };
    for (const Case& c : cases) {
        // The weekday counts 0 for Sunday. An adjustment of -1 moves it to a Monday-first column
        // and wraps Sunday around: February 2004 goes from 0 to 6. February 1900 has 28 days,
        // because a century year is a leap year only when divisible by 400, as 2000 is.
        EXPECT_EQ(findWeekDayOfFirstOfMonth(c.month, c.year, c.adjustment), c.weekDay)
            << c.year << "-" << c.month << " " << c.adjustment;
        EXPECT_EQ(lastDayOfMonth(c.month, c.year), c.lastDay) << c.year << "-" << c.month;
    }
}

}  // namespace
}  // namespace brs
