/*
 * Moves printer settings between the saved record, the edit form and a printer's answer.
 * makePrinterRecord and printerFormFromRecord are the two directions between record and form, so a
 * change to one usually needs its counterpart in the other. applyPrinterInformation lays an answer
 * over an existing form and calls selectLanguage once the language table is in place, because the
 * resolution is looked up there. The functions at the end keep the rules for ports, queue and user
 * names, and addresses.
 */
#include "printdialog/PrinterRecord.h"

#include "engine/job/PrinterKind.h"
#include "engine/job/oKarunKey.h"
#include "engine/query/oKarunInformation.h"
#include "platform/core/Values.h"
#include "printdialog/PrinterLanguage.h"

#include <QRegularExpression>

namespace tw {

namespace {

constexpr int kPortBase = 9000;
constexpr int kPortLast = 9999;
constexpr unsigned kColorants = 4;
constexpr unsigned kMonochrome = 1;

// Counting UTF-16 units equals counting bytes here, because text with anything outside ASCII is
// refused by the second test. Empty text passes, as all_of is true for no characters.
bool isPrintableToken(const QString &text, int maxBytes)
{
    if (text.size() > maxBytes)
        return false;
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() > 0x20 && c.unicode() < 0x7f; });
}

bool isDottedIPv4(const QString &address)
{
    const QStringList parts = address.split(u'.');
    if (parts.size() != 4)
        return false;
    static const QRegularExpression number(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{1,3}")));
    return std::all_of(parts.begin(), parts.end(),
                       [](const QString &p) { return number.match(p).hasMatch() && p.toInt() <= 255; });
}

bool isHostName(const QString &address)
{
    QString name = address;
    // One closing dot, as in "printer.local.", is allowed. A second one leaves an empty label,
    // which the label pattern refuses.
    if (name.endsWith(u'.'))
        name.chop(1);
    if (name.isEmpty() || name.size() > 253)
        return false;
    // One character, up to 61 more and a last one make the limit of 63; the separate first and
    // last classes keep hyphens off both ends.
    static const QRegularExpression label(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?")));
    const QStringList labels = name.split(u'.');
    if (!std::all_of(labels.begin(), labels.end(), [](const QString &l) { return label.match(l).hasMatch(); }))
        return false;
    // A name that looks like dotted numbers is a mistyped address, not a host.
    static const QRegularExpression digits(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]+")));
    return !digits.match(labels.last()).hasMatch();
}

// A table that names no language this application knows (a printer that did
// not answer, or named none we read) offers every language the engine gives
// such a printer, so that the person can choose the one it speaks.
QVariantMap choosableLanguages(const QVariantMap &table)
{
    // Only a table whose sole entry is KindUnknown is replaced; one that holds KindUnknown beside
    // another kind is kept as it is.
    if (!table.isEmpty() && languageKinds(table) != QList<int>{KindUnknown})
        return table;
    QVariantMap information;
    oKarunInformation::makePDLDictionary(information, KindUnknown);
    return mapForKey(information, oKarunKey::InformationPrinterLanguage);
}

} // namespace

QString wantedHostName(const PrinterForm &form) { return form.bonjourMode ? form.bonjourName : form.address; }

QVariantMap makePrinterRecord(const PrinterForm &form, const QString &hostName)
{
    QVariantMap r;
    r[PrinterKey::BonjourMode] = form.bonjourMode;
    // Only the keys of the mode in use are written, so a typed address left in a Bonjour form is
    // not saved.
    if (form.bonjourMode) {
        r[PrinterKey::PrinterBonjourName] = form.bonjourName;
        r[PrinterKey::BonjourInformation] = form.serviceDict;
    } else {
        r[PrinterKey::PrinterIPAddress] = form.address;
    }
    r[PrinterKey::HostName] = hostName;
    r[PrinterKey::PrinterName] = form.printerName;
    r[PrinterKey::PrinterKind] = form.printerKind;
    r[PrinterKey::PrinterMediaPathBool] = form.duplex;
    // The colour switch decides, not form.colorants: a form with colorants 0 and the switch on is
    // saved as 4.
    r[PrinterKey::PrinterColorants] = form.color ? kColorants : kMonochrome;
    r[PrinterKey::PrinterResolution] = form.resolution;
    r[PrinterKey::LprData] = form.lprData;
    if (!form.mediaList.isEmpty())
        r[PrinterKey::PrinterMediaList] = form.mediaList;
    if (!form.sizeList.isEmpty())
        r[PrinterKey::PrinterSizeList] = form.sizeList;
    r[PrinterKey::PrinterLanguage] = form.langDict;
    r[PrinterKey::PrinterKindID] = form.kind;
    r[PrinterKey::PrinterPort] = form.port;
    r[PrinterKey::QueueName] = form.queueName;
    r[PrinterKey::Port9100Number] = form.port9100Number;
    r[PrinterKey::CanSuppliesStatus] = form.canSuppliesStatus;
    // Level and date are stored as a pair, since printerFormFromRecord takes the date's presence
    // as the sign that a level was saved.
    if (!form.suppliesLevel.isEmpty()) {
        r[PrinterKey::SuppliesLevel] = form.suppliesLevel;
        r[PrinterKey::SuppliesLevelDate] = form.suppliesDate;
    }
    r[PrinterKey::Manufacture] = form.manufacture;
    r[PrinterKey::LPRUserID] = form.lprUserID;
    return r;
}

PrinterForm printerFormFromRecord(const QVariantMap &record)
{
    PrinterForm f;
    f.bonjourMode = boolForKey(record, PrinterKey::BonjourMode);
    f.bonjourName = stringForKey(record, PrinterKey::PrinterBonjourName);
    f.serviceDict = mapForKey(record, PrinterKey::BonjourInformation);
    f.address = stringForKey(record, PrinterKey::PrinterIPAddress);
    f.printerName = stringForKey(record, PrinterKey::PrinterName);
    f.printerKind = stringForKey(record, PrinterKey::PrinterKind);
    // Tests for the key rather than the value, so a stored kind is kept even when it is 0.
    // printerKind has to be read before this line, as makeKind works from it.
    f.kind = record.contains(PrinterKey::PrinterKindID) ? intForKey(record, PrinterKey::PrinterKindID) : makeKind(f.printerKind);
    f.langDict = mapForKey(record, PrinterKey::PrinterLanguage);
    if (f.langDict.isEmpty())
        f.langDict = setLanguage(f.printerKind);
    // Runs after the fallback above because setLanguage never returns an empty table: a list it
    // cannot place gives the lone KindUnknown entry, which is widened here.
    f.langDict = choosableLanguages(f.langDict);
    f.resolution = intForKey(record, PrinterKey::PrinterResolution);
    f.colorants = unsigned(intForKey(record, PrinterKey::PrinterColorants));
    // Anything but 1 switches colour on, including the 0 of a form that has had no answer yet.
    f.color = f.colorants != kMonochrome;
    f.duplex = boolForKey(record, PrinterKey::PrinterMediaPathBool);
    f.lprData = boolForKey(record, PrinterKey::LprData);
    f.mediaList = listForKey(record, PrinterKey::PrinterMediaList);
    f.sizeList = listForKey(record, PrinterKey::PrinterSizeList);
    f.port = intForKey(record, PrinterKey::PrinterPort);
    f.queueName = stringForKey(record, PrinterKey::QueueName);
    f.lprUserID = stringForKey(record, PrinterKey::LPRUserID);
    f.port9100Number = storedPort9100(record.value(PrinterKey::Port9100Number));
    f.canSuppliesStatus = boolForKey(record, PrinterKey::CanSuppliesStatus);
    if (record.contains(PrinterKey::SuppliesLevelDate)) {
        f.suppliesLevel = listForKey(record, PrinterKey::SuppliesLevel);
        f.suppliesDate = stringForKey(record, PrinterKey::SuppliesLevelDate);
    }
    f.manufacture = stringForKey(record, PrinterKey::Manufacture);
    return f;
}

// form.langDict must already hold the table that kind belongs to. A kind without a media list
// leaves the previous list in the form, whereas the paper list is replaced each time.
void selectLanguage(PrinterForm &form, int kind)
{
    form.kind = kind;
    form.resolution = oKarunInformation::resolutionFromKind(form.langDict, kind);
    if (const auto media = oKarunInformation::mediaFromKind(kind))
        form.mediaList = *media;
    form.sizeList = oKarunInformation::paperSizeFromKind(kind, form.serviceDict);
}

void applyPrinterInformation(PrinterForm &form, const QVariantMap &information)
{
    const auto present = [&](const QString &key) { return information.contains(key); };
    if (present(oKarunKey::InformationModelName))
        form.printerName = stringForKey(information, oKarunKey::InformationModelName);
    if (present(oKarunKey::InformationPDL))
        form.printerKind = stringForKey(information, oKarunKey::InformationPDL);
    // Uses the language list just copied from the answer, or the form's earlier one when the
    // answer brings none.
    const int kind = present(oKarunKey::InformationPrinterKind) ? intForKey(information, oKarunKey::InformationPrinterKind)
                                                                : makeKind(form.printerKind);
    form.langDict = choosableLanguages(present(oKarunKey::InformationPrinterLanguage)
                                           ? mapForKey(information, oKarunKey::InformationPrinterLanguage)
                                           : setLanguage(form.printerKind));
    // A missing duplex key turns duplex on, unlike a missing colour key below, which leaves the
    // form's colour as it was.
    form.duplex = !present(oKarunKey::InformationDuplex) || boolForKey(information, oKarunKey::InformationDuplex);
    if (present(oKarunKey::InformationColor)) {
        form.colorants = boolForKey(information, oKarunKey::InformationColor) ? kColorants : kMonochrome;
        form.color = form.colorants != kMonochrome;
    }
    // Has to follow the langDict assignment; otherwise the resolution would be looked up in the
    // previous printer's table.
    selectLanguage(form, kind);
    form.canSuppliesStatus = !listForKey(information, oKarunKey::InformationSupplies).isEmpty();
    // Fills only an empty field, so a queue name already typed or saved survives a new answer.
    if (kind == KindCpdlPage && form.queueName.isEmpty())
        form.queueName = kCpdlPageQueue;
    if (present(oKarunKey::InformationManufacture))
        form.manufacture = stringForKey(information, oKarunKey::InformationManufacture);
}

KindVisibility kindVisibility(int kind)
{
    const PrinterKindRow *row = printerKindRow(kind);
    // A kind without a row gets the struct's defaults, so both controls are shown.
    if (!row)
        return {};
    return {row->dialog.colorSwitch, row->dialog.duplexSwitch};
}

int storedPort9100(const QVariant &value)
{
    // 9000 and 9999 are both kept, while 80 or 10000 becomes 9100.
    const int port = intValue(value);
    return port >= kPortBase && port <= kPortLast ? port : kDefaultPort9100;
}

int portDigit(int port, int component)
{
    // For 9123, n is 123: component 0 gives 123 / 100 % 10 = 1, component 1 gives 12 % 10 = 2 and
    // component 2 gives 3. component indexes kScale directly, so it must be 0 to 2.
    const int n = port - kPortBase;
    static constexpr int kScale[] = {100, 10, 1};
    return n / kScale[component] % 10;
}

int portWithDigit(int port, int component, int digit)
{
    static constexpr int kScale[] = {100, 10, 1};
    const int n = port - kPortBase;
    const int scale = kScale[component];
    // Takes the old digit out and puts the new one in, leaving the others alone. For 9123 with
    // component 1 and digit 7, 123 - 20 + 70 = 173, giving 9173. A digit from 0 to 9 keeps a port
    // of 9000-9999 inside that range.
    return kPortBase + n - (n / scale % 10) * scale + digit * scale;
}

bool isValidQueueName(const QString &queue) { return isPrintableToken(queue, 255); }

bool isValidLprUser(const QString &user) { return isPrintableToken(user, 31); }

// Both tests are needed: isHostName refuses names with an all-digit last label, so a dotted
// address can pass only through the first.
bool isValidPrinterAddress(const QString &address) { return isDottedIPv4(address) || isHostName(address); }

} // namespace tw
