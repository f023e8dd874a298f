#pragma once
// What several mail screens share: the date text of a header, the busy
// overlay that blocks a second network step, the failure alert, and the
// home menu's print interface found at element 0 of a navigation stack.
#include <QDateTime>
#include <QString>

namespace tw {

class MailPrintHost;
class View;
class ViewController;

// "yy/MM/dd HH:mm" in the local time zone; "" for no date.
QString mailDateText(const QDateTime &date);

// A view over host that takes every touch, with a spinner and "Loading...";
// the caller removes it with removeMailBusyOverlay when the step ends.
View *showMailBusyOverlay(View *host);

// Takes the overlay away at once (it goes with the next turn of the event loop).
void removeMailBusyOverlay(View *&overlay);

// An alert titled with the localized key, the reason as message, one "OK".
void showMailFailure(const QString &titleKey, const QString &reason);

// The home menu at element 0 of the first navigation stack around screen, or null.
MailPrintHost *mailPrintHost(ViewController *screen);

} // namespace tw
