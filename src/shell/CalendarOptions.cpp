/*
 * Does calendar arithmetic on a single running count of months, so that a year's end needs no
 * special case.
 */
#include "shell/CalendarOptions.h"

#include "platform/core/LocalizedStrings.h"

#include <algorithm>

namespace tw {

CalendarMonth calendarLastMonth(int year, int month, unsigned since, unsigned imageCount)
{
    const int after = since == 0 ? int(std::max(imageCount, 1u)) - 1 : 0;
    // Months are counted from zero here: November 2026 with three photos gives 24312 + 10 + 2 =
    // 24324, which divides back into January 2027.
    const int months = year * 12 + (month - 1) + after;
    return {months / 12, months % 12 + 1};
}

bool isJapaneseCalendarLocale(const QLocale &locale) { return locale.name() == QLatin1String("ja_JP"); }

QString calendarMonthLabel(int year, int month, bool japanese)
{
    if (japanese)
        return QStringLiteral("%1 %2  %3").arg(year).arg(localizedString(QStringLiteral("NEN")), MonthLangage(month));
    return QStringLiteral("%1 %2").arg(MonthLangage(month)).arg(year);
}

} // namespace tw
