#pragma once
// printjob's text contents: contacts from a vCard file (held in memory,
// never stored), a memo from a text file (saved into a memo store and read
// back, as the memo screens hand it over), and the month of a calendar. They
// run in a private application home (see PrintJob.cpp), so nothing they
// save stays behind.
#include "render/DrawContents.h"

#include <QString>
#include <QTextStream>

namespace tw {

// Reads every card of the file into a book the renderer finds its contacts
// in (AddressBook::readFile); cancel (AddressBook::stopImports) stops it at
// the next card. A file without a card, or for labels without a postal
// address, has nothing to print: false with a message.
bool loadContacts(DrawContents &renderer, const QString &vcf, int addressFormat, bool labels, QTextStream &err);
bool loadMemo(DrawContents &renderer, const QString &file, const QString &title, QTextStream &err);
// "YYYY-MM" with a month of 1 to 12.
bool parseCalendarMonth(const QString &text, unsigned &year, unsigned &month);

} // namespace tw
