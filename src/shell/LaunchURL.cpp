/*
 * Sorts launch URLs and clipboard text into the kinds the callers act on. launchTargetForURL
 * splits at the first colon, picks out the clipboard, rewrites the two product schemes through
 * webAddressFromSpecifier and passes the resulting address to checked, which accepts or refuses
 * it. The other functions parse their argument afresh and depend on no earlier call.
 */
#include "shell/LaunchURL.h"

#include <QFileInfo>

namespace tw {

namespace {

bool startsWithNoCase(const QString &s, const QString &prefix) { return s.startsWith(prefix, Qt::CaseInsensitive); }

bool isWebScheme(const QString &scheme)
{
    return scheme.compare(QLatin1String("http"), Qt::CaseInsensitive) == 0 ||
        scheme.compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

// A web address with a host, or a local file; Refused for anything else.
LaunchTarget checked(const QString &address)
{
    const QUrl url(address, QUrl::TolerantMode);
    // The host test matters for rewritten addresses: "okarun:page" becomes "http:page", which has
    // a web scheme but no host and so is refused.
    if (url.isValid() && isWebScheme(url.scheme()) && !url.host().isEmpty())
        return {LaunchTarget::Kind::Web, address};
    if (url.isValid() && url.isLocalFile() && !url.toLocalFile().isEmpty())
        return {LaunchTarget::Kind::File, address};
    return {LaunchTarget::Kind::Refused, address};
}

} // namespace

QString webAddressFromSpecifier(const QString &specifier, const QString &defaultPrefix)
{
    if (specifier.size() < 6 || !startsWithNoCase(specifier, QStringLiteral("//http")))
        return defaultPrefix + specifier;
    QString address = specifier.mid(2);
    if (startsWithNoCase(address, QStringLiteral("http//")))
        address.insert(4, QLatin1Char(':'));
    else if (startsWithNoCase(address, QStringLiteral("https//")))
        address.insert(5, QLatin1Char(':'));
    return address;
}

LaunchTarget launchTargetForURL(const QString &urlText)
{
    const qsizetype colon = urlText.indexOf(QLatin1Char(':'));
    // Covers both no colon (-1) and an empty scheme (0).
    if (colon <= 0)
        return {};
    const QString scheme = urlText.left(colon);
    const QString specifier = urlText.mid(colon + 1);
    if (specifier.isEmpty())
        return {};
    if (specifier == QLatin1String("clipboard") || specifier == QLatin1String("//clipboard"))
        return {LaunchTarget::Kind::Clipboard, QStringLiteral("clipboard")};
    if (scheme.compare(QLatin1String("okarun"), Qt::CaseInsensitive) == 0)
        return checked(webAddressFromSpecifier(specifier, QStringLiteral("http:")));
    if (scheme.compare(QLatin1String("okaruns"), Qt::CaseInsensitive) == 0)
        return checked(webAddressFromSpecifier(specifier, QStringLiteral("https:")));
    return checked(urlText);
}

// Only the part after the last dot counts: "a.tar.gz" gives "gz".
QString launchExtension(const QString &url) { return QFileInfo(QUrl(url, QUrl::TolerantMode).path()).suffix().toLower(); }

bool isLaunchImage(const QString &url)
{
    static const QStringList kImageExtensions = {
        QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("tif"),
        QStringLiteral("tiff"), QStringLiteral("png"),  QStringLiteral("bmp"),
    };
    return kImageExtensions.contains(launchExtension(url));
}

QString launchTitle(const QString &url)
{
    // The path is split while still escaped, so an encoded slash does not separate components:
    // "/a/b%2Fc.pdf" gives "b/c.pdf". A path ending in a slash gives an empty title.
    const QString path = QUrl(url, QUrl::TolerantMode).path(QUrl::FullyEncoded);
    const QString last = path.section(QLatin1Char('/'), -1);
    return QUrl::fromPercentEncoding(last.toUtf8());
}

ClipboardContent classifyClipboard(bool hasImage, const QString &text)
{
    // The order sets the precedence: a web address wins over a picture, and a picture wins over
    // other text.
    if (startsWithNoCase(text, QStringLiteral("http://")) || startsWithNoCase(text, QStringLiteral("https://")))
        return ClipboardContent::Web;
    if (hasImage)
        return ClipboardContent::Images;
    return text.isEmpty() ? ClipboardContent::Empty : ClipboardContent::Memo;
}

QString escapedClipboardAddress(const QString &text) { return QUrl(text, QUrl::TolerantMode).toString(QUrl::FullyEncoded); }

} // namespace tw
