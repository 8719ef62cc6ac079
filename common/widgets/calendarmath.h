// Calendar arithmetic for the month grid.
#pragma once

namespace brs {

// The week day (0 Sunday to 6 Saturday) of day 1 + adjustment of the month
// (1 to 12). With adjustment -1 that is the previous month's last day, which
// moves every day one column left: weeks then begin on Monday.
int findWeekDayOfFirstOfMonth(int month, int year, int adjustment);

// The number of the month's last day (28 to 31).
int lastDayOfMonth(int month, int year);

}  // namespace brs
