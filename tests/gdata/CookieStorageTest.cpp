// The fetcher's cookie storage: which cookies go back to which URL, checked
// against python3's http.cookiejar on a table of Set-Cookie fields and URLs,
// and the storage's own rules (replacement, expiry).
#include "gdata/GTMCookieStorage.h"
#include "GDataTestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace tw {
namespace {

struct CookieCase {
    const char *setURL;
    const char *setCookie;
    const char *url;
    // Where RFC 6265 and the jar's Netscape rules part: our answer.
    const char *rfc6265 = nullptr;
};

// Host-only and domain cookies, parent domains, paths on and off "/"
// boundaries, secure cookies over http, a Domain that does not cover the
// setting host, a top-level Domain, default paths.
const CookieCase kCases[] = {
    {"https://docs.example.com/a", "a=1", "https://docs.example.com/b"},
    // A cookie without Domain goes back only to the host that set it.
    {"https://docs.example.com/a", "a=1", "https://www.docs.example.com/", ""},
    {"https://docs.example.com/a", "a=1", "https://example.com/"},
    {"https://docs.example.com/", "d=2; Domain=.example.com", "https://www.example.com/"},
    {"https://docs.example.com/", "d=2; Domain=example.com", "https://example.com/x"},
    {"https://docs.example.com/", "d=2; Domain=example.com", "https://badexample.com/"},
    {"https://docs.example.com/", "e=3; Domain=le.com", "https://le.com/"},
    {"https://docs.example.com/", "o=4; Domain=other.org", "https://other.org/"},
    {"https://docs.example.com/", "t=5; Domain=com", "https://www.com/"},
    {"https://docs.example.com/", "p=6; Path=/foo", "https://docs.example.com/foo"},
    {"https://docs.example.com/", "p=6; Path=/foo", "https://docs.example.com/foo/bar"},
    {"https://docs.example.com/", "p=6; Path=/foo", "https://docs.example.com/foobar"},
    {"https://docs.example.com/", "p=6; Path=/foo/", "https://docs.example.com/foo/x"},
    {"https://docs.example.com/dir/page", "q=7", "https://docs.example.com/dir/other"},
    {"https://docs.example.com/dir/page", "q=7", "https://docs.example.com/elsewhere"},
    {"https://docs.example.com/", "s=8; Secure", "http://docs.example.com/"},
    {"https://docs.example.com/", "s=8; Secure", "https://docs.example.com/"},
    {"https://docs.example.com/", "x=9; Max-Age=0", "https://docs.example.com/"},
    {"https://docs.example.com/", "y=10; Expires=Wed, 09 Jun 2021 10:18:14 GMT", "https://docs.example.com/"},
    {"https://docs.example.com/", "z=11; Expires=Wed, 09 Jun 2100 10:18:14 GMT; HttpOnly", "https://docs.example.com/"},
};

TEST(CookieStorageTest, MatchesLikePythonsCookieJar)
{
    QJsonArray cases;
    QStringList ours;
    for (const CookieCase &c : kCases) {
        cases.append(QJsonObject{{"set", c.setURL}, {"cookie", c.setCookie}, {"url", c.url}});
        GTMCookieStorage storage;
        storage.setCookiesFromResponse({{"Set-Cookie", c.setCookie}}, QUrl(QString::fromLatin1(c.setURL)));
        ours << QString::fromLatin1(GTMCookieStorage::cookieHeader(storage.cookiesForURL(QUrl(QString::fromLatin1(c.url)))));
    }
    const QJsonArray theirs =
        QJsonDocument::fromJson(test::runOracleWithInput(QStringLiteral("cookies.py"), QJsonDocument(cases).toJson())).array();
    ASSERT_EQ(theirs.size(), qsizetype(std::size(kCases)));
    for (qsizetype i = 0; i < theirs.size(); ++i)
        EXPECT_EQ(ours[i], kCases[i].rfc6265 ? QString::fromLatin1(kCases[i].rfc6265) : theirs[i].toString())
            << kCases[i].setCookie << " set by " << kCases[i].setURL << " sent to " << kCases[i].url;
}

TEST(CookieStorageTest, ReplacesByNameDomainAndPathAndExpiresByDate)
{
    GTMCookieStorage storage;
    const QUrl url(QStringLiteral("https://docs.example.com/"));
    storage.setCookiesFromResponse({{"Set-Cookie", "a=1"}, {"Set-Cookie", "b=2; Path=/x"}}, url);
    storage.setCookiesFromResponse({{"Set-Cookie", "a=3"}}, url);
    EXPECT_EQ(GTMCookieStorage::cookieHeader(storage.cookiesForURL(QUrl("https://docs.example.com/x/y"))), "b=2; a=3");
    storage.setCookiesFromResponse({{"Set-Cookie", "a=gone; Max-Age=0"}}, url);
    EXPECT_EQ(GTMCookieStorage::cookieHeader(storage.cookiesForURL(QUrl("https://docs.example.com/x/y"))), "b=2");
    const auto cookies = storage.cookiesForURL(QUrl("https://docs.example.com/x"));
    ASSERT_EQ(cookies.size(), 1);
    EXPECT_TRUE(storage.cookieMatchingCookie(cookies.first()));
    storage.deleteCookie(cookies.first());
    EXPECT_TRUE(storage.cookiesForURL(QUrl("https://docs.example.com/x")).isEmpty());
}

TEST(CookieStorageTest, IncompleteCookiesAreSkippedNotFatal)
{
    GTMCookieStorage storage;
    QNetworkCookie noDomain("n", "v");
    storage.setCookies({noDomain});
    EXPECT_FALSE(storage.cookieMatchingCookie(noDomain));
    EXPECT_TRUE(GTMCookieStorage::cookiesFromSetCookie("=v; Domain=x", QUrl("https://a.example/")).isEmpty());
    EXPECT_TRUE(GTMCookieStorage::cookiesFromSetCookie("a=b", QUrl("file:///x")).isEmpty());
}

// A control character in a name or value would change the Cookie field:
// such cookies are neither stored nor sent, from a reply or set directly.
TEST(CookieStorageTest, CookiesWithControlCharactersAreRefused)
{
    const QUrl url("https://docs.example.com/feeds");
    for (const QByteArray &field : {QByteArray("a\rb=c"), QByteArray("a=b\rX-Injected: 1"), QByteArray("a=b\x01c"),
                                    QByteArray("a\x7f=b"), QByteArray("a=b\0c", 5)}) {
        SCOPED_TRACE(field.toPercentEncoding().toStdString());
        GTMCookieStorage storage;
        storage.setCookiesFromResponse({{"Set-Cookie", field + "; Path=/"}, {"Set-Cookie", "good=1"}}, url);
        EXPECT_EQ(GTMCookieStorage::cookieHeader(storage.cookiesForURL(url)), QByteArray("good=1"));
        const qsizetype equals = field.indexOf('=');
        QNetworkCookie direct(field.left(equals), field.mid(equals + 1));
        direct.setDomain("docs.example.com");
        direct.setPath("/");
        storage.setCookies({direct});
        EXPECT_EQ(GTMCookieStorage::cookieHeader(storage.cookiesForURL(url)), QByteArray("good=1"));
    }
}

} // namespace
} // namespace tw
