// The calendar options' rules: the last month of a run of photos, computed
// signed across years, and the month labels in English and Japanese.
#include "shell/CalendarOptions.h"

#include <gtest/gtest.h>

using namespace tw;

TEST(CalendarOptions, TheLastMonthOfARunOfPhotos)
{
    const struct {
        int year, month;
        unsigned since, photos;
        CalendarMonth last;
    } cases[] = {
        {2012, 1, 0, 1, {2012, 1}},    {2012, 1, 0, 12, {2012, 12}}, {2012, 1, 0, 13, {2013, 1}},
        {2011, 11, 0, 4, {2012, 2}},   {2011, 12, 0, 1, {2011, 12}}, {2011, 12, 0, 2, {2012, 1}},
        {2100, 12, 0, 25, {2102, 12}}, {2011, 11, 1, 4, {2011, 11}}, // that month only
        {2011, 1, 0, 0, {2011, 1}}, // no photo counts as one, never the month before
    };
    for (const auto &c : cases)
        EXPECT_EQ(calendarLastMonth(c.year, c.month, c.since, c.photos), c.last)
            << c.year << "-" << c.month << " since " << c.since << ", " << c.photos << " photos";
}

TEST(CalendarOptions, LabelsInEnglishAndJapanese)
{
    const QLocale before;
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    EXPECT_FALSE(isJapaneseCalendarLocale(QLocale()));
    EXPECT_EQ(calendarMonthLabel(2012, 2, false), QStringLiteral("February 2012"));
    QLocale::setDefault(QLocale(QStringLiteral("ja_JP")));
    EXPECT_TRUE(isJapaneseCalendarLocale(QLocale()));
    EXPECT_EQ(calendarMonthLabel(2012, 2, true), QStringLiteral("2012 年  2月"));
    QLocale::setDefault(before);
}
