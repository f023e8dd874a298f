/*
 * Works out weekdays, month lengths and page months by integer arithmetic, and builds the month
 * grid from them. calendarCells asks WeekOfDay for the column of the 1st and MonthLastDay for both
 * month lengths, then fills cells row by row. Only the month and weekday names come from the
 * default QLocale. The functions keep no state.
 */
#include "render/CalendarMath.h"

#include <QLocale>

namespace tw {

int WeekOfDay(int year, int month, int day, bool fromMonday)
{
    if (month == 1 || month == 2) {
        --year;
        month += 12;
    }
    // January and February count as months 13 and 14 of the year before, which puts the leap day
    // last. 1 January 2024 gives (1 + 35 + 2528 - 20 + 5) % 7 = 1, a Monday.
    const int w = (day + (26 * month + 16) / 10 + 5 * year / 4 - year / 100 + year / 400) % 7;
    if (!fromMonday)
        return w;
    return w == 0 ? 6 : w - 1;
}

int IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0) ? 1 : 0; }

int MonthLastDay(int year, int month)
{
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    return kDays[month - 1] + (month == 2 ? IsLeapYear(year) : 0);
}

CalendarMonth calendarMonthForPage(unsigned year, unsigned month, unsigned since, unsigned page)
{
    int y = int(year), m = int(month);
    if (since == 0)
        m += int(page);
    if (m > 12) {
        // Exact multiples of 12 stay December: 24 adds one year, 25 adds two and gives January.
        y += m / 12 - (m % 12 == 0 ? 1 : 0);
        m = m % 12 == 0 ? 12 : m % 12;
    }
    return {y, m};
}

std::vector<CalendarCell> calendarCells(int year, int month, bool fromMonday, bool tinted)
{
    std::vector<CalendarCell> cells;
    const int first = WeekOfDay(year, month, 1, fromMonday);
    const int prevYear = month == 1 ? year - 1 : year, prevMonth = month == 1 ? 12 : month - 1;
    const int prevLast = MonthLastDay(prevYear, prevMonth);
    int row = 0, column = 0;
    auto put = [&](int y, int m, int d, bool neighbour) {
        cells.push_back({row, column, y, m, d, neighbour});
        if (++column == 7) {
            column = 0;
            ++row;
        }
    };
    for (int k = 0; k < first; ++k)
        put(prevYear, prevMonth, prevLast - first + 1 + k, true);
    const int last = MonthLastDay(year, month);
    for (int d = 1; d <= last; ++d)
        put(year, month, d, false);
    int next = 1;
    while (column != 0)
        put(year, month + 1, next++, true);
    // Numbering goes on from the trailing days, so a tinted blank such as 104 still has the 4th's
    // weekday.
    if (row < 6)
        for (int k = 0; k < 7; ++k)
            put(year, month + 1, tinted ? 100 + next++ : 0, false);
    return cells;
}

QString MonthLangage(int month)
{
    if (month < 1 || month > 12)
        return QStringLiteral(" ");
    return QLocale().monthName(month, QLocale::LongFormat);
}

QString WeekLangage(int week)
{
    if (week < 0 || week > 6)
        return QStringLiteral(" ");
    return QLocale().dayName(week == 0 ? 7 : week, QLocale::ShortFormat);
}

} // namespace tw
