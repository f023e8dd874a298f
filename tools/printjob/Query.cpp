/*
 * Checks a query's command line, fetches one information dictionary for the address, and writes it
 * to out as text. runQuery hands the same dictionary to three printing helpers in turn. The first
 * lists the plain entries and passes over the language table and the supplies list, which the
 * other two lay out as rows of their own. Bad arguments end the run before the printer is asked
 * anything.
 */
#include "Query.h"

#include "engine/query/TWStatus.h"
#include "engine/query/oKarunInformation.h"
#include "platform/core/Values.h"

#include <algorithm>

namespace tw {

namespace {

// Strings come out quoted and escaped, so a line break inside a printer's text cannot split an
// output line.
QString describe(const QVariant &value)
{
    if (isBoolean(value))
        return value.toBool() ? QStringLiteral("YES") : QStringLiteral("NO");
    if (isString(value)) {
        QString text = value.toString();
        // Backslashes go first: done last, the replacement would also double those just added, and
        // a line break would come out as \\n instead of \n.
        text.replace(u'\\', QLatin1StringView("\\\\"))
            .replace(u'\n', QLatin1StringView("\\n"))
            .replace(u'"', QLatin1StringView("\\\""));
        return u'"' + text + u'"';
    }
    return value.toString();
}

void printInformation(const QVariantMap &info, QTextStream &out)
{
    for (auto it = info.cbegin(); it != info.cend(); ++it) {
        if (it.key() != oKarunKey::InformationPrinterLanguage && it.key() != oKarunKey::InformationSupplies)
            out << "  " << it.key() << " = " << describe(it.value()) << '\n';
    }
}

void printLanguages(const QVariantMap &info, QTextStream &out)
{
    const QVariantMap languages = info.value(oKarunKey::InformationPrinterLanguage).toMap();
    QList<int> kinds;
    // The map orders its keys as text, with "10" before "9", so they are turned into numbers and
    // sorted again.
    for (const QString &key : languages.keys())
        kinds.append(key.toInt());
    std::sort(kinds.begin(), kinds.end());
    const int chosen = intForKey(info, oKarunKey::InformationPrinterKind);
    out << oKarunKey::InformationPrinterLanguage << " (" << languages.size() << "):\n";
    for (int kind : kinds) {
        // A field width stays set on the stream until changed, so it goes back to 0 after each
        // column; otherwise the separators would be padded too.
        out << (kind == chosen ? "* " : "  ") << qSetFieldWidth(3) << Qt::right << kind << qSetFieldWidth(0) << "  "
            << qSetFieldWidth(16) << Qt::left << oKarunInformation::pdlNameFromKind(languages, kind) << qSetFieldWidth(0)
            << oKarunInformation::resolutionFromKind(languages, kind) << " dpi";
        if (const auto models = oKarunInformation::modelsFromKind(languages, kind))
            out << ", " << models->size() << " models";
        out << '\n';
    }
}

void printSupplies(const QVariantMap &info, QTextStream &out)
{
    // A missing entry differs from an empty list, which still gets its heading, with a count of 0.
    if (!info.contains(oKarunKey::InformationSupplies)) {
        out << oKarunKey::InformationSupplies << ": not read (the printer did not describe its device)\n";
        return;
    }
    const QVariantList supplies = info.value(oKarunKey::InformationSupplies).toList();
    out << oKarunKey::InformationSupplies << " (" << supplies.size() << ", in table order):\n";
    int n = 0;
    for (const QVariant &v : supplies) {
        const QVariantMap s = v.toMap();
        out << "  " << ++n << ". " << describe(s.value(prtMarkerSuppliesDescription)) << " colorant "
            << describe(s.value(prtMarkerColorantValue)) << " (index " << intForKey(s, prtMarkerSuppliesColorantIndex)
            << "), level " << intForKey(s, prtMarkerSuppliesLevel) << " of " << intForKey(s, prtMarkerSuppliesMaxCapacity)
            << ", unit " << intForKey(s, prtMarkerSuppliesSupplyUnit) << ", class " << intForKey(s, prtMarkerSuppliesClass)
            << ", type " << intForKey(s, prtMarkerSuppliesType) << '\n';
    }
}

} // namespace

int runQuery(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    SnmpOptions snmp;
    QString address;
    bool ok = arguments.value(0) == QLatin1StringView("--query") && arguments.size() >= 2;
    if (ok)
        address = arguments.at(1);
    // Options come in pairs. A flag at the end without its value reads as empty text, which toUInt
    // refuses, and the first bad pair stops the loop.
    for (int i = 2; ok && i < arguments.size(); i += 2) {
        const uint port = arguments.value(i + 1).toUInt(&ok);
        ok = ok && arguments.at(i) == QLatin1StringView("--snmp-port") && port > 0 && port < 65536;
        // A port such as 70000 would narrow to 4464 here, but ok is false by then, so it is never
        // used.
        snmp.port = quint16(port);
    }
    if (!ok || address.isEmpty()) {
        err << "usage: printjob --query ADDRESS [--snmp-port P]\n";
        return 2;
    }
    const QVariantMap info = oKarunInformation::printerInformation(address, snmp);
    out << "Printer information of " << address << " (SNMP port " << snmp.port << "):\n";
    printInformation(info, out);
    printLanguages(info, out);
    printSupplies(info, out);
    return 0;
}

} // namespace tw
