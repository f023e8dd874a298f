/*
 * Turns Set-Cookie fields into cookies bound to the host that answered, keeps them in one list,
 * and picks those a later request may carry. A reply goes through setCookiesFromResponse,
 * cookiesFromSetCookie and setCookies; a request through cookiesForURL and cookieHeader. The
 * leading dot of a stored domain links the two paths: without it a cookie matches one host, with
 * it the subdomains too. Parsing and matching are static and touch no state, so the mutex guards
 * just the list, and helpers ending in Locked expect the caller to hold it.
 */
#include "gdata/GTMCookieStorage.h"
#include "gdata/GDataLogging.h"

#include <QDateTime>
#include <QHostAddress>

#include <algorithm>

namespace tw {
namespace {

// The identity of a stored cookie. The dot counts, so a host-only "example.com" cookie and a
// ".example.com" one of the same name and path live side by side.
bool sameCookie(const QNetworkCookie &a, const QNetworkCookie &b)
{
    return a.name() == b.name() && a.domain().compare(b.domain(), Qt::CaseInsensitive) == 0 && a.path() == b.path();
}

bool isComplete(const QNetworkCookie &cookie)
{
    return !cookie.name().isEmpty() && !cookie.domain().isEmpty() && !cookie.path().isEmpty();
}

// A name or value with a control character (CR, LF, NUL and the rest) would
// change the Cookie field it is written into.
bool holdsControlCharacter(const QNetworkCookie &cookie)
{
    const auto control = [](char c) { return uchar(c) < 0x20 || c == 0x7f; };
    const QByteArray name = cookie.name(), value = cookie.value();
    return std::any_of(name.begin(), name.end(), control) || std::any_of(value.begin(), value.end(), control);
}

// A session cookie has no date to compare and stays until it is deleted; a date equal to now
// already counts as expired.
bool hasExpired(const QNetworkCookie &cookie, const QDateTime &now)
{
    return !cookie.isSessionCookie() && cookie.expirationDate() <= now;
}

// RFC 6265 5.1.3: host equals domain, or ends with "." + domain and is a name, not an address.
bool domainMatches(const QString &host, const QString &domain)
{
    if (host == domain)
        return true;
    return host.endsWith(u'.' + domain) && QHostAddress(host).isNull();
}

// RFC 6265 5.1.4.
bool pathMatches(const QString &requestPath, const QString &cookiePath)
{
    if (requestPath == cookiePath)
        return true;
    // at() stays in range: the equal case has returned, so a request path that starts with the
    // cookie path is longer. "/docs" matches "/docs/a" but not "/docsearch".
    return requestPath.startsWith(cookiePath) && (cookiePath.endsWith(u'/') || requestPath.at(cookiePath.size()) == u'/');
}

QString requestPath(const QUrl &url)
{
    const QString path = url.path(QUrl::FullyEncoded);
    return path.isEmpty() ? QStringLiteral("/") : path;
}

// RFC 6265 5.1.4: the request path up to, not including, its last "/".
QString defaultPath(const QUrl &url)
{
    const QString path = requestPath(url);
    const qsizetype slash = path.lastIndexOf(u'/');
    // "/a/b/c" gives "/a/b"; "/a" has its last slash at 0 and gives "/".
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

} // namespace

QList<QNetworkCookie> GTMCookieStorage::cookiesFromSetCookie(const QByteArray &field, const QUrl &url)
{
    const QString host = url.host().toLower();
    QList<QNetworkCookie> result;
    if (host.isEmpty())
        return result;
    for (QNetworkCookie cookie : QNetworkCookie::parseCookies(field)) {
        if (cookie.name().isEmpty() || holdsControlCharacter(cookie))
            continue;
        QString domain = cookie.domain().toLower();
        // The dots go before the comparison and one is put back below, so ".example.com" and
        // "example.com" in the field mean the same.
        while (domain.startsWith(u'.'))
            domain.remove(0, 1);
        if (domain.isEmpty() || domain == host) {
            cookie.setDomain(host); // host-only
        } else if (domainMatches(host, domain) && domain.contains(u'.')) {
            // From host "a.example.com", Domain "example.com" is stored as ".example.com"; "com"
            // covers the host but has no inner dot, so that cookie is dropped.
            cookie.setDomain(u'.' + domain);
        } else {
            continue;
        }
        if (!cookie.path().startsWith(u'/'))
            cookie.setPath(defaultPath(url));
        result.append(cookie);
    }
    return result;
}

QByteArray GTMCookieStorage::cookieHeader(const QList<QNetworkCookie> &cookies)
{
    QByteArray header;
    for (const QNetworkCookie &cookie : cookies) {
        if (!header.isEmpty())
            header += "; ";
        header += cookie.toRawForm(QNetworkCookie::NameAndValueOnly);
    }
    return header;
}

bool GTMCookieStorage::cookieMatchesURL(const QNetworkCookie &cookie, const QUrl &url)
{
    const QString host = url.host().toLower();
    const QString domain = cookie.domain().toLower();
    // The dot chooses the rule: suffix match with the dot taken off, or plain equality for a
    // host-only cookie.
    const bool hostOk = domain.startsWith(u'.') ? domainMatches(host, domain.mid(1)) : host == domain;
    return hostOk && pathMatches(requestPath(url), cookie.path()) &&
        (!cookie.isSecure() || url.scheme().compare(u"https", Qt::CaseInsensitive) == 0);
}

void GTMCookieStorage::setCookies(const QList<QNetworkCookie> &cookies)
{
    std::lock_guard lock(m_mutex);
    removeExpiredCookiesLocked();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const QNetworkCookie &cookie : cookies) {
        if (holdsControlCharacter(cookie)) {
            qCWarning(lcGData, "Cookie refused: its name or value holds a control character");
            continue;
        }
        if (!isComplete(cookie)) {
            qCWarning(lcGData, "Cookie incomplete: %s", cookie.name().constData());
            continue;
        }
        // The twin is removed before the expiry test, which is how a server deletes a cookie. A
        // replaced cookie moves to the end of the list and so to the end of the Cookie field.
        const qsizetype old = indexOfLocked(cookie);
        if (old >= 0)
            m_cookies.removeAt(old);
        if (!hasExpired(cookie, now))
            m_cookies.append(cookie);
    }
}

void GTMCookieStorage::setCookiesFromResponse(const HTTPHeaders &headers, const QUrl &url)
{
    QList<QNetworkCookie> cookies;
    for (const auto &header : headers)
        if (header.first.compare("Set-Cookie", Qt::CaseInsensitive) == 0)
            cookies += cookiesFromSetCookie(header.second, url);
    if (!cookies.isEmpty())
        setCookies(cookies);
}

QList<QNetworkCookie> GTMCookieStorage::cookiesForURL(const QUrl &url)
{
    std::lock_guard lock(m_mutex);
    removeExpiredCookiesLocked();
    QList<QNetworkCookie> matches;
    for (const QNetworkCookie &cookie : std::as_const(m_cookies))
        if (cookieMatchesURL(cookie, url))
            matches.append(cookie);
    return matches;
}

std::optional<QNetworkCookie> GTMCookieStorage::cookieMatchingCookie(const QNetworkCookie &cookie)
{
    std::lock_guard lock(m_mutex);
    const qsizetype index = indexOfLocked(cookie);
    if (index < 0)
        return std::nullopt;
    return m_cookies.at(index);
}

void GTMCookieStorage::deleteCookie(const QNetworkCookie &cookie)
{
    std::lock_guard lock(m_mutex);
    const qsizetype index = indexOfLocked(cookie);
    if (index >= 0)
        m_cookies.removeAt(index);
}

void GTMCookieStorage::removeAllCookies()
{
    std::lock_guard lock(m_mutex);
    m_cookies.clear();
}

void GTMCookieStorage::removeExpiredCookies()
{
    std::lock_guard lock(m_mutex);
    removeExpiredCookiesLocked();
}

// The caller holds m_mutex. The mutex is not recursive, so calling the public removeExpiredCookies
// from a locked method would deadlock.
void GTMCookieStorage::removeExpiredCookiesLocked()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    m_cookies.removeIf([&](const QNetworkCookie &cookie) { return hasExpired(cookie, now); });
}

qsizetype GTMCookieStorage::indexOfLocked(const QNetworkCookie &cookie) const
{
    if (!isComplete(cookie)) {
        qCWarning(lcGData, "Invalid cookie (name:%s)", cookie.name().constData());
        return -1;
    }
    // setCookies keeps one cookie per identity, so the first match is the sole one.
    for (qsizetype i = 0; i < m_cookies.size(); ++i)
        if (sameCookie(m_cookies.at(i), cookie))
            return i;
    return -1;
}

} // namespace tw
