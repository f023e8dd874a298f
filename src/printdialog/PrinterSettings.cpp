/*
 * Reads a saved printer record into typed settings for the print dialog, and works out what a
 * printer kind shows there. The record reader goes key by key; the kind and the Bonjour mode are
 * read early because later values depend on them. The other functions take a kind number, look up
 * its row in the kind table and choose names, controls or positions from it. No state is kept
 * between calls.
 */
#include "printdialog/PrinterSettings.h"

#include "engine/job/PrinterKind.h"
#include "engine/job/oKarun.h"
#include "platform/core/Values.h"

namespace tw {

PrinterSettings printerSettingsFromRecord(const QVariantMap &r)
{
    // A string of the record, "" when absent.
    auto text = [&r](const QString &key) {
        const QString v = stringForKey(r, key);
        // A null string becomes an empty one, so fields read through this helper are never null.
        // The host name and the model name bypass it and keep whatever stringForKey gives.
        return v.isNull() ? QLatin1String("") : v;
    };
    PrinterSettings s;
    s.hostName = stringForKey(r, QStringLiteral("Host Name"));
    s.kind = intForKey(r, QStringLiteral("Printer Kind ID"));
    s.bonjourMode = boolForKey(r, QStringLiteral("Bonjour Mode"));
    s.bonjourDict = mapForKey(r, QStringLiteral("Bonjour Information"));
    // The list wins whenever its key is present, even if it is empty: the stored bool is then
    // ignored and the printer counts as one-sided.
    s.isDuplex = r.contains(QStringLiteral("Printer Media Path"))
        ? printerIsDuplex(listForKey(r, QStringLiteral("Printer Media Path")))
        : boolForKey(r, QStringLiteral("Printer Media Path Bool"));
    // Exactly 1 colorant means monochrome; every other number, 0 included, reads as colour.
    s.isColor = intForKey(r, QStringLiteral("Printer Colorants")) != 1;
    s.lprZeroLength = boolForKey(r, QStringLiteral("Lpr Data"));
    s.printerPort = intForKey(r, QStringLiteral("Printer Port"));
    const int port = intForKey(r, QStringLiteral("Port9100 Number"));
    s.port9100Number = port == 0 ? 9100 : port;
    s.queueName = text(QStringLiteral("Queue Name"));
    s.lprUserID = text(QStringLiteral("LPR User ID"));
    // Needs s.kind, so it must stay below the line that reads the kind.
    s.resolution = oKarun::resolutionFromKind(mapForKey(r, QStringLiteral("Printer Language")), s.kind);
    s.mediaList = listForKey(r, QStringLiteral("Printer Media List"));
    s.sizeList = listForKey(r, QStringLiteral("Printer Size List"));
    s.canSuppliesStatus = boolForKey(r, QStringLiteral("Can Supplies Status"));
    s.modelName = stringForKey(r, QStringLiteral("Printer Name"));
    // An address left in the record of a Bonjour printer is ignored.
    s.ipAddress = s.bonjourMode ? QLatin1String("") : text(QStringLiteral("Printer IPAddress"));
    s.manufacture = text(QStringLiteral("Manufacture"));
    return s;
}

bool printerIsDuplex(const QVariantList &mediaPath)
{
    // One match is enough: {1, 4} gives true at its second entry, {1, 2} and an empty list give
    // false.
    for (const QVariant &v : mediaPath)
        if (const int path = intValue(v); path == 3 || path == 4)
            return true;
    return false;
}

QString mediaNamePrefix(int printerKind)
{
    // Two cases fall back: a kind with no row, and a row whose mediaNames is null. The fallback
    // row is used unchecked, so the kind table must keep a KindPcl3Gui row with names.
    const PrinterKindRow *row = printerKindRow(printerKind);
    // Kinds without media names of their own read PCL3GUI's.
    return QString::fromLatin1(row && row->mediaNames ? row->mediaNames : printerKindRow(KindPcl3Gui)->mediaNames);
}

QString mediaNameKey(int printerKind, const QVariant &mediaCode)
{
    return mediaNamePrefix(printerKind) + u'_' + QString::number(intValue(mediaCode));
}

OptionControls optionControls(int printerKind)
{
    const PrinterKindRow *row = printerKindRow(printerKind);
    // A kind without a row gets the defaults of the struct: colour and duplex shown, media and
    // tray hidden.
    if (!row)
        return {};
    const DialogControls &c = row->dialog;
    // The values follow the field order color, duplex, media, tray. An ink-jet kind loses the
    // duplex switch even if its row asks for one.
    return {c.colorSwitch, c.duplexSwitch && !c.inkjet, c.inkjet, c.traySwitch};
}

PhoneOptionLayout phoneOptionLayout(int printerKind)
{
    // The tray sits at 100, between the sepia label at 72 and the media button at 133; the items
    // above it move up and closer together to make room. Callers must check for -1 before they use
    // the tray position.
    if (optionControls(printerKind).tray)
        return {3, 38, 41, 69, 72, 100, 133, 167};
    return {11, 50, 53, 85, 88, -1, 120, 161};
}

} // namespace tw
