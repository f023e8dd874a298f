/*
 * Saves a supplies reading in the matching printer's record and formats its time. storeSupplies
 * checks the reading and the host name first, then has printersWithSupplies build the changed list
 * and writes the whole list back.
 */
#include "printdialog/SuppliesRecord.h"

#include "platform/core/Values.h"

#include <QLocale>

#include <algorithm>

namespace tw {

QVariantList printersWithSupplies(const QVariantList &printers, const QString &hostName, const QVariantList &supplies,
                                  const QString &date)
{
    QVariantList out = printers;
    for (QVariant &v : out) {
        QVariantMap record = v.toMap();
        if (stringForKey(record, QStringLiteral("Host Name")) != hostName)
            continue;
        record[QStringLiteral("Supplies Level")] = supplies;
        record[QStringLiteral("Supplies Level Date")] = date;
        // toMap() gave a copy, so the changed record has to be put back into the list. The search
        // then ends: of two records with the same host name, the first gets the reading.
        v = record;
        break;
    }
    return out;
}

QString suppliesDate(const QDateTime &when)
{
    const QLocale locale;
    return locale.toString(when.date(), QLocale::ShortFormat) + u' ' + locale.toString(when.time(), QLocale::ShortFormat);
}

QString storeSupplies(UserDefaults &defaults, const QString &hostName, const QVariantList &supplies, const QDateTime &when)
{
    if (supplies.isEmpty())
        return {};
    const QString date = suppliesDate(when);
    const QVariantList printers = defaults.arrayForKey(QStringLiteral("Printers"));
    const bool known = std::any_of(printers.begin(), printers.end(), [&](const QVariant &v) {
        return stringForKey(v.toMap(), QStringLiteral("Host Name")) == hostName;
    });
    // An unknown printer leaves the settings untouched, without a needless write.
    if (!known)
        return {};
    defaults.setObject(printersWithSupplies(printers, hostName, supplies, date), QStringLiteral("Printers"));
    defaults.synchronize();
    return date;
}

} // namespace tw
