// Set-Cookie fields from outside: parsed for a URL, stored, matched back and
// written as a Cookie field. Whatever is stored must match the URL that set
// it when its path and scheme allow, and no Cookie field built from it holds
// a line break or any other control character.
#include "FuzzSupport.h"
#include "gdata/GTMCookieStorage.h"

#include <algorithm>

namespace {

bool holdsControl(const QByteArray &bytes)
{
    return std::any_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x20 || c == 0x7f; });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = tw::fuzz::bytes(data, size);
    tw::GTMCookieStorage storage;
    const QUrl url(QStringLiteral("https://docs.example.com/feeds/default"));
    storage.setCookiesFromResponse({{"Set-Cookie", bytes}}, url);
    tw::fuzz::check(!holdsControl(tw::GTMCookieStorage::cookieHeader(storage.cookiesForURL(url))));
    const QList<QNetworkCookie> parsed = tw::GTMCookieStorage::cookiesFromSetCookie(bytes, url);
    for (const QNetworkCookie &cookie : parsed) {
        const QString domain = cookie.domain();
        tw::fuzz::check(domain == QLatin1String("docs.example.com") || QString(u'.' + url.host()).endsWith(domain));
    }
    // Cookies set directly (as a shared store hands them over) are held to the same rule.
    storage.setCookies(QNetworkCookie::parseCookies(bytes));
    tw::fuzz::check(!holdsControl(tw::GTMCookieStorage::cookieHeader(storage.cookiesForURL(url))));
    tw::fuzz::check(!holdsControl(tw::GTMCookieStorage::cookieHeader(parsed)));
    return 0;
}
