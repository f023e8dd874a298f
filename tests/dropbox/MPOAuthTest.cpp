// OAuth 1 parameters, the credential store and signatures, compared with
// oauthlib's base string and HMAC-SHA1.
#include "dropbox/MPOAuth.h"
#include "dropbox/MPURLEscaping.h"
#include "support/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace tw {
namespace {

using Params = std::vector<MPURLRequestParameter>;

// Hands the request to the Python script as one compact JSON argument and returns its answer, an
// object with the fields base, hmac and plaintext.
QJsonObject oracle(const QString &method, const QUrl &url, const Params &params, const QString &clientSecret,
                   const QString &tokenSecret)
{
    QJsonArray pairs;
    // The parameters travel as a list of pairs and not as an object, since a name may occur twice,
    // as a=2 and a=1 do below.
    for (const MPURLRequestParameter &p : params)
        pairs.append(QJsonArray{p.name, p.value});
    const QJsonObject input{{"method", method},
                            {"uri", url.toString(QUrl::FullyEncoded)},
                            {"params", pairs},
                            {"client_secret", clientSecret},
                            {"token_secret", tokenSecret}};
    QByteArray out;
    const int rc = test::run(QStringLiteral("/usr/bin/python3"),
                             {test::sourceDir() + QStringLiteral("/tests/dropbox/oauth_oracle.py"),
                              QString::fromUtf8(QJsonDocument(input).toJson(QJsonDocument::Compact))},
                             &out);
    // ASSERT cannot be used in a function that returns a value. After a failure the test goes on
    // and its comparisons run against whatever could be parsed.
    EXPECT_EQ(rc, 0) << out.toStdString();
    return QJsonDocument::fromJson(out).object();
}

MPOAuthCredentialConcreteStore store(const QString &secret, const QString &token = {}, const QString &tokenSecret = {})
{
    MPOAuthCredentialConcreteStore s({{kMPOAuthCredentialConsumerKey, QStringLiteral("ck")},
                                      {kMPOAuthCredentialConsumerSecret, secret},
                                      {kMPOAuthSignatureMethod, QStringLiteral("PLAINTEXT")}});
    // A null token, the default, means not linked and leaves both token fields unset. An empty but
    // non-null token would be set.
    if (!token.isNull()) {
        s.setAccessToken(token);
        s.setAccessTokenSecret(tokenSecret);
    }
    return s;
}

TEST(MPURLRequestParameter, SortsByNameThenValueAndSignsLast)
{
    // The parameters are given unsorted, with one name used twice. They come out as a=1, a=2, b=2:
    // ordered by name first and by value where the names are equal.
    MPOAuthURLRequest request(QUrl(QStringLiteral("https://h.example/1/x")), {{"b", "2"}, {"a", "2"}, {"a", "1"}});
    const URLRequest signed_ = request.urlRequestSignedWithSecret(QStringLiteral("cs&"), QStringLiteral("PLAINTEXT"));
    // The plaintext signature is the secret itself, escaped once when it is written into the
    // query, so "cs&" appears as cs%26.
    EXPECT_EQ(signed_.url.query(QUrl::FullyEncoded), QStringLiteral("a=1&a=2&b=2&oauth_signature=cs%26"));
    EXPECT_EQ(signed_.httpMethod, QByteArray("GET"));
    EXPECT_TRUE(signed_.body.isEmpty());
}

TEST(MPURLRequestParameter, QueryParsing)
{
    // A name runs up to the next equals sign, even across an ampersand, so "a&b=c" is one
    // parameter named "a&b". A last piece without an equals sign, here z, becomes a name with a
    // null value, the same as "e=" gives.
    const Params parsed = MPURLRequestParameter::parametersFromString(QStringLiteral("x=1&y=%7E&a&b=c&e=&z"));
    const Params expected = {{"x", "1"}, {"y", "~"}, {"a&b", "c"}, {"e", QString()}, {"z", QString()}};
    EXPECT_EQ(parsed, expected);
    EXPECT_TRUE(MPURLRequestParameter::parameterDictionaryFromString(QString()).isEmpty());
    EXPECT_EQ(MPURLRequestParameter::parameterStringForParameters({}), QString());
    // A null value still writes the equals sign, so the parameter keeps its place in the query and
    // in the signature.
    EXPECT_EQ(MPURLRequestParameter(QStringLiteral("n"), QString()).URLEncodedParameterString(), QStringLiteral("n="));
}

TEST(MPOAuthCredentialStore, ParametersAndSigningKey)
{
    const auto anonymous = store(QStringLiteral("c s"));
    // Five parameters without a token and six with one: oauth_token is left out entirely when
    // there is none, and otherwise takes the second place.
    EXPECT_EQ(anonymous.oauthParameters().size(), 5u);
    // Both secrets are escaped and then joined by an ampersand. The ampersand stays when there is
    // no token secret, so "c s" alone gives "c%20s&".
    EXPECT_EQ(anonymous.signingKey(), QStringLiteral("c%20s&"));
    const auto linked = store(QStringLiteral("c s"), QStringLiteral("tok"), QStringLiteral("t&s"));
    const Params parameters = linked.oauthParameters();
    ASSERT_EQ(parameters.size(), 6u);
    const QStringList names = {"oauth_consumer_key", "oauth_token", "oauth_signature_method",
                               "oauth_timestamp",    "oauth_nonce", "oauth_version"};
    for (size_t i = 0; i < parameters.size(); ++i)
        EXPECT_EQ(parameters[i].name, names[qsizetype(i)]);
    // The nonce has the length of a UUID written with hyphens and without braces, in upper case.
    EXPECT_EQ(parameters[4].value.size(), 36);
    EXPECT_EQ(parameters[4].value, parameters[4].value.toUpper());
    // Every call makes a new nonce, so a caller that needs the same value twice has to keep the
    // parameter.
    EXPECT_NE(linked.oauthNonceParameter().value, linked.oauthNonceParameter().value);
    EXPECT_EQ(linked.signingKey(), QStringLiteral("c%20s&t%26s"));
}

TEST(MPOAuthCredentialStore, TimestampsPast2038)
{
    auto s = store(QStringLiteral("x"));
    s.setClock([] { return QDateTime(QDate(2040, 1, 1), QTime(0, 0), Qt::UTC); });
    // 1 January 2040 is 25567 days after the epoch, and 25567 times 86400 is 2208988800. That
    // exceeds 2147483647, the largest signed 32-bit value, so a narrower type would overflow.
    EXPECT_EQ(s.timestamp(), QStringLiteral("2208988800"));
}

TEST(MPOAuthSignature, PlaintextWithoutTokenEndsInEscapedAmpersand)
{
    const auto s = store(QStringLiteral("sec"));
    MPOAuthURLRequest request(QUrl(QStringLiteral("https://h.example/1/account/info")), s.oauthParameters());
    const URLRequest r = request.urlRequestSignedWithSecret(s.signingKey(), s.signatureMethod());
    // The signing key "sec&" ends in the separator, which must arrive as %26. A bare ampersand
    // would end the parameter and shorten the signature.
    EXPECT_TRUE(r.url.query(QUrl::FullyEncoded).endsWith(QStringLiteral("&oauth_signature=sec%26")));
    EXPECT_FALSE(r.url.query().contains(QStringLiteral("oauth_token")));
}

TEST(MPOAuthSignature, BaseStringAndHmacEqualOauthlib)
{
    // The cases cover an escaped space in the path, an ampersand inside a value, a port that is
    // not the default, a repeated name, an address without a path, empty secrets and a value that
    // contains a percent sign. That last value, %41, must be escaped as %2541 and not be taken for
    // an A.
    const struct {
        const char *method;
        const char *url;
        Params params;
        const char *cs;
        const char *ts;
    } cases[] = {
        {"GET",
         "https://api.example.com/1/metadata/dropbox/a%20b",
         {{"locale", "en"}, {"oauth_nonce", "N"}, {"hash", "a b&c"}},
         "cs",
         "ts"},
        {"POST",
         "https://api.example.com:8443/1/fileops/move",
         {{"from_path", "/\xC3\xA9/x"}, {"to_path", "/~y"}, {"b", "2"}, {"a", "2"}, {"a", "1"}},
         "c&s=",
         "t s"},
        {"GET", "https://api.example.com", {{"q", "%41"}}, "", ""},
    };
    for (const auto &c : cases) {
        const QUrl url(QString::fromLatin1(c.url));
        Params params = c.params;
        for (auto &p : params)
            p.value = QString::fromUtf8(p.value.toLatin1());
        MPOAuthURLRequest request(url, params);
        request.setHTTPMethod(QString::fromLatin1(c.method));
        // The signature functions expect a string of sorted parameters and do not sort it
        // themselves, so the test does. The script receives the parameters in table order.
        Params sorted = params;
        std::sort(sorted.begin(), sorted.end());
        const QString parameterString = MPURLRequestParameter::parameterStringForParameters(sorted);
        // Each secret is escaped before the join: "c&s=" and "t s" give "c%26s%3D&t%20s", and two
        // empty secrets give a single ampersand.
        const QString ourKey = stringByAddingURIPercentEscapes(QString::fromLatin1(c.cs)) + u'&' +
            stringByAddingURIPercentEscapes(QString::fromLatin1(c.ts));
        const QJsonObject theirs =
            oracle(request.HTTPMethod(), url, params, QString::fromLatin1(c.cs), QString::fromLatin1(c.ts));
        // The base string is compared before the HMAC, because a difference in the text is
        // readable while a wrong digest does not tell where it came from.
        EXPECT_EQ(MPOAuthSignatureParameter::signatureBaseString(parameterString, request), theirs.value("base").toString())
            << c.url;
        const MPURLRequestParameter hmac =
            MPOAuthSignatureParameter::make(parameterString, ourKey, request, QStringLiteral("HMAC-SHA1"));
        EXPECT_EQ(hmac.value, theirs.value("hmac").toString()) << c.url;
        EXPECT_EQ(MPOAuthSignatureParameter::make(parameterString, ourKey, request, QStringLiteral("PLAINTEXT")).value,
                  theirs.value("plaintext").toString())
            << c.url;
    }
}

TEST(MPOAuthSignature, PostCarriesParametersInTheBody)
{
    MPOAuthURLRequest request(QUrl(QStringLiteral("https://h.example/1/fileops/delete")),
                              {{"root", "dropbox"}, {"path", "/a b"}});
    // The method decides where the parameters go: into the query for GET, into the body for POST.
    // It therefore has to be set before signing.
    request.setHTTPMethod(QStringLiteral("POST"));
    const URLRequest r = request.urlRequestSignedWithSecret(QStringLiteral("k&"), QStringLiteral("PLAINTEXT"));
    EXPECT_EQ(r.url.query(), QString());
    // The signature is appended after sorting. By name it would come before path and root, yet it
    // stands last. Spaces are written as %20 and not as a plus sign, which matches the escaping
    // used for the signature.
    EXPECT_EQ(r.body, QByteArray("path=%2Fa%20b&root=dropbox&oauth_signature=k%26"));
    EXPECT_EQ(r.value("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    EXPECT_EQ(r.value("Content-Length"), QByteArray::number(r.body.size()));
}

TEST(MPOAuthSignature, Misuse)
{
    MPOAuthURLRequest request(QUrl(QStringLiteral("https://h.example/")), {{"a", "1"}});
    try {
        // The HTTP method is still the default GET here, so the signature method is the one thing
        // that can be refused.
        request.urlRequestSignedWithSecret(QStringLiteral("k&"), QStringLiteral("RSA-SHA1"));
        // Reached only if nothing was thrown; without it a missing exception would let the test
        // pass.
        FAIL();
    } catch (const MPOAuthException &e) {
        EXPECT_EQ(e.name, QStringLiteral("Unsupported Signature Method"));
    }
    // Now the signature method is a supported one, so the exception has to come from the HTTP
    // method, which is named in the reason.
    request.setHTTPMethod(QStringLiteral("PUT"));
    try {
        request.urlRequestSignedWithSecret(QStringLiteral("k&"), QStringLiteral("PLAINTEXT"));
        FAIL();
    } catch (const MPOAuthException &e) {
        EXPECT_EQ(e.name, QStringLiteral("UnhandledHTTPMethodException"));
        EXPECT_EQ(e.reason, QStringLiteral("The requested HTTP method, PUT, is not supported"));
    }
}

TEST(MPOAuthURL, NormalizedStringAndDomainMatching)
{
    // An empty path is written as a slash, and a path that is present is kept as it is.
    EXPECT_EQ(absoluteNormalizedString(QUrl(QStringLiteral("https://h.example"))), QStringLiteral("https://h.example/"));
    EXPECT_EQ(absoluteNormalizedString(QUrl(QStringLiteral("https://h.example/p"))), QStringLiteral("https://h.example/p"));
    // A domain matches hosts below it, with or without a leading dot. The bare host example.com
    // matches just the form with the dot. The domain has to be the end of the host, so
    // example.com.evil fails, and an IP address must be equal as a whole: 0.0.1 is no parent of
    // 10.0.0.1.
    const struct {
        const char *url;
        const char *domain;
        bool match;
    } cases[] = {{"https://api.example.com/", "example.com", true},
                 {"https://api.example.com/", ".example.com", true},
                 {"https://example.com/", ".example.com", true},
                 {"https://example.com/", "example.com", false},
                 {"https://example.com.evil/", "example.com", false},
                 {"https://10.0.0.1/", "10.0.0.1", true},
                 {"https://10.0.0.1/", "0.0.1", false}};
    for (const auto &c : cases)
        EXPECT_EQ(domainMatches(QUrl(QString::fromLatin1(c.url)), QString::fromLatin1(c.domain)), c.match)
            << c.url << " " << c.domain;
}

} // namespace
} // namespace tw
