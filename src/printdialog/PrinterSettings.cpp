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
        return v.isNull() ? QLatin1String("") : v;
    };
    PrinterSettings s;
    s.hostName = stringForKey(r, QStringLiteral("Host Name"));
    s.kind = intForKey(r, QStringLiteral("Printer Kind ID"));
    s.bonjourMode = boolForKey(r, QStringLiteral("Bonjour Mode"));
    s.bonjourDict = mapForKey(r, QStringLiteral("Bonjour Information"));
    s.isDuplex = r.contains(QStringLiteral("Printer Media Path"))
        ? printerIsDuplex(listForKey(r, QStringLiteral("Printer Media Path")))
        : boolForKey(r, QStringLiteral("Printer Media Path Bool"));
    s.isColor = intForKey(r, QStringLiteral("Printer Colorants")) != 1;
    s.lprZeroLength = boolForKey(r, QStringLiteral("Lpr Data"));
    s.printerPort = intForKey(r, QStringLiteral("Printer Port"));
    const int port = intForKey(r, QStringLiteral("Port9100 Number"));
    s.port9100Number = port == 0 ? 9100 : port;
    s.queueName = text(QStringLiteral("Queue Name"));
    s.lprUserID = text(QStringLiteral("LPR User ID"));
    s.resolution = oKarun::resolutionFromKind(mapForKey(r, QStringLiteral("Printer Language")), s.kind);
    s.mediaList = listForKey(r, QStringLiteral("Printer Media List"));
    s.sizeList = listForKey(r, QStringLiteral("Printer Size List"));
    s.canSuppliesStatus = boolForKey(r, QStringLiteral("Can Supplies Status"));
    s.modelName = stringForKey(r, QStringLiteral("Printer Name"));
    s.ipAddress = s.bonjourMode ? QLatin1String("") : text(QStringLiteral("Printer IPAddress"));
    s.manufacture = text(QStringLiteral("Manufacture"));
    return s;
}

bool printerIsDuplex(const QVariantList &mediaPath)
{
    for (const QVariant &v : mediaPath)
        if (const int path = intValue(v); path == 3 || path == 4)
            return true;
    return false;
}

QString mediaNamePrefix(int printerKind)
{
    return printerKind == KindEscPR ? QStringLiteral("oKarunMediaName") : QStringLiteral("oKarunPCL3GUIMediaName");
}

QString mediaNameKey(int printerKind, const QVariant &mediaCode)
{
    return mediaNamePrefix(printerKind) + u'_' + QString::number(intValue(mediaCode));
}

OptionControls optionControls(int printerKind)
{
    switch (printerKind) {
    case KindEscPR:
        return {true, false, true, false};
    case KindPcl3Gui:
        return {true, false, true, true};
    case KindPdf:
        return {false, false, false, false};
    case KindEscPageS:
        return {true, false, false, false};
    default:
        return {};
    }
}

PhoneOptionLayout phoneOptionLayout(int printerKind)
{
    if (printerKind == KindPcl3Gui)
        return {3, 38, 41, 69, 72, 100, 133, 167};
    return {11, 50, 53, 85, 88, -1, 120, 161};
}

} // namespace tw
