#pragma once
// The rules of the calendar options screen without widgets: the years it
// offers, the last month a run of photos reaches, the wheel order and the
// month labels of the locale.
#include "render/CalendarMath.h"

#include <QLocale>
#include <QString>

namespace tw {

constexpr int kCalendarFirstYear = 2009;
constexpr int kCalendarLastYear = 2100;

// The month the last photo's page shows: as many months after (year, month)
// as there are photos after the first, or that month itself when since is
// not 0. Computed signed; no photo counts as one.
CalendarMonth calendarLastMonth(int year, int month, unsigned since, unsigned imageCount);

// Exactly the locale "ja_JP": the year wheel comes first and labels read year, "NEN" text, month.
bool isJapaneseCalendarLocale(const QLocale &locale);

// A month label: "%d %@  %@" (year, the "NEN" text, month name) in Japanese,
// else the month name and the year ("December 2026"); month names of the
// current locale.
QString calendarMonthLabel(int year, int month, bool japanese);

} // namespace tw
