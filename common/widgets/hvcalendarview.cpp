/*
 * Builds the picker's widgets at construction and keeps the shown month, the selected day and the
 * time fields in step. setupForCurrentDate fills the 42-cell day grid from the locale's week
 * start, and the month buttons rebuild it through stepMonth. Each time field is paired with a
 * stepper and a formatter in three hash tables. Stepper clicks write formatted text into the
 * field, and typed text moves the stepper. The getters read everything back from the widgets'
 * texts, and getTimeoutValue passes them to mktime.
 */
#include "hvcalendarview.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "calendarmath.h"
#include "hvformatters.h"
#include "hvstepper.h"
#include "localizablemark.h"
#include "ui_hvcalendarview.h"

namespace brs {
namespace {

constexpr int kWeeks = 6;
constexpr int kDaysPerWeek = 7;

// Empty or unparsable text reads as 0, because QString::toInt returns 0 on failure.
int intOf(const QLineEdit* field) { return field->text().toInt(); }

}  // namespace

// Both the 12-hour and the 24-hour fields are wired here. Which variant is shown is settled later
// by installTimeControls.
HVCalendarView::HVCalendarView(QWidget* parent)
    : QWidget(parent),
      ui_(std::make_unique<Ui::HVCalendarView>()),
      clock_([] { return QDateTime::currentDateTime(); }) {
    ui_->setupUi(this);
    buildDayGrid();
    attachField(ui_->HourField12HR, ui_->HourIncrementer12HR, new HVHour12Formatter(this), 1, 12);
    attachField(ui_->MinuteField12HR, ui_->MinuteIncrementer12HR, new HVMinuteFormatter(this), 0,
                59);
    attachField(ui_->HourField24HR, ui_->HourIncrementer24HR, new HVHour24Formatter(this), 0, 23);
    attachField(ui_->MinuteField24HR, ui_->MinuteIncrementer24HR, new HVMinuteFormatter(this), 0,
                59);
    // Each variant's steppers reach their own slot, and both slots end in stepperChanged, which
    // finds the field from the sending stepper.
    for (HVStepper* s : {ui_->HourIncrementer12HR, ui_->MinuteIncrementer12HR}) {
        connect(s, &HVStepper::stepped, this, &HVCalendarView::Incremented12HR);
    }
    for (HVStepper* s : {ui_->HourIncrementer24HR, ui_->MinuteIncrementer24HR}) {
        connect(s, &HVStepper::stepped, this, &HVCalendarView::Incremented24HR);
    }
    connect(ui_->nextMonthButton, &QToolButton::clicked, this, &HVCalendarView::nextMonth);
    connect(ui_->prevMonthButton, &QToolButton::clicked, this, &HVCalendarView::prevMonth);
}

HVCalendarView::~HVCalendarView() = default;

namespace {

// The accessible name of a day cell the shown month does not use.
QString noDayName() { return QCoreApplication::translate("Localizable", "No day"); }

// The C locale's names, which the user's locale gives when the C library has
// no locale of the user's language: the program's table translates them.
[[maybe_unused]] constexpr const char* kEnglishNames[] = {
    BRS_LOCALIZABLE("January"), BRS_LOCALIZABLE("February"), BRS_LOCALIZABLE("March"),
    BRS_LOCALIZABLE("April"),   BRS_LOCALIZABLE("May"),      BRS_LOCALIZABLE("June"),
    BRS_LOCALIZABLE("July"),    BRS_LOCALIZABLE("August"),   BRS_LOCALIZABLE("September"),
    BRS_LOCALIZABLE("October"), BRS_LOCALIZABLE("November"), BRS_LOCALIZABLE("December"),
    BRS_LOCALIZABLE("Sun"),     BRS_LOCALIZABLE("Mon"),      BRS_LOCALIZABLE("Tue"),
    BRS_LOCALIZABLE("Wed"),     BRS_LOCALIZABLE("Thu"),      BRS_LOCALIZABLE("Fri"),
    BRS_LOCALIZABLE("Sat")};

// A month's or week-day's name of the user's locale as it is shown.
QString shownName(const std::string& name) {
    return QCoreApplication::translate("Localizable", name.c_str());
}

}  // namespace

// Creates the 6×7 cells in layout rows 1 to 6, below the week-day header in row 0. They stay
// disabled and blank until a month is shown. Each cell's group id equals its index in
// buttonArray_, and the exclusive group keeps at most one day checked.
void HVCalendarView::buildDayGrid() {
    dayGroup_ = new QButtonGroup(this);
    dayGroup_->setExclusive(true);
    for (int i = 0; i < kWeeks * kDaysPerWeek; ++i) {
        auto* button = new QPushButton(ui_->buttons);
        button->setObjectName(QStringLiteral("dayButton%1").arg(i));
        button->setCheckable(true);
        button->setEnabled(false);
        button->setAccessibleName(noDayName());
        button->setFixedSize(30, 24);
        ui_->buttonsLayout->addWidget(button, 1 + i / kDaysPerWeek, i % kDaysPerWeek);
        dayGroup_->addButton(button, i);
        buttonArray_.append(button);
    }
    connect(dayGroup_, &QButtonGroup::buttonClicked, this, &HVCalendarView::selectionChanged);
}

void HVCalendarView::buildWeekDayHeader() {
    // A locale without exactly seven short names leaves the header untouched.
    if (localeDict_.shortWeekDayNames.size() != kDaysPerWeek) return;
    for (int column = 0; column < kDaysPerWeek; ++column) {
        // With weeks beginning on Monday the first column is day 1, else 0.
        int day = (column - weekDayAdjustment_) % kDaysPerWeek;
        // With adjustment -1, column 0 gives day 1 and column 6 gives 7 % 7 = 0, so Sunday ends
        // the week.
        QString name = shownName(localeDict_.shortWeekDayNames[day]);
        // A label already in row 0 is reused, so a second call for another locale relabels the
        // header instead of stacking new labels.
        auto* label =
            qobject_cast<QLabel*>(ui_->buttonsLayout->itemAtPosition(0, column)
                                      ? ui_->buttonsLayout->itemAtPosition(0, column)->widget()
                                      : nullptr);
        if (label == nullptr) {
            label = new QLabel(ui_->buttons);
            label->setObjectName(QStringLiteral("weekDay%1").arg(column));
            label->setAlignment(Qt::AlignCenter);
            ui_->buttonsLayout->addWidget(label, 0, column);
        }
        label->setText(name);
    }
}

// The three tables let each slot find a field's partners from sender() alone. The formatter also
// becomes the field's validator, and the stepper's range bounds what typed text can set.
void HVCalendarView::attachField(QLineEdit* field, HVStepper* stepper, HVNumberFormatter* formatter,
                                 int minimum, int maximum) {
    field->setValidator(formatter);
    stepper->setRange(minimum, maximum);
    stepperOf_.insert(field, stepper);
    fieldOf_.insert(stepper, field);
    formatterOf_.insert(field, formatter);
    connect(field, &QLineEdit::textEdited, this, &HVCalendarView::controlTextDidChange);
    connect(field, &QLineEdit::editingFinished, this, &HVCalendarView::checkTime);
}

// The month table and the week layout are built before the controller starts. use24hr is read only
// after restorePreferences and awakeFromNibFromAPI have run.
void HVCalendarView::awakeFromNib() {
    loadLocale();
    if (controller_ != nullptr) {
        controller_->restorePreferences();
        controller_->awakeFromNibFromAPI();
    }
    installTimeControls();
}

void HVCalendarView::loadLocale() {
    // Defaults given through setLocaleDefaults take precedence over the user's. months_ maps each
    // raw month name to 1–12. French and German set the adjustment that starts the week on Monday.
    localeDict_ = pendingLocale_ ? *pendingLocale_ : userLocaleDefaults();
    months_.clear();
    for (size_t i = 0; i < localeDict_.monthNames.size(); ++i) {
        months_.insert(QString::fromStdString(localeDict_.monthNames[i]), static_cast<int>(i) + 1);
    }
    weekDayAdjustment_ =
        (localeDict_.languageName == "French" || localeDict_.languageName == "German") ? -1 : 0;
    buildWeekDayHeader();
}

void HVCalendarView::installTimeControls() {
    // addWidget reparents, so the chosen variant moves into timeView and the other is parked in
    // timeHoldersLayout. Calling this again after use24hr changes swaps them.
    twentyFourHour_ = use24hr();
    QWidget* chosen = twentyFourHour_ ? ui_->view24HR : ui_->view12HR;
    QWidget* other = twentyFourHour_ ? ui_->view12HR : ui_->view24HR;
    if (chosen->parentWidget() != ui_->timeView) ui_->timeViewLayout->addWidget(chosen);
    if (other->parentWidget() == ui_->timeView) ui_->timeHoldersLayout->addWidget(other);
    chosen->show();
}

void HVCalendarView::setupForCurrentDate(const QDate& date, int selectDay) {
    // The locale is loaded on demand, so this also works before awakeFromNib.
    if (months_.isEmpty()) loadLocale();
    const int first = findWeekDayOfFirstOfMonth(date.month(), date.year(), weekDayAdjustment_);
    const int last = lastDayOfMonth(date.month(), date.year());
    // A day the month does not have selects its last day, so a day is
    // always selected and getCurrentDay never reads a cleared button.
    const int selected = std::clamp(selectDay, 1, last);
    // Every cell is cleared first, so no day of the previously shown month remains. Days 1 to last
    // then fill consecutive cells, starting at the index of the 1st.
    for (QPushButton* button : buttonArray_) {
        button->setEnabled(false);
        button->setFlat(true);
        button->setText(QString());
        button->setAccessibleName(noDayName());
    }
    for (int day = 1; day <= last; ++day) {
        QPushButton* button = buttonArray_[first + day - 1];
        button->setText(QString::asprintf("%d", day));
        button->setAccessibleName(button->text());
        button->setEnabled(true);
        button->setFlat(false);
        if (day == selected) {
            // Set directly because setChecked does not emit buttonClicked, so selectionChanged is
            // not called here.
            previousSelection_ = button;
            dayGroup_->button(dayGroup_->id(button))->setChecked(true);
        }
    }
    // Four digits with leading zeros; getCurrentYearWithoutCentury drops the first two.
    ui_->year->setText(QString::asprintf("%04d", date.year()));
    ui_->month->setText(shownName(localeDict_.monthNames.at(date.month() - 1)));
    resetTime();
}

void HVCalendarView::resetTime() {
    const QTime now = clock_().time();
    const int hour = now.hour();
    const int minute = now.minute();
    if (twentyFourHour_) {
        ui_->HourField24HR->setText(QString::number(hour));
        ui_->HourIncrementer24HR->setValue(hour);
    } else {
        // In 12-hour mode, hour 0 shows as 12 AM, 12 as 12 PM and 15 as 3 PM. The steppers are set
        // with setValue, which emits nothing, so stepperChanged does not rewrite the fields.
        const bool pm = hour >= 12;
        const int shown = hour % 12 == 0 ? 12 : hour % 12;
        (pm ? ui_->pmRadio12HR : ui_->amRadio12HR)->setChecked(true);
        ui_->HourField12HR->setText(QString::number(shown));
        ui_->HourIncrementer12HR->setValue(shown);
    }
    // minuteField and stepperOf_ pick the minute pair of whichever variant twentyFourHour_ chose.
    minuteField()->setText(QString::asprintf("%02d", minute));
    stepperOf_.value(minuteField())->setValue(minute);
}

void HVCalendarView::nextMonth() { stepMonth(1); }
void HVCalendarView::prevMonth() { stepMonth(-1); }

// Wraps the year at either end and keeps the selected day when the new month has it. From the
// 31st, moving to a 30-day month selects the 30th. With no day selected, getCurrentDay gives 0,
// which setupForCurrentDate clamps to 1.
void HVCalendarView::stepMonth(int delta) {
    int month = getCurrentMonth() + delta;
    int year = getCurrentYear();
    if (month > 12) {
        month = 1;
        ++year;
    } else if (month < 1) {
        month = 12;
        --year;
    }
    const int day = std::min(getCurrentDay(), lastDayOfMonth(month, year));
    setupForCurrentDate(QDate(year, month, 1), day);
}

void HVCalendarView::selectionChanged(QAbstractButton* button) {
    // A button that is not a QPushButton leaves null here, and getCurrentDay then reads 0.
    previousSelection_ = qobject_cast<QPushButton*>(button);
}

void HVCalendarView::Incremented12HR() { stepperChanged(qobject_cast<HVStepper*>(sender())); }
void HVCalendarView::Incremented24HR() { stepperChanged(qobject_cast<HVStepper*>(sender())); }

// Writes the stepper's value into its field in that field's format, for example 5 as "05" in a
// minute field. It then selects the text so typing replaces it. A stepper with no attached field
// is ignored.
void HVCalendarView::stepperChanged(HVStepper* stepper) {
    QLineEdit* field = fieldOf_.value(stepper);
    if (field == nullptr) return;
    field->setText(formatterOf_.value(field)->stringForObjectValue(stepper->value()));
    field->selectAll();
}

void HVCalendarView::controlTextDidChange() {
    auto* field = qobject_cast<QLineEdit*>(sender());
    // Typed text moves the stepper so the next step starts from it. setValue clamps the value to
    // the stepper's range.
    if (HVStepper* stepper = stepperOf_.value(field)) stepper->setValue(intOf(field));
}

void HVCalendarView::checkTime() {
    auto* field = qobject_cast<QLineEdit*>(sender());
    // Runs on editingFinished and acts only on an emptied field. The 24-hour hour becomes 0, every
    // other field becomes 1, and the stepper follows.
    if (field == nullptr || !field->text().isEmpty()) return;
    field->setText(field == ui_->HourField24HR ? QStringLiteral("0") : QStringLiteral("1"));
    if (HVStepper* stepper = stepperOf_.value(field)) stepper->setValue(intOf(field));
}

QLineEdit* HVCalendarView::hourField() const {
    return twentyFourHour_ ? ui_->HourField24HR : ui_->HourField12HR;
}

QLineEdit* HVCalendarView::minuteField() const {
    return twentyFourHour_ ? ui_->MinuteField24HR : ui_->MinuteField12HR;
}

// The day is read back from the selected button's label.
int HVCalendarView::getCurrentDay() const {
    return previousSelection_ != nullptr ? previousSelection_->text().toInt() : 0;
}

// 0 when the label's text is not a key of months_.
int HVCalendarView::getCurrentMonth() const { return months_.value(ui_->month->text(), 0); }
int HVCalendarView::getCurrentYear() const { return ui_->year->text().toInt(); }
int HVCalendarView::getCurrentYearWithoutCentury() const {
    // The text past its first two characters, so a four-digit year loses its century.
    return ui_->year->text().mid(2).toInt();
}

int HVCalendarView::getCurrentHour() const {
    int hour = intOf(hourField());
    if (twentyFourHour_) return hour;
    // Converts a 12-hour reading: 12 PM stays 12, 1–11 PM add 12, and 12 AM becomes 0.
    if (ui_->pmRadio12HR->isChecked() && hour <= 11) hour += 12;
    if (ui_->amRadio12HR->isChecked() && hour == 12) hour = 0;
    if (hour == 24) hour = 0;
    return hour;
}

int HVCalendarView::getCurrentMinute() const { return intOf(minuteField()); }

long HVCalendarView::getTimeoutValue() const {
    std::tm moment{};
    moment.tm_year = getCurrentYear() - 1900;
    moment.tm_mon = getCurrentMonth() - 1;
    moment.tm_mday = getCurrentDay();
    moment.tm_hour = getCurrentHour();
    moment.tm_min = getCurrentMinute();
    moment.tm_sec = 0;
    // -1 lets mktime decide daylight saving time. mktime returns -1 for a time it cannot
    // represent.
    moment.tm_isdst = -1;
    return static_cast<long>(std::mktime(&moment));
}

}  // namespace brs
