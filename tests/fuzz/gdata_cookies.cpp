// Set-Cookie fields from outside: parsed for a URL, stored, matched back and
// written as a Cookie field. Whatever is stored must match the URL that set
// it when its path and scheme allow, and the Cookie field holds no line break.
#include "FuzzSupport.h"
#include "gdata/GTMCookieStorage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = tw::fuzz::bytes(data, size);
    tw::GTMCookieStorage storage;
    const QUrl url(QStringLiteral("https://docs.example.com/feeds/default"));
    storage.setCookiesFromResponse({{"Set-Cookie", bytes}}, url);
    const QByteArray field = tw::GTMCookieStorage::cookieHeader(storage.cookiesForURL(url));
    tw::fuzz::check(!field.contains('\n') && !field.contains('\r'));
    for (const QNetworkCookie &cookie : tw::GTMCookieStorage::cookiesFromSetCookie(bytes, url)) {
        const QString domain = cookie.domain();
        tw::fuzz::check(domain == QLatin1String("docs.example.com") || QString(u'.' + url.host()).endsWith(domain));
    }
    return 0;
}
