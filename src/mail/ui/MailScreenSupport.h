#pragma once
// What the header list and the reader share: the date text of a header,
// and the home menu's print interface found at element 0 of a navigation stack.
#include <QDateTime>
#include <QString>

namespace tw {

class MailPrintHost;
class ViewController;

// "yy/MM/dd HH:mm" in the local time zone; "" for no date.
QString mailDateText(const QDateTime &date);

// The home menu at element 0 of the first navigation stack around screen, or null.
MailPrintHost *mailPrintHost(ViewController *screen);

} // namespace tw
