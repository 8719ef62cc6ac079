// Renders the date and time picker offscreen in its 12- and 24-hour
// variants and saves them as picker-12h.png and picker-24h.png in the
// folder given, for the documentation.
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <cstdio>

#include "hvcalendarview.h"

namespace {

// A minimal controller for the view: restorePreferences sets the process-wide 24-hour choice
// through brs::setUse24hr from the flag given at construction, and awakeFromNibFromAPI does
// nothing.
class ClockController : public brs::CalendarControllerProtocol {
public:
    explicit ClockController(bool twentyFourHour) : twentyFourHour_(twentyFourHour) {}
    void restorePreferences() override { brs::setUse24hr(twentyFourHour_); }
    void awakeFromNibFromAPI() override {}

private:
    bool twentyFourHour_;
};

bool render(bool twentyFourHour, const QString& path) {
    // Declared before the view, so it is destroyed after it, and the pointer passed to
    // setController stays valid for the view's whole life.
    ClockController controller(twentyFourHour);
    brs::HVCalendarView view;
    view.setController(&controller);
    view.setLocaleDefaults({twentyFourHour ? "%H:%M:%S" : "%I:%M:%S %p",
                            "%m/%d/%y",
                            {"January", "February", "March", "April", "May", "June", "July",
                             "August", "September", "October", "November", "December"},
                            {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"},
                            "English"});
    // A fixed clock and a fixed date keep both images the same from run to run.
    view.setClock([] { return QDateTime(QDate(2004, 4, 15), QTime(14, 30)); });
    view.awakeFromNib();
    view.setupForCurrentDate(QDate(2004, 4, 15), 15);
    view.adjustSize();
    return view.grab().save(path);
}

}  // namespace

int main(int argc, char** argv) {
    // Must be set before QApplication is constructed, because that is when Qt picks its platform.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    // && stops after a failed 12-hour render, so in that case the 24-hour image is not written.
    bool ok = render(false, out.filePath("picker-12h.png")) &&
              render(true, out.filePath("picker-24h.png"));
    if (!ok) std::fprintf(stderr, "picker_screenshot: could not save the images\n");
    return ok ? 0 : 1;
}
