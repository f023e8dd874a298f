#pragma once
// The saved printers in the settings store: the ordered records under
// "Printers" and the default's "Host Name" under "Default Printer". Every
// change is written to the settings file at once. Entries of "Printers" that
// are not dictionaries are kept in place but never listed or counted.
//
// Writers name a record by its "Host Name", not by its place, so a list and
// an edit form that stand side by side cannot overwrite the wrong record.
#include "platform/core/UserDefaults.h"

#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace tw {

inline const QString kPrintersKey = QStringLiteral("Printers");
inline const QString kDefaultPrinterKey = QStringLiteral("Default Printer");

class PrinterStore {
public:
    explicit PrinterStore(UserDefaults &defaults = UserDefaults::standard());

    // The records, in the order they were added.
    QVariantList printers() const;
    int count() const;
    QVariantMap printerAt(int index) const; // empty outside the list
    int indexOfHostName(const QString &hostName) const; // -1 when absent
    QString defaultPrinter() const; // null when none is set
    void setDefaultPrinter(const QString &hostName);

    // wanted, or wanted-1, wanted-2 ... : the first that no record's "Host Name" holds.
    QString changeDisplayName(const QString &wanted) const;

    // Saves a new record under the unique form of wantedName and makes it
    // the default; the record as stored.
    QVariantMap addPrinter(QVariantMap record, const QString &wantedName);
    // Replaces the record saved as oldHostName (added anew when it is gone)
    // and makes it the default. The name stays oldHostName when wantedName
    // is that, else becomes the unique form of wantedName.
    QVariantMap updatePrinter(const QString &oldHostName, QVariantMap record, const QString &wantedName);
    // A supplies reading for the printer of record, found by its "Host Name"
    // (the record is added anew when it is gone: the edit screen's form).
    void storeSupplies(const QVariantMap &record, const QVariantList &levels, const QString &date);
    // A supplies reading for the saved printer hostName, in its place; false,
    // and nothing written, when no record has that name (the print dialog).
    bool updateSupplies(const QString &hostName, const QVariantList &levels, const QString &date);
    // Removes the record at index; when it was the default, the new default
    // is the second record if it was the first, else the first; with no
    // record left "Default Printer" goes. True when the default changed.
    bool deletePrinter(int index);

    // Records of older versions gain the address key of their mode ("Printer
    // Bonjour Name" or "Printer IPAddress") from their "Host Name".
    void upgradeRecords();

private:
    QVariantList stored() const;
    // Position in the stored array of the index-th record; -1 when none.
    int storedPosition(int index) const;
    int storedPositionOf(const QString &hostName) const;
    void write(const QVariantList &entries);
    void putRecord(QVariantList &entries, const QString &hostName, const QVariantMap &record);
    static QVariantMap withSupplies(QVariantMap record, const QVariantList &levels, const QString &date);

    UserDefaults &m_defaults;
};

} // namespace tw
