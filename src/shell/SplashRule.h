#pragma once
// How the start-up splash leaves: by the day of the month.
#include <QDate>

namespace tw {

enum class SplashExit { Fade = 0, Doors = 1 };

// Odd days open the doors, even days fade: the 31st and the following 1st both open the doors.
inline SplashExit splashExitFor(const QDate &day) { return day.day() % 2 ? SplashExit::Doors : SplashExit::Fade; }

// From the end of the exit to the owner's release, in seconds.
constexpr double kSplashReleaseDelay = 1.0;

} // namespace tw
