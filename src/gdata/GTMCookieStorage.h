#pragma once
// The fetcher's own cookie list, kept apart from any shared cookie store.
// Cookies are taken from a reply's Set-Cookie fields for the URL that
// answered and matched by RFC 6265: a cookie without Domain goes back only to
// the host that set it; a Domain must cover the setting host and hold an
// inner dot (so "com" is refused); paths match on "/" boundaries; a secure
// cookie only goes over https. Matches come back in storage order. A cookie
// whose name or value holds a control character is refused, so no stored
// cookie can change the Cookie field it is sent in.
// Every operation locks; the storage may be shared by fetchers on any thread.
#include "platform/net/URLConnection.h"

#include <QList>
#include <QNetworkCookie>
#include <QUrl>
#include <mutex>
#include <optional>

namespace tw {

class GTMCookieStorage {
public:
    // Drops expired cookies, then stores each cookie in place of the one with
    // the same name, domain and path; a cookie whose expiry is not in the
    // future only removes its twin. Incomplete cookies are skipped.
    void setCookies(const QList<QNetworkCookie> &cookies);
    // The cookies of the reply's Set-Cookie fields, completed against url.
    void setCookiesFromResponse(const HTTPHeaders &headers, const QUrl &url);
    QList<QNetworkCookie> cookiesForURL(const QUrl &url);
    std::optional<QNetworkCookie> cookieMatchingCookie(const QNetworkCookie &cookie);
    void deleteCookie(const QNetworkCookie &cookie);
    void removeAllCookies();
    void removeExpiredCookies();

    // The cookies a Set-Cookie field sets when url answered with it: default
    // domain (host-only, stored without a leading dot) and default path
    // filled in; cookies whose Domain does not cover url's host are dropped.
    static QList<QNetworkCookie> cookiesFromSetCookie(const QByteArray &field, const QUrl &url);
    // "name=value; name=value", the value of a "Cookie" request field.
    static QByteArray cookieHeader(const QList<QNetworkCookie> &cookies);
    static bool cookieMatchesURL(const QNetworkCookie &cookie, const QUrl &url);

private:
    void removeExpiredCookiesLocked();
    qsizetype indexOfLocked(const QNetworkCookie &cookie) const;

    std::mutex m_mutex;
    QList<QNetworkCookie> m_cookies;
};

} // namespace tw
