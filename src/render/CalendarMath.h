#pragma once
// Calendar arithmetic of the month pages (no system calendar): weekdays,
// month lengths, leap years, the month of each page and the cells of a
// month grid; and the locale's month and weekday names.
#include <QString>

#include <vector>

namespace tw {

// Weekday column 0 to 6: Sunday first, or Monday first (Sunday 6). A month
// of 13 or 14 is January or February of the next year.
int WeekOfDay(int year, int month, int day, bool fromMonday);
// 0 for a month outside 1 to 12.
int MonthLastDay(int year, int month);
int IsLeapYear(int year);

struct CalendarMonth {
    int year = 0;
    int month = 0;
    friend bool operator==(const CalendarMonth &, const CalendarMonth &) = default;
};
// The month printed on a page: consecutive months from (year, month) when
// since is 0, else that month on every page.
CalendarMonth calendarMonthForPage(unsigned year, unsigned month, unsigned since, unsigned page);

// One cell of a month grid. Leading days carry the previous month (December
// of the year before January); trailing days the month + 1 (13 after
// December, read as January by WeekOfDay); blank
// cells have day 0, or in the tinted variant 100 and more (their weekday is
// that of the day modulo 100).
struct CalendarCell {
    int row = 0, column = 0;
    int year = 0, month = 0, day = 0;
    bool neighbour = false;
};
std::vector<CalendarCell> calendarCells(int year, int month, bool fromMonday, bool tinted);

// The current locale's long month name (format context) for 1 to 12, and
// short weekday name for 0 (Sunday) to 6; a blank for any other number.
QString MonthLangage(int month);
QString WeekLangage(int week);

} // namespace tw
