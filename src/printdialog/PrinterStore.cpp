/*
 * Keeps the saved printers as one array in the settings. Each change reads the array, alters a
 * copy and writes the whole array back; nothing is cached, so several stores on the same settings
 * see the same records. Callers count dictionary entries only, while the array may hold others,
 * and storedPosition translates between the two. The default printer is a name under a separate
 * key, and methods that change it along with the array set it before write, whose synchronize
 * covers both.
 */
#include "printdialog/PrinterStore.h"

#include "platform/core/Values.h"
#include "printdialog/PrinterRecord.h"

namespace tw {

// Keeps a reference, so the settings object must outlive the store.
PrinterStore::PrinterStore(UserDefaults &defaults) : m_defaults(defaults) {}

QVariantList PrinterStore::stored() const { return m_defaults.arrayForKey(kPrintersKey); }

QVariantList PrinterStore::printers() const
{
    QVariantList records;
    for (const QVariant &entry : stored()) {
        if (isDictionary(entry))
            records << entry;
    }
    return records;
}

int PrinterStore::count() const { return int(printers().size()); }

QVariantMap PrinterStore::printerAt(int index) const
{
    const int position = storedPosition(index);
    return position < 0 ? QVariantMap() : stored().at(position).toMap();
}

// The first match wins; a later record with the same name cannot be reached by name.
int PrinterStore::indexOfHostName(const QString &hostName) const
{
    const QVariantList records = printers();
    for (int i = 0; i < records.size(); ++i) {
        if (stringForKey(records[i].toMap(), PrinterKey::HostName) == hostName)
            return i;
    }
    return -1;
}

QString PrinterStore::defaultPrinter() const { return m_defaults.stringForKey(kDefaultPrinterKey); }

void PrinterStore::setDefaultPrinter(const QString &hostName)
{
    m_defaults.setObject(hostName, kDefaultPrinterKey);
    m_defaults.synchronize();
}

QString PrinterStore::changeDisplayName(const QString &wanted) const
{
    QString candidate = wanted;
    // The number is added to the wanted name, not to the last candidate. With "Laser" and
    // "Laser-1" taken, it tries both and returns "Laser-2".
    for (int counter = 1; indexOfHostName(candidate) >= 0; ++counter)
        candidate = QStringLiteral("%1-%2").arg(wanted).arg(counter);
    return candidate;
}

QVariantMap PrinterStore::addPrinter(QVariantMap record, const QString &wantedName)
{
    const QString hostName = changeDisplayName(wantedName);
    record[PrinterKey::HostName] = hostName;
    QVariantList entries = stored();
    entries << record;
    m_defaults.setObject(hostName, kDefaultPrinterKey);
    write(entries);
    return record;
}

QVariantMap PrinterStore::updatePrinter(const QString &oldHostName, QVariantMap record, const QString &wantedName)
{
    // An unchanged name skips the search, which would find the record itself and turn "Laser" into
    // "Laser-1".
    const QString hostName = wantedName == oldHostName ? oldHostName : changeDisplayName(wantedName);
    record[PrinterKey::HostName] = hostName;
    QVariantList entries = stored();
    // The saved list still holds the old name at this point, so the old name must be used to find
    // the place.
    putRecord(entries, oldHostName, record);
    m_defaults.setObject(hostName, kDefaultPrinterKey);
    write(entries);
    return record;
}

void PrinterStore::storeSupplies(const QVariantMap &record, const QVariantList &levels, const QString &date)
{
    // On success updateSupplies has already written. Otherwise the caller's copy of the record is
    // appended; the default printer stays as it is in both cases.
    if (updateSupplies(stringForKey(record, PrinterKey::HostName), levels, date))
        return;
    QVariantList entries = stored();
    entries << withSupplies(record, levels, date);
    write(entries);
}

bool PrinterStore::updateSupplies(const QString &hostName, const QVariantList &levels, const QString &date)
{
    const int position = storedPositionOf(hostName);
    if (position < 0)
        return false;
    QVariantList entries = stored();
    // Starts from the stored record, so everything but the level and the date is kept.
    entries[position] = withSupplies(entries.at(position).toMap(), levels, date);
    write(entries);
    return true;
}

QVariantMap PrinterStore::withSupplies(QVariantMap record, const QVariantList &levels, const QString &date)
{
    record[PrinterKey::SuppliesLevel] = levels;
    record[PrinterKey::SuppliesLevelDate] = date;
    return record;
}

// Also returns false, with nothing written, when the index names no record.
bool PrinterStore::deletePrinter(int index)
{
    const int position = storedPosition(index);
    if (position < 0)
        return false;
    QVariantList entries = stored();
    const QString hostName = stringForKey(entries.at(position).toMap(), PrinterKey::HostName);
    const bool wasDefault = hostName == defaultPrinter();
    // The record is still in the settings here, because entries is a separate copy. So a count of
    // 1 means none will be left, and when index 0 goes its successor is read at index 1.
    if (wasDefault) {
        const int count = this->count();
        if (count == 1)
            m_defaults.removeObjectForKey(kDefaultPrinterKey);
        else
            m_defaults.setObject(stringForKey(printerAt(index == 0 ? 1 : 0), PrinterKey::HostName), kDefaultPrinterKey);
    }
    entries.removeAt(position);
    write(entries);
    return wasDefault;
}

void PrinterStore::upgradeRecords()
{
    // Without this check an empty list would be written where there was none.
    if (!m_defaults.hasKey(kPrintersKey))
        return;
    QVariantList entries = stored();
    for (QVariant &entry : entries) {
        if (!isDictionary(entry))
            continue;
        QVariantMap record = entry.toMap();
        const QString key =
            boolForKey(record, PrinterKey::BonjourMode) ? PrinterKey::PrinterBonjourName : PrinterKey::PrinterIPAddress;
        // An address that is already present is kept, so running this again changes nothing.
        if (!record.contains(key))
            record[key] = record.value(PrinterKey::HostName);
        // toMap gave a copy, so the changed record has to be put back into the list.
        entry = record;
    }
    write(entries);
}

int PrinterStore::storedPosition(int index) const
{
    if (index < 0)
        return -1;
    const QVariantList entries = stored();
    for (int position = 0; position < entries.size(); ++position) {
        // The index drops at dictionaries only, because && skips the decrement for other entries.
        // For [record, text, record], index 1 gives position 2.
        if (isDictionary(entries[position]) && index-- == 0)
            return position;
    }
    return -1;
}

// An unknown name passes through as -1, which storedPosition returns unchanged.
int PrinterStore::storedPositionOf(const QString &hostName) const { return storedPosition(indexOfHostName(hostName)); }

void PrinterStore::putRecord(QVariantList &entries, const QString &hostName, const QVariantMap &record)
{
    // The place is looked up in the settings, not in entries, so entries must still match the
    // stored array one to one.
    const int position = storedPositionOf(hostName);
    if (position < 0)
        entries << record;
    else
        entries[position] = record;
}

void PrinterStore::write(const QVariantList &entries)
{
    m_defaults.setObject(entries, kPrintersKey);
    m_defaults.synchronize();
}

} // namespace tw
