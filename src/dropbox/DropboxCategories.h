#pragma once
// Query strings and service-path comparison of the Dropbox client.
#include <QList>
#include <QPair>
#include <QString>

namespace tw {

// Name-value pairs in their order; the one order-keeping map of query texts.
using StringPairs = QList<QPair<QString, QString>>;

// The most pairs a query text is read for; later ones are ignored.
inline constexpr int kMaxQueryPairs = 1000;

// Splits at "&" and each pair at its first "="; the value (everything after
// that "=") is percent-unescaped as UTF-8. Pairs without "=" are ignored; a
// later pair of the same name replaces the earlier value in place.
StringPairs dictionaryWithQueryString(const QString &query);
// The value of name in pairs, or a null string.
QString valueForKey(const StringPairs &pairs, const QString &name);

// "name=value" pairs, both escaped, joined by "&", in the pairs' order.
QString urlRepresentation(const StringPairs &pairs);

// "/" gives ""; any other path is lower-cased and put in NFC.
QString normalizedDropboxPath(const QString &path);
bool isEqualToDropboxPath(const QString &path, const QString &other);

} // namespace tw
