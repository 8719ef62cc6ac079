#include "calendarmath.h"

#include <chrono>

namespace brs {

// Both are pure calendar arithmetic: a day's week day and a month's length
// do not depend on the time zone, so no local-time conversion (and no
// daylight-saving gap at midnight) can shift them.

int findWeekDayOfFirstOfMonth(int month, int year, int adjustment) {
    using namespace std::chrono;
    sys_days first = year_month_day{std::chrono::year{year},
                                    std::chrono::month{static_cast<unsigned>(month)}, day{1}};
    return static_cast<int>(weekday{first + days{adjustment}}.c_encoding());
}

int lastDayOfMonth(int month, int year) {
    using namespace std::chrono;
    year_month_day_last last{std::chrono::year{year},
                             month_day_last{std::chrono::month{static_cast<unsigned>(month)}}};
    return static_cast<int>(static_cast<unsigned>(last.day()));
}

}  // namespace brs
