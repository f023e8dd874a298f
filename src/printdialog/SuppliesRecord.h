#pragma once
// Supplies readings kept with the saved printer: the levels and the time
// they were read go into the printer's record, found by its "Host Name", in
// its place in "Printers".
#include "platform/core/UserDefaults.h"

#include <QDateTime>
#include <QString>
#include <QVariantList>

namespace tw {

// "Printers" with the levels stored in the record named hostName; the list
// unchanged when no record has that name.
QVariantList printersWithSupplies(const QVariantList &printers, const QString &hostName, const QVariantList &supplies,
                                  const QString &date);

// The reading's date as the dialog shows it: medium date and time, local.
QString suppliesDate(const QDateTime &when);

// Stores a non-empty reading in the settings and writes them at once;
// answers the date stored, or a null string when nothing was stored.
QString storeSupplies(UserDefaults &defaults, const QString &hostName, const QVariantList &supplies,
                      const QDateTime &when = QDateTime::currentDateTime());

} // namespace tw
