/*
 * Reads and writes the client's query texts as ordered name-value pairs and compares service paths
 * in one normal form. Parsing unescapes values but keeps names as they stand, while writing
 * escapes both.
 */
#include "dropbox/DropboxCategories.h"

#include "dropbox/MPURLEscaping.h"

namespace tw {

StringPairs dictionaryWithQueryString(const QString &query)
{
    StringPairs pairs;
    int seen = 0;
    for (QStringView pair : QStringView(query).split(u'&')) {
        // The count includes pieces without "=", so the limit bounds the work done, not just the
        // pairs kept.
        if (++seen > kMaxQueryPairs)
            break;
        const qsizetype eq = pair.indexOf(u'=');
        if (eq < 0)
            continue;
        const QString name = pair.left(eq).toString();
        const QString value = percentUnescape(pair.mid(eq + 1).toString());
        // A linear search keeps the first position of a repeated name: "a=1&b=2&a=3" gives a=3,
        // b=2.
        auto it = std::find_if(pairs.begin(), pairs.end(), [&](const auto &p) { return p.first == name; });
        if (it != pairs.end())
            it->second = value;
        else
            pairs.append({name, value});
    }
    return pairs;
}

QString valueForKey(const StringPairs &pairs, const QString &name)
{
    for (const auto &pair : pairs)
        if (pair.first == name)
            return pair.second;
    return {};
}

QString urlRepresentation(const StringPairs &pairs)
{
    QStringList parts;
    parts.reserve(pairs.size());
    for (const auto &pair : pairs)
        parts << stringByAddingURIPercentEscapes(pair.first) + u'=' + stringByAddingURIPercentEscapes(pair.second);
    return parts.join(u'&');
}

QString normalizedDropboxPath(const QString &path)
{
    if (path == QLatin1String("/"))
        return QStringLiteral("");
    // NFC makes "e" plus a combining accent equal to the single letter "é".
    return path.toLower().normalized(QString::NormalizationForm_C);
}

bool isEqualToDropboxPath(const QString &path, const QString &other)
{
    return normalizedDropboxPath(path) == normalizedDropboxPath(other);
}

} // namespace tw
