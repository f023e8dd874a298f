/*
 * Looks up texts in string tables that are parsed from resources on first use and then kept in
 * memory. lookup() tries the user's language and then English, and its two public callers differ
 * in what they give for a missing key. loadTable() reads one table, and parseTable() walks its
 * text with a single index that quoted() and skipSpaceAndComments() move forward.
 */
#include "platform/core/LocalizedStrings.h"

#include <QFile>
#include <QHash>
#include <QLocale>
#include <mutex>
#include <optional>

namespace tw {

namespace {

// Reads one quoted string at s[i] with the escapes \" \\ \n \t; i ends past it.
std::optional<QString> quoted(const QString &s, qsizetype &i)
{
    if (i >= s.size() || s[i] != u'"')
        return std::nullopt;
    QString out;
    for (++i; i < s.size(); ++i) {
        QChar c = s[i];
        if (c == u'"') {
            ++i;
            return out;
        }
        // Taking the next character here keeps an escaped quote from ending the string; any
        // character other than n or t stands for itself.
        if (c == u'\\' && i + 1 < s.size()) {
            c = s[++i];
            if (c == u'n')
                c = u'\n';
            else if (c == u't')
                c = u'\t';
        }
        out.append(c);
    }
    return std::nullopt;
}

void skipSpaceAndComments(const QString &s, qsizetype &i)
{
    while (i < s.size()) {
        if (s[i].isSpace()) {
            ++i;
        } else if (s.mid(i, 2) == u"//") {
            while (i < s.size() && s[i] != u'\n')
                ++i;
        } else if (s.mid(i, 2) == u"/*") {
            const qsizetype end = s.indexOf(u"*/", i + 2);
            i = end < 0 ? s.size() : end + 2;
        } else {
            return;
        }
    }
}

// A malformed entry ends the parsing, and the entries before it are kept. For a duplicate key the
// last value wins.
QHash<QString, QString> parseTable(const QString &text)
{
    QHash<QString, QString> table;
    qsizetype i = 0;
    while (true) {
        skipSpaceAndComments(text, i);
        auto key = quoted(text, i);
        if (!key)
            break;
        skipSpaceAndComments(text, i);
        if (i >= text.size() || text[i] != u'=')
            break;
        ++i;
        skipSpaceAndComments(text, i);
        auto value = quoted(text, i);
        if (!value)
            break;
        skipSpaceAndComments(text, i);
        if (i < text.size() && text[i] == u';')
            ++i;
        table.insert(*key, *value);
    }
    return table;
}

QHash<QString, QString> loadTable(const QString &language, const QString &name)
{
    QFile file(QStringLiteral(":/strings/%1/%2.strings").arg(language, name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return parseTable(QString::fromUtf8(file.readAll()));
}

std::optional<QString> lookup(const QString &key, const QString &table)
{
    static std::mutex mutex;
    static QHash<QString, QHash<QString, QString>> tables; // "language/table" → entries
    // "de_AT" gives "de", so regional variants share one table.
    const QString language = QLocale().name().section(u'_', 0, 0);
    // Held through loading as well, so two threads cannot change the cache at once.
    std::lock_guard lock(mutex);
    for (const QString &lang : {language, QStringLiteral("en")}) {
        const QString id = lang + u'/' + table;
        auto it = tables.find(id);
        // A table that cannot be opened is cached as empty, so it is not tried again on later
        // lookups.
        if (it == tables.end())
            it = tables.insert(id, loadTable(lang, table));
        auto entry = it->constFind(key);
        if (entry != it->constEnd())
            return *entry;
    }
    return std::nullopt;
}

} // namespace

QString localizedString(const QString &key, const QString &table) { return lookup(key, table).value_or(key); }

QString localizedStringOrEmpty(const QString &key, const QString &table) { return lookup(key, table).value_or(QString("")); }

} // namespace tw
