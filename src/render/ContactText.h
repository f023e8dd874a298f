#pragma once
// The texts of the contact pages: names in the composite name order,
// address texts by the address format, entry captions and the birthday.
#include "platform/contacts/ABPerson.h"
#include "render/PersonStatus.h"

#include <QString>

namespace tw {

// Prefix, the names (first, middle, last; or last, middle, first when
// nameFormat is not 0) and suffix, the non-empty ones joined by blanks.
QString nameLine(const QString &prefix, const QString &first, const QString &middle, const QString &last, const QString &suffix,
                 int nameFormat);
// A person's: its full name as written where it has neither first nor last name.
QString nameLine(const ABPerson &p, int nameFormat);
QString phoneticLine(const ABPerson &p, int nameFormat);

// Address format 0: street, city, state, ZIP; 1: ZIP, state, city, street
// (on the list page the ZIP on a line of its own); 2: street, ZIP, city,
// state; each non-empty field followed by a blank. Other formats: empty.
QString addressText(const ABAddress &a, int addressFormat, bool listPage);

// The localized caption printed before a labelled entry (" Other : " for a
// custom label or none).
QString AddressLabelString(const QString &label);

// The birthday as yyyy-MM-dd; empty when absent.
QString birthdayText(const QDate &date);

// The label for one postal address of a person (the ZIP marked for
// Japanese addresses with address format 1), the name in its own order.
PersonStatus labelFor(const ABPerson &p, const ABAddress &a, int addressFormat);
// A label's name line (with the honorific for address format 1), or the
// organization when the person has neither first nor last name.
QString labelName(const PersonStatus &s, int addressFormat, int nameFormat);
// A label's address, the ZIP left out for address format 1.
QString labelAddress(const PersonStatus &s, int addressFormat);

} // namespace tw
