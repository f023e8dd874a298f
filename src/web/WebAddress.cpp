#include "web/WebAddress.h"

#include <QRegularExpression>

namespace tw {

namespace {

// "http://", "http:/" and "http:" at the start, whatever their case, all
// become "http://"; the first matching form is the one removed.
QString withScheme(const QString &text)
{
    static const QRegularExpression otherScheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    const QString http = QStringLiteral("http://");
    if (text.startsWith(http, Qt::CaseInsensitive) || otherScheme.match(text).hasMatch())
        return text;
    for (const QString &partial : {QStringLiteral("http:/"), QStringLiteral("http:")}) {
        if (text.startsWith(partial, Qt::CaseInsensitive))
            return http + text.mid(partial.size());
    }
    return http + text;
}

} // namespace

QUrl urlFromTypedAddress(const QString &typed)
{
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return {};
    const QUrl url(withScheme(text), QUrl::TolerantMode);
    const bool usable = url.isValid() && (url.isLocalFile() ? !url.path().isEmpty() : !url.host().isEmpty());
    return usable ? url : QUrl();
}

QString readableAddress(const QString &address) { return QUrl::fromPercentEncoding(address.toUtf8()); }

} // namespace tw
