/*
 * Turns the language list into kinds by walking one shared rule table in step order. makeKind
 * stops at the first match, while setLanguage goes on and gathers entries, so the order decides
 * both the single kind and which entries can hold back later ones.
 */
#include "printdialog/PrinterLanguage.h"

#include "engine/job/PrinterKind.h"
#include "engine/query/oKarunInformation.h"

#include <QRegularExpression>
#include <algorithm>

namespace tw {

namespace {

// A text as a whole item of a list such as "PCL,PS;ESCP" or one language a line.
bool hasToken(const QString &list, const char *text)
{
    static const QRegularExpression separators(QStringLiteral("[,;\\s]+"));
    // The comparison is case sensitive: "PCL, PS" yields the tokens "PCL" and "PS", and a rule
    // text "ps" finds neither.
    return list.split(separators, Qt::SkipEmptyParts).contains(QLatin1StringView(text));
}

bool matches(const QString &list, const ListRule &rule)
{
    return std::any_of(std::begin(rule.texts), std::end(rule.texts), [&](const char *text) {
        return text && (rule.match == NameMatch::Token ? hasToken(list, text) : list.contains(QLatin1StringView(text)));
    });
}

} // namespace

int makeKind(const QString &printerKind)
{
    for (const auto &[row, rule] : rulesInStepOrder(&PrinterKindRow::listNames)) {
        if (matches(printerKind, *rule))
            return row->kind;
    }
    return KindUnknown;
}

QVariantMap setLanguage(const QString &printerKind)
{
    QVariantMap table;
    for (const auto &[row, rule] : rulesInStepOrder(&PrinterKindRow::listNames)) {
        // Looks only at entries added by earlier steps, so reordering the rules can change which
        // ones give way.
        const bool preempted = rule->unlessEntry != KindUnknown && table.contains(QString::number(rule->unlessEntry));
        if (rule->entry && !preempted && matches(printerKind, *rule))
            table.insert(QString::number(row->kind), printerDictionaryOfKind(row->kind));
    }
    if (table.isEmpty())
        table.insert(QString::number(KindUnknown), printerDictionaryOfKind(KindUnknown));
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
    // The map yields its keys in string order, where "12" comes before "2", hence the sort on the
    // numbers.
    std::sort(kinds.begin(), kinds.end());
    return kinds;
}

} // namespace tw
