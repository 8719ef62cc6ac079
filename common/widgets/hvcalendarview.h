// The date and time picker: a month grid of 42 day buttons (6 weeks of 7
// days) with the month, the year and previous/next buttons, and hour and
// minute fields with steppers in a 12-hour (AM/PM) or a 24-hour variant.
// Its outlets are the widgets of hvcalendarview.ui, found by objectName.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QWidget>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>

#include "calendarcontroller.h"
#include "platform/userlocale.h"

class QAbstractButton;
class QButtonGroup;
class QLineEdit;
class QPushButton;
namespace Ui {
class HVCalendarView;
}

namespace brs {

class HVStepper;
class HVNumberFormatter;

class HVCalendarView : public QWidget {
    Q_OBJECT
public:
    explicit HVCalendarView(QWidget* parent = nullptr);
    ~HVCalendarView() override;

    // The controller started by awakeFromNib.
    void setController(CalendarControllerProtocol* controller) { controller_ = controller; }
    // The locale defaults to use instead of the user's (tests, previews).
    void setLocaleDefaults(UserLocaleDefaults defaults) { pendingLocale_ = std::move(defaults); }
    // Where "now" comes from when the time controls are reset.
    void setClock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }

    // Keeps the locale defaults, builds the month-name table and the week
    // layout, starts the controller (restorePreferences, then
    // awakeFromNibFromAPI) and installs the time controls use24hr chooses.
    void awakeFromNib();

    // Shows the month of date with day selectDay selected (clamped to the
    // month) and resets the time controls to now.
    void setupForCurrentDate(const QDate& date, int selectDay);

    int getCurrentDay() const;
    int getCurrentMonth() const;
    int getCurrentYear() const;
    int getCurrentYearWithoutCentury() const;
    int getCurrentHour() const;  // 0 to 23
    int getCurrentMinute() const;
    // The chosen moment, local time, second 0, as seconds since 1970.
    long getTimeoutValue() const;

    int weekDayAdjustment() const { return weekDayAdjustment_; }
    // The 42 day buttons in reading order.
    const QList<QPushButton*>& buttonArray() const { return buttonArray_; }

public slots:
    void nextMonth();
    void prevMonth();
    void selectionChanged(QAbstractButton* button);
    void Incremented12HR();
    void Incremented24HR();
    void controlTextDidChange();
    void checkTime();

private:
    void loadLocale();
    void buildDayGrid();
    void buildWeekDayHeader();
    void attachField(QLineEdit* field, HVStepper* stepper, HVNumberFormatter* formatter,
                     int minimum, int maximum);
    void installTimeControls();
    void resetTime();
    void stepperChanged(HVStepper* stepper);
    void stepMonth(int delta);
    QLineEdit* hourField() const;
    QLineEdit* minuteField() const;

    std::unique_ptr<Ui::HVCalendarView> ui_;
    CalendarControllerProtocol* controller_ = nullptr;
    std::optional<UserLocaleDefaults> pendingLocale_;
    UserLocaleDefaults localeDict_;
    std::function<QDateTime()> clock_;
    QButtonGroup* dayGroup_ = nullptr;
    QList<QPushButton*> buttonArray_;
    QPushButton* previousSelection_ = nullptr;
    QMap<QString, int> months_;
    int weekDayAdjustment_ = 0;
    bool twentyFourHour_ = false;
    QHash<QLineEdit*, HVStepper*> stepperOf_;
    QHash<HVStepper*, QLineEdit*> fieldOf_;
    QHash<QLineEdit*, HVNumberFormatter*> formatterOf_;
};

}  // namespace brs
