// The splash's exit by the day of the month.
#include "shell/SplashRule.h"

#include <gtest/gtest.h>

using namespace tw;

// Checks splashExitFor() against a table of dates, including two odd days in a row at the turn of
// the year (31 December and 1 January both give Doors) and the leap day, 29 February 2028.
TEST(SplashRule, OddDaysOpenTheDoorsEvenDaysFade)
{
    const struct {
        QDate day;
        SplashExit exit;
    } days[] = {
        {QDate(2026, 12, 1), SplashExit::Doors},  {QDate(2026, 12, 2), SplashExit::Fade},
        {QDate(2026, 12, 3), SplashExit::Doors},  {QDate(2026, 12, 30), SplashExit::Fade},
        {QDate(2026, 12, 31), SplashExit::Doors}, {QDate(2027, 1, 1), SplashExit::Doors},
        {QDate(2028, 2, 28), SplashExit::Fade},   {QDate(2028, 2, 29), SplashExit::Doors},
    };
    for (const auto &d : days)
        EXPECT_EQ(splashExitFor(d.day), d.exit) << d.day.toString(Qt::ISODate).toStdString();
}
