// Calendar arithmetic against QDate, the month of each page, the cells of a
// month grid, and month and weekday names against python3-babel's CLDR data.
#include "render/CalendarMath.h"
#include "render/DrawContents.h"
#include "support/TestSupport.h"

#include <QDate>
#include <QLocale>
#include <gtest/gtest.h>

using namespace tw;

TEST(CalendarMath, WeekdaysOfEveryMonthAgreeWithQDate)
{
    int mismatches = 0;
    for (int year = 1900; year <= 2200; ++year)
        for (int month = 1; month <= 12; ++month) {
            const int last = MonthLastDay(year, month);
            if (last != QDate(year, month, 1).daysInMonth())
                ++mismatches;
            for (int day = 1; day <= last; ++day) {
                const int qt = QDate(year, month, day).dayOfWeek(); // 1 Monday .. 7 Sunday
                mismatches += WeekOfDay(year, month, day, false) != qt % 7;
                mismatches += WeekOfDay(year, month, day, true) != qt - 1;
            }
        }
    EXPECT_EQ(mismatches, 0);
}

TEST(CalendarMath, EdgeCases)
{
    EXPECT_EQ(WeekOfDay(2023, 1, 1, false), 0);
    EXPECT_EQ(WeekOfDay(2023, 1, 1, true), 6);
    EXPECT_EQ(MonthLastDay(2024, 2), 29);
    EXPECT_EQ(MonthLastDay(2100, 2), 28);
    EXPECT_EQ(MonthLastDay(2000, 2), 29);
    EXPECT_EQ(MonthLastDay(2023, 13), 0);
    EXPECT_EQ(MonthLastDay(2023, 0), 0);
    EXPECT_EQ(IsLeapYear(2000) + IsLeapYear(2024) + IsLeapYear(2100) + IsLeapYear(2023), 2);
    // A month of 13 is January of the next year.
    EXPECT_EQ(WeekOfDay(2023, 13, 1, false), WeekOfDay(2024, 1, 1, false));

    struct Case {
        unsigned year, month, since, page;
        CalendarMonth expected;
    };
    const Case cases[] = {
        {2023, 11, 0, 0, {2023, 11}}, {2023, 11, 0, 1, {2023, 12}}, {2023, 11, 0, 2, {2024, 1}}, {2023, 12, 0, 12, {2024, 12}},
        {2023, 1, 0, 23, {2024, 12}}, {2023, 1, 0, 24, {2025, 1}},  {2023, 5, 1, 7, {2023, 5}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(calendarMonthForPage(c.year, c.month, c.since, c.page), c.expected) << c.month << "+" << c.page;
}

TEST(CalendarMath, GridCells)
{
    // February 2015 starts on a Sunday and fills four rows: one blank row follows.
    std::vector<CalendarCell> cells = calendarCells(2015, 2, false, false);
    ASSERT_EQ(cells.size(), 35u);
    EXPECT_EQ(cells.front().day, 1);
    EXPECT_EQ(cells[27].day, 28);
    for (int k = 28; k < 35; ++k) {
        EXPECT_EQ(cells[size_t(k)].day, 0);
        EXPECT_EQ(cells[size_t(k)].row, 4);
    }
    // In the tinted variant the blank row carries day numbers of 100 and more, in their columns' weekdays.
    cells = calendarCells(2015, 2, false, true);
    for (int k = 28; k < 35; ++k) {
        const CalendarCell &c = cells[size_t(k)];
        EXPECT_GE(c.day, 100);
        EXPECT_EQ(WeekOfDay(c.year, c.month, c.day % 100, false), c.column);
    }
    // Monday first: the 1st stands in column 6 after six days of January.
    cells = calendarCells(2015, 2, true, false);
    EXPECT_EQ(cells[0].day, 26);
    EXPECT_EQ(cells[0].month, 1);
    EXPECT_TRUE(cells[0].neighbour);
    EXPECT_EQ(cells[6].day, 1);
    EXPECT_EQ(cells.size(), 42u); // five rows and one blank row

    // January's leading days come from December of the year before; December's
    // trailing days are January's, coloured by January's weekdays.
    cells = calendarCells(2023, 1, true, false);
    EXPECT_EQ(cells[0].year, 2022);
    EXPECT_EQ(cells[0].month, 12);
    EXPECT_EQ(cells[0].day, 26);
    cells = calendarCells(2023, 12, false, false);
    for (const CalendarCell &c : cells) {
        if (c.neighbour && c.row > 0) {
            EXPECT_EQ(c.month, 13);
            EXPECT_EQ(WeekOfDay(c.year, c.month, c.day, false), QDate(2024, 1, c.day).dayOfWeek() % 7);
            EXPECT_EQ(WeekOfDay(c.year, c.month, c.day, false), c.column);
        }
    }
    // Every cell's column is its day's weekday.
    for (int month = 1; month <= 12; ++month)
        for (bool monday : {false, true})
            for (const CalendarCell &c : calendarCells(2024, month, monday, false)) {
                if (c.day > 0) {
                    EXPECT_EQ(WeekOfDay(c.year, c.month, c.day, monday), c.column);
                }
            }
}

TEST(CalendarNames, AgreeWithBabel)
{
    const QString script = "import sys\n"
                           "from babel.dates import get_month_names, get_day_names\n"
                           "loc = sys.argv[1]\n"
                           "m = get_month_names('wide', 'format', locale=loc)\n"
                           "d = get_day_names('abbreviated', 'format', locale=loc)\n"
                           "print('|'.join(m[i] for i in range(1, 13)))\n"
                           "print('|'.join(d[(i + 6) % 7] for i in range(7)))\n"; // Sunday first
    const QLocale saved;
    for (const char *name : {"en_US", "de_DE", "fr_FR", "ja_JP"}) {
        SCOPED_TRACE(name);
        QByteArray out;
        ASSERT_EQ(test::run("/usr/bin/python3", {"-c", script, QString::fromLatin1(name)}, &out), 0)
            << "python3-babel is needed: " << out.constData();
        const QStringList lines = QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 2);
        QLocale::setDefault(QLocale(QString::fromLatin1(name)));
        QStringList months, days;
        for (int m = 1; m <= 12; ++m)
            months << MonthLangage(m);
        for (int d = 0; d < 7; ++d)
            days << WeekLangage(d);
        EXPECT_EQ(months.join(u'|'), lines[0]);
        EXPECT_EQ(days.join(u'|'), lines[1]);
        EXPECT_EQ(MonthLangage(0), u" ");
        EXPECT_EQ(MonthLangage(13), u" ");
        EXPECT_EQ(WeekLangage(7), u" ");
    }
    QLocale::setDefault(saved);
}

TEST(CalendarPages, MonthOutsideTheYearIsRefused)
{
    DrawContents dc;
    dc.setMonth(5);
    dc.setMonth(13);
    EXPECT_EQ(dc.month(), 5u);
    dc.setMonth(0);
    EXPECT_EQ(dc.month(), 5u);
}
