#include "printdialog/PrinterLanguage.h"

#include "engine/job/PrinterKind.h"
#include "engine/query/oKarunInformation.h"

#include <QRegularExpression>
#include <algorithm>

namespace tw {

namespace {

bool containsAny(const QString &text, std::initializer_list<const char *> names)
{
    return std::any_of(names.begin(), names.end(), [&](const char *name) { return text.contains(QLatin1StringView(name)); });
}

// "PS" alone in a list such as "PCL,PS;ESCP" or one language a line.
bool hasPsToken(const QString &text)
{
    static const QRegularExpression separators(QStringLiteral("[,;\\s]+"));
    return text.split(separators, Qt::SkipEmptyParts).contains(QLatin1StringView("PS"));
}

bool namesPostScript(const QString &text, bool lowerCaseCounts)
{
    if (containsAny(text, {"PostScript", "POSTSCRIPT", "Script3"}) || hasPsToken(text))
        return true;
    return lowerCaseCounts && text.contains(QLatin1StringView("postscript"));
}

void addLanguage(QVariantMap &table, const char *name, int kind, int resolution)
{
    table.insert(QString::number(kind), oKarunInformation::makePrinterDictionary(QString::fromLatin1(name), kind, resolution));
}

} // namespace

int makeKind(const QString &printerKind)
{
    if (printerKind.contains(QLatin1StringView("ESC/Page-Color")))
        return KindEscPageColor;
    if (printerKind.contains(QLatin1StringView("ESC/Page")))
        return KindEscPage;
    if (namesPostScript(printerKind, true))
        return KindPostScript;
    if (printerKind.contains(QLatin1StringView("ESC/P2")))
        return KindEscPR;
    return KindUnknown;
}

QVariantMap setLanguage(const QString &printerKind)
{
    QVariantMap table;
    const bool escPage = printerKind.contains(QLatin1StringView("ESC/Page"));
    if (escPage)
        addLanguage(table, "ESC/Page", KindEscPage, 300);
    if (printerKind.contains(QLatin1StringView("ESC/Page-Color")))
        addLanguage(table, "ESC/Page-Color", KindEscPageColor, 300);
    if (namesPostScript(printerKind, false))
        addLanguage(table, "PS", KindPostScript, 300);
    if (printerKind.contains(QLatin1StringView("ESC/P2")) && !escPage)
        addLanguage(table, "ESC/P-R", KindEscPR, 360);
    if (table.isEmpty())
        addLanguage(table, "PS", KindUnknown, 300);
    return table;
}

bool checkPDL(int kind)
{
    const PrinterKindRow *row = printerKindRow(kind);
    return row && row->printed;
}

QList<int> languageKinds(const QVariantMap &languages)
{
    QList<int> kinds;
    for (const QString &key : languages.keys())
        kinds << key.toInt();
    std::sort(kinds.begin(), kinds.end());
    return kinds;
}

} // namespace tw
