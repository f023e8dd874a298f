// OAuth 2 against the fake provider (python3-oauthlib's server behind it):
// expiry with an injected clock, one refresh for many requests, a revoked
// grant, the https and host rules for the bearer token, the persistence
// string, the class helpers, and the sign-in flow driven without a screen.
#include "GDataFake.h"
#include "support/TestSupport.h"
#include "gdata/GTMHTTPFetcher.h"
#include "gdata/GTMOAuth2Authentication.h"
#include "gdata/GTMOAuth2Settings.h"
#include "gdata/GTMOAuth2SignIn.h"
#include "platform/core/Clock.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>

namespace tw {
namespace {

const QString kClientID = QStringLiteral("tidewren-test-client");
const QString kClientSecret = QStringLiteral("tidewren-test-secret");

using Outcome = test::FetchOutcome;
using test::fetch;

QString describe(const std::optional<Error> &error) { return error ? error->description() : QString(); }

// Counts the posts of one notification name from one sender.
class NotificationCount {
public:
    // The handler captures this, so the object must stay at its address while it is registered.
    // m_token is declared after m_count: the counter exists before the observer is added and is
    // destroyed after the token. With a null sender, posts from any sender are counted.
    NotificationCount(const char *name, const void *sender)
        : m_token(NotificationCenter::defaultCenter().addObserver(
              QString::fromLatin1(name), [this](const Notification &) { ++m_count; }, sender))
    {
    }
    int count() const { return m_count; }

private:
    // Atomic, so that a post delivered on another thread can be counted while the test reads the
    // value.
    std::atomic<int> m_count{0};
    NotificationCenter::Token m_token;
};

// A reachability source the test switches.
class FakeReachability : public NetworkReachability {
public:
    // Shared by all instances: it holds the handler of the source started last, which lets a test
    // report a loss or return of the network by calling it. It is empty before a start and after a
    // stop.
    static inline Handler current;
    bool start(Handler handler) override
    {
        current = std::move(handler);
        return true;
    }
    void stop() override { current = nullptr; }
};

// One sign-in run: what the "screen" was asked to show and how it ended.
struct SignInRun {
    // The run owns the sign-in, and the sign-in's callbacks hold the run weakly. A strong
    // reference there would form a cycle that keeps both alive.
    std::shared_ptr<GTMOAuth2SignIn> signIn;
    // Keeps the last page asked for; a request to close raises closes and leaves this value as it
    // was.
    std::optional<URLRequest> shown;
    int closes = 0;
    int finishes = 0;
    std::optional<Error> error;
};

class OAuth2Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_fake.started()) << m_fake.error().toStdString();
        const QString host = m_fake.url(QStringLiteral("/")).authority();
        UserDefaults &defaults = UserDefaults::standard();
        defaults.setObject(host, QString::fromLatin1(GTMOAuth2Settings::kAccountsHostKey));
        defaults.setObject(host, QString::fromLatin1(GTMOAuth2Settings::kAPIHostKey));
        defaults.setObject(QStringLiteral("127.0.0.1"), QString::fromLatin1(GTMOAuth2Settings::kProviderDomainKey));
        defaults.setObject(QVariantList{QStringLiteral("127.0.0.1")},
                           QString::fromLatin1(GTMOAuth2Settings::kAuthorizedHostsKey));
    }

    void TearDown() override
    {
        // The defaults and the reachability factory are shared by the whole process. Left set,
        // they would carry this fake's address or a test's source over into the next test.
        for (const char *key : {GTMOAuth2Settings::kAccountsHostKey, GTMOAuth2Settings::kAPIHostKey,
                                GTMOAuth2Settings::kProviderDomainKey, GTMOAuth2Settings::kAuthorizedHostsKey})
            UserDefaults::standard().removeObjectForKey(QString::fromLatin1(key));
        NetworkReachability::setFactory(nullptr);
    }

    // Each call makes a new object without tokens. Its scope "docs" is the start of the scope
    // strings that the sign-in tests expect.
    std::shared_ptr<GTMOAuth2Authentication> newAuthentication() const
    {
        return GTMOAuth2SignIn::standardGoogleAuthenticationForScope(QStringLiteral("docs"), kClientID, kClientSecret);
    }

    std::shared_ptr<SignInRun> startSignIn(const std::shared_ptr<GTMOAuth2Authentication> &auth) const
    {
        auto run = std::make_shared<SignInRun>();
        // Both callbacks lock this weak pointer, so one that comes after the run is gone does
        // nothing.
        std::weak_ptr<SignInRun> weak = run;
        run->signIn = GTMOAuth2SignIn::create(
            auth, GTMOAuth2SignIn::googleAuthorizationURL(),
            [weak](GTMOAuth2SignIn &, const std::optional<URLRequest> &request) {
                // A request means a page to show; no request means that the window should close.
                // The casts to void give both branches of the conditional the same type.
                if (const auto r = weak.lock())
                    request ? void(r->shown = request) : void(++r->closes);
            },
            [weak](GTMOAuth2SignIn &, const std::shared_ptr<GTMOAuth2Authentication> &, const std::optional<Error> &error) {
                if (const auto r = weak.lock()) {
                    ++r->finishes;
                    r->error = error;
                }
            });
        EXPECT_TRUE(run->signIn->startSigningIn());
        return run;
    }

    // What a browser on the sign-in page shows after Approve or Deny.
    struct Page {
        QUrl url;
        QString title;
        QUrl redirect; // the Location of a redirect answer
    };
    // Plays the user's click: it loads the shown URL again with approve=1 or deny=1 added to its
    // query. The outcome is given back as a page, and the test itself decides whether to pass it
    // to the sign-in.
    Page answerPage(const URLRequest &shown, const char *choice) const
    {
        Page page;
        page.url = shown.url;
        // FullyEncoded keeps the escapes of the original query, such as %3A in redirect_uri, so
        // the provider gets the same parameters as the first time.
        page.url.setQuery(shown.url.query(QUrl::FullyEncoded) + QLatin1String("&") + QLatin1String(choice) + "=1");
        auto fetcher = GTMHTTPFetcher::fetcherWithURL(page.url);
        const Outcome outcome = fetch(fetcher);
        // A redirect answer was followed: the page that answered is the redirect URI's.
        if (fetcher->response() && fetcher->response()->url.path() != page.url.path())
            page.redirect = fetcher->response()->url;
        // The title is HTML text, so an & between code and state arrives as &amp; and has to be
        // turned back before the sign-in can split the parameters. Without a title element,
        // page.title stays empty.
        const QRegularExpression title(QStringLiteral("<title>(.*)</title>"));
        const auto match = title.match(QString::fromUtf8(outcome.data));
        if (match.hasMatch())
            page.title = match.captured(1).replace(QLatin1String("&amp;"), QLatin1String("&"));
        return page;
    }

    // A full sign-in by the title answer; the authentication then holds tokens.
    std::shared_ptr<GTMOAuth2Authentication> signedIn(const QString &tokenQuery = {}) const
    {
        auto auth = newAuthentication();
        if (!tokenQuery.isEmpty()) {
            QUrl url = auth->tokenURL();
            url.setQuery(tokenQuery);
            auth->setTokenURL(url);
        }
        const auto run = startSignIn(auth);
        EXPECT_TRUE(run->shown);
        // The title answer only starts the token request, so the run is not complete when
        // titleChanged() returns. The wait below lets the event loop run until the finish callback
        // has come.
        const Page page = answerPage(*run->shown, "approve");
        EXPECT_TRUE(run->signIn->titleChanged(page.title, page.url)) << page.title.toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return run->finishes > 0; }, tw::test::workWaitMs()));
        EXPECT_FALSE(run->error) << describe(run->error).toStdString();
        return auth;
    }

    // Counts from the start of the fake, including the requests made by signedIn(). Tests
    // therefore note the number first and compare the difference.
    int tokenRequests() const { return m_fake.requests(QStringLiteral("/o/oauth2/token")).size(); }

    test::GDataFake m_fake;
};

// ---- class helpers

TEST_F(OAuth2Test, ResponseStringsDecodeAsTheProviderWritesThem)
{
    struct Case {
        const char *text;
        QVariantMap expected;
    };
    // The cases fix four rules: a name without "=" gets an empty value, the last of two equal
    // names wins, "+" stays a plus sign and is not read as a blank, and a value is split at its
    // first "=" only, so "4/abc=def" stays whole.
    const Case cases[] = {
        {"a=1&b&c=x%20y", {{"a", "1"}, {"b", ""}, {"c", "x y"}}},
        {"a=1&a=2", {{"a", "2"}}},
        {"x+y=%E2%82%AC", {{"x+y", QString::fromUtf8("\u20ac")}}},
        {"code=4/abc=def&state=s", {{"code", "4/abc=def"}, {"state", "s"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const auto dict = GTMOAuth2Authentication::dictionaryWithResponseString(QString::fromUtf8(c.text));
        ASSERT_TRUE(dict);
        EXPECT_EQ(*dict, c.expected);
    }
    // A null string or empty data gives no dictionary at all, which a caller can tell apart from
    // an empty one.
    EXPECT_FALSE(GTMOAuth2Authentication::dictionaryWithResponseString(QString()));
    EXPECT_FALSE(GTMOAuth2Authentication::dictionaryWithResponseData(QByteArray()));
    EXPECT_EQ(GTMOAuth2Authentication::unencodedOAuthParameterForString(QStringLiteral("a+b%20c")), "a+b c");
}

TEST_F(OAuth2Test, ValuesAreEscapedForURIsAndParametersSortedIgnoringCase)
{
    // Only letters, digits and - . _ ~ stay as they are. Other characters are escaped byte by byte
    // in UTF-8, so one accented letter becomes two escapes, %C3%A9.
    const std::pair<const char *, const char *> cases[] = {
        {"abcXYZ019-._~", "abcXYZ019-._~"},
        {"a b", "a%20b"},
        {"!*'();:@&=+$,/?%#[]", "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D"},
        {"\xc3\xa9", "%C3%A9"},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(GTMOAuth2Authentication::encodedOAuthValueForString(QString::fromUtf8(in)), QString::fromLatin1(out)) << in;
    EXPECT_TRUE(GTMOAuth2Authentication::encodedOAuthValueForString(QString()).isNull());
    EXPECT_EQ(
        GTMOAuth2Authentication::encodedQueryParametersForDictionary({{"b", "2"}, {"A", "1"}, {"c", "x y"}, {"n", qlonglong(5)}}),
        "A=1&b=2&c=x%20y&n=5");
    EXPECT_EQ(GTMOAuth2Authentication::scopeWithStrings({QStringLiteral("s1"), QStringLiteral("s2")}), "s1 s2");
    EXPECT_EQ(GTMOAuth2Authentication::scopeWithStrings({}), "");
}

TEST_F(OAuth2Test, JSONRepliesReadOnlyAsObjects)
{
    const auto token = GTMOAuth2Authentication::dictionaryWithJSONData(R"({"access_token":"t","expires_in":59})");
    ASSERT_TRUE(token);
    EXPECT_EQ(token->value("access_token").toString(), "t");
    EXPECT_EQ(token->value("expires_in").toLongLong(), 59);
    // Valid JSON that is not an object is refused just like broken or empty text, and so is a
    // form-encoded reply.
    for (const char *bad : {"[1,2]", "\"text\"", "{\"a\":", "", "access_token=t"})
        EXPECT_FALSE(GTMOAuth2Authentication::dictionaryWithJSONData(bad)) << bad;
}

TEST_F(OAuth2Test, PersistenceStringKeepsTheAccessTokenOnlyWithoutARefreshToken)
{
    auto auth = newAuthentication();
    auth->setKeysForResponseDictionary({{"access_token", "at"},
                                        {"refresh_token", "rt/1"},
                                        {"email", "a@b.c"},
                                        {"isVerified", "1"},
                                        {"expires_in", qlonglong(3600)}});
    // The access token and the expiry are left out, because the refresh token can fetch new ones.
    // Names are sorted and values escaped: "rt/1" becomes rt%2F1.
    EXPECT_EQ(auth->persistenceResponseString(), "email=a%40b.c&isVerified=1&refresh_token=rt%2F1&serviceProvider=Google");

    auto restored = newAuthentication();
    // reset() keeps the service provider, so that is cleared separately. What the checks below
    // find was then put there by the string.
    restored->reset();
    restored->setServiceProvider(QString());
    restored->setKeysForPersistenceResponseString(auth->persistenceResponseString());
    EXPECT_EQ(restored->refreshToken(), "rt/1");
    EXPECT_TRUE(restored->accessToken().isNull());
    EXPECT_EQ(restored->userEmail(), "a@b.c");
    // A refresh token alone is enough to authorize, but as there is no access token yet, a refresh
    // has to come first.
    EXPECT_TRUE(restored->canAuthorize());
    EXPECT_TRUE(restored->shouldRefreshAccessToken());

    // Without a refresh token the access token is the only credential left, so now it is part of
    // the string.
    auth->setRefreshToken(QString());
    EXPECT_EQ(auth->persistenceResponseString(), "access_token=at&email=a%40b.c&isVerified=1&serviceProvider=Google");
}

TEST_F(OAuth2Test, RepliesMergeTokensAndExpiry)
{
    auto auth = newAuthentication();
    const QDateTime start = QDateTime::currentDateTimeUtc();
    // A fixed clock makes the expiry exact: 3600 seconds give start + 3600, however long the test
    // takes.
    auth->setDateSource([start] { return start; });
    NotificationCount changed(GTMOAuth2Authentication::kGTMOAuth2RefreshTokenChanged, auth.get());

    auth->setKeysForResponseDictionary({{"access_token", "a1"}, {"refresh_token", "r1"}, {"expires_in", qlonglong(3600)}});
    EXPECT_EQ(auth->expirationDate(), start.addSecs(3600));
    EXPECT_FALSE(auth->shouldRefreshAccessToken());
    EXPECT_EQ(changed.count(), 1);

    // No "expires_in" in a reply: no stale expiry, so the next use refreshes.
    auth->setKeysForResponseDictionary({{"access_token", "a2"}, {"refresh_token", "r1"}});
    // The earlier expiry belonged to a1 and must not be applied to a2. An invalid date counts as
    // due for refresh.
    EXPECT_FALSE(auth->expirationDate().isValid());
    EXPECT_TRUE(auth->shouldRefreshAccessToken());
    // r1 arrived again with the same value, so no change is announced. Only r2 below raises the
    // count to 2.
    EXPECT_EQ(changed.count(), 1);

    auth->setKeysForResponseString(QStringLiteral("access_token=a3&expires_in=120&refresh_token=r2"));
    EXPECT_EQ(auth->expirationDate(), start.addSecs(120));
    EXPECT_EQ(changed.count(), 2);

    // Succeeds because there is a refresh token, and drops the access token so that the next use
    // must fetch one. After reset() there is no refresh token and the same call returns false.
    EXPECT_TRUE(auth->primeForRefresh());
    EXPECT_TRUE(auth->accessToken().isNull());
    EXPECT_TRUE(auth->canAuthorize());
    auth->reset();
    EXPECT_FALSE(auth->canAuthorize());
    EXPECT_FALSE(auth->primeForRefresh());
    EXPECT_EQ(auth->serviceProvider(), "Google");
}

TEST_F(OAuth2Test, DescriptionShowsNoSecret)
{
    auto auth = newAuthentication();
    auth->setKeysForResponseDictionary(
        {{"access_token", "secret-access"}, {"refresh_token", "secret-refresh"}, {"code", "secret-code"}});
    const QString text = auth->description();
    EXPECT_TRUE(text.startsWith("GTMOAuth2Authentication 0x")) << text.toStdString();
    // "secret-access" has 13 characters: the description gives the length of a token in place of
    // its text.
    EXPECT_TRUE(text.contains("accessToken=\"(13 characters)\"")) << text.toStdString();
    // Each value set above contains the word "secret", and so does the client secret, so this one
    // search covers them all.
    EXPECT_FALSE(text.contains("secret")) << text.toStdString();
    EXPECT_TRUE(GTMOAuth2Authentication::userAgent().startsWith("gtm-oauth2"));
}

// ---- authorizing against the fake

TEST_F(OAuth2Test, TokenExpiringWithin60SecondsIsRefreshedFirst)
{
    // One second on either side of the limit of 60: with 59 left the token is refreshed before
    // use, with 61 it is sent as it is.
    for (const int seconds : {59, 61}) {
        SCOPED_TRACE(seconds);
        const auto auth = signedIn();
        const QDateTime start = QDateTime::currentDateTimeUtc();
        // Set before setExpiresIn(), so that the expiry is counted from the fixed time. With a
        // running clock the 61 seconds could fall below the limit before the fetch starts.
        auth->setDateSource([start] { return start; });
        auth->setExpiresIn(seconds);
        const QString before = auth->accessToken();
        const int tokensBefore = tokenRequests();

        auto fetcher = GTMHTTPFetcher::fetcherWithURL(m_fake.url(QStringLiteral("/echo")));
        fetcher->setAuthorizer(auth);
        const Outcome outcome = fetch(fetcher);
        ASSERT_FALSE(outcome.error) << describe(outcome.error).toStdString();
        // /echo answers with the request headers as a JSON object, so this is the header that
        // really arrived.
        const QString sent = QJsonDocument::fromJson(outcome.data).object().value("Authorization").toString();
        EXPECT_EQ(sent, "Bearer " + auth->accessToken());
        EXPECT_EQ(tokenRequests() - tokensBefore, seconds < 60 ? 1 : 0);
        EXPECT_EQ(auth->accessToken() != before, seconds < 60);
    }
}

TEST_F(OAuth2Test, TwoRequestsDuringOneRefreshMakeOneTokenRequest)
{
    const auto auth = signedIn();
    // Drops the access token, so that both requests below have to wait for a refresh.
    ASSERT_TRUE(auth->primeForRefresh());
    const int tokensBefore = tokenRequests();
    QList<int> order;
    URLRequest first, second;
    first.url = second.url = m_fake.url(QStringLiteral("/echo"));
    // The request is signed in place, possibly after this call returns, so first and second must
    // live until both handlers have run.
    auth->authorizeRequest(first, [&](const std::optional<Error> &error) {
        EXPECT_FALSE(error) << describe(error).toStdString();
        order << 1;
    });
    EXPECT_TRUE(auth->isAuthorizingRequest(first));
    auth->authorizeRequest(second, [&](const std::optional<Error> &error) {
        EXPECT_FALSE(error) << describe(error).toStdString();
        order << 2;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return order.size() == 2; }, tw::test::workWaitMs()));
    // Waiting requests are answered in the order in which they asked.
    EXPECT_EQ(order, (QList<int>{1, 2}));
    EXPECT_EQ(tokenRequests() - tokensBefore, 1);
    EXPECT_EQ(first.value("Authorization"), "Bearer " + auth->accessToken().toUtf8());
    // Both carry the token from the single refresh.
    EXPECT_EQ(second.value("Authorization"), first.value("Authorization"));
}

// Fetchers on two threads ask one authentication during one refresh: one
// token request, and each is signed and answered on its own thread.
TEST_F(OAuth2Test, RefreshQueueAcrossThreads)
{
    const auto auth = signedIn();
    ASSERT_TRUE(auth->primeForRefresh());
    const int tokensBefore = tokenRequests();
    // Written by the worker threads and read by the test thread, hence atomic.
    std::atomic<int> signedOK{0}, wrongThread{0};
    QList<QThread *> threads;
    for (int t = 0; t < 2; ++t) {
        threads << QThread::create([&, t] {
            QThread *self = QThread::currentThread();
            auto fetcher = GTMHTTPFetcher::fetcherWithURL(m_fake.url(QStringLiteral("/echo?t=%1").arg(t)));
            fetcher->setAuthorizer(auth);
            fetcher->beginFetchWithCompletionHandler([&, self](const QByteArray &data, const std::optional<Error> &error) {
                if (QThread::currentThread() != self)
                    ++wrongThread;
                if (!error && QJsonDocument::fromJson(data).object().value("Authorization").toString().startsWith("Bearer "))
                    ++signedOK;
            });
            // The thread runs no event loop of its own, so the fetch advances only while this loop
            // processes events. The loop also keeps the fetcher alive until it is done.
            while (fetcher->isFetching())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        });
        threads.last()->start();
    }
    // wait() blocks the test thread without running its event loop, so the refresh and both
    // answers must get through without it.
    for (QThread *thread : threads) {
        EXPECT_TRUE(thread->wait(tw::test::workWaitMs()));
        delete thread;
    }
    EXPECT_EQ(signedOK, 2);
    EXPECT_EQ(wrongThread, 0);
    EXPECT_EQ(tokenRequests() - tokensBefore, 1);
}

TEST_F(OAuth2Test, RevokedGrantClearsTheRefreshTokenAndAsksForSignIn)
{
    const auto auth = signedIn();
    // Revokes the refresh token at the provider only. The authentication still holds it and learns
    // of the revocation at its next refresh.
    auto revoke = GTMHTTPFetcher::fetcherWithURL(m_fake.url(QStringLiteral("/o/oauth2/revoke")));
    revoke->setPostData("token=" + GTMOAuth2Authentication::encodedOAuthValueForString(auth->refreshToken()).toUtf8());
    ASSERT_FALSE(fetch(revoke).error);

    // Both counters start after the sign-in, so the token change that the sign-in itself caused is
    // not counted.
    NotificationCount signInRequired(GTMOAuth2Authentication::kGTMOAuth2SignInRequired, auth.get());
    NotificationCount tokenChanged(GTMOAuth2Authentication::kGTMOAuth2RefreshTokenChanged, auth.get());
    // Without this the access token would still be present and the fetch might not need a refresh.
    ASSERT_TRUE(auth->primeForRefresh());
    auto fetcher = GTMHTTPFetcher::fetcherWithURL(m_fake.url(QStringLiteral("/echo")));
    fetcher->setAuthorizer(auth);
    const Outcome outcome = fetch(fetcher);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code, 400);
    // The provider's JSON reply is kept in the error, so a caller can tell a revoked grant from
    // other failures with code 400.
    EXPECT_EQ(outcome.error->userInfo.value("json").toMap().value("error").toString(), "invalid_grant");
    EXPECT_TRUE(auth->refreshToken().isNull());
    EXPECT_FALSE(auth->canAuthorize());
    EXPECT_EQ(signInRequired.count(), 1);
    EXPECT_EQ(tokenChanged.count(), 1);
    // The fetch fails together with the refresh, so the request itself is not sent unsigned.
    EXPECT_TRUE(m_fake.requests(QStringLiteral("/echo")).isEmpty());
}

TEST_F(OAuth2Test, BearerTokenOnlyOverHttpsToAllowedHosts)
{
    auto auth = newAuthentication();
    auth->setAccessToken(QStringLiteral("at"));
    QUrl plain = m_fake.url(QStringLiteral("/echo"));
    plain.setScheme(QStringLiteral("http"));
    QUrl upper = m_fake.url(QStringLiteral("/echo"));
    upper.setScheme(QStringLiteral("HTTPS"));
    struct Case {
        const char *name;
        QUrl url;
        int code; // 0: signed
    };
    const Case cases[] = {
        {"http", plain, GTMOAuth2Errors::kUnauthorizableRequest},
        {"HTTPS", upper, 0},
        {"host not allowed", m_fake.url(QStringLiteral("/echo"), true), GTMOAuth2Errors::kUnauthorizableRequest}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        URLRequest request;
        request.url = c.url;
        // The outer optional says whether the handler has run, the inner one whether it got an
        // error. A single optional could not tell "still waiting" from "succeeded".
        std::optional<std::optional<Error>> result;
        auth->authorizeRequest(request, [&](const std::optional<Error> &error) { result = error; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, tw::test::workWaitMs()));
        EXPECT_EQ(result->has_value() ? int(result->value().code) : 0, c.code);
        // A refused request must also be left without the header, not just be reported as an
        // error.
        EXPECT_EQ(request.value("Authorization").isEmpty(), c.code != 0);
        if (c.code) {
            EXPECT_EQ(result->value().domain, GTMOAuth2Errors::domain());
        }
    }
    // A fetcher asked for the http URL fails before anything is sent.
    auto fetcher = GTMHTTPFetcher::fetcherWithURL(plain);
    fetcher->setAuthorizer(auth);
    const Outcome outcome = fetch(fetcher);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code, GTMOAuth2Errors::kUnauthorizableRequest);

    URLRequest request;
    request.url = plain;
    // Lifts the rule that refused this same http URL above. Called without a handler,
    // authorizeRequest() gives its result as the return value, and the header is already set.
    auth->setShouldAuthorizeAllRequests(true);
    EXPECT_TRUE(auth->authorizeRequest(request));
    EXPECT_EQ(request.value("Authorization"), "Bearer at");
}

TEST_F(OAuth2Test, NoAuthorizationReachesTheSecondHostAfterARedirect)
{
    auto auth = newAuthentication();
    auth->setAccessToken(QStringLiteral("at-redirect"));
    QUrl start = m_fake.url(QStringLiteral("/redirect"));
    // The whole target URL is percent-encoded so that it stays one value of the "to" parameter.
    start.setQuery(QStringLiteral("to=") +
                   QString::fromLatin1(QUrl::toPercentEncoding(m_fake.url(QStringLiteral("/echo"), true).toString())));
    auto fetcher = GTMHTTPFetcher::fetcherWithURL(start);
    fetcher->setAuthorizer(auth);
    const Outcome outcome = fetch(fetcher);
    ASSERT_FALSE(outcome.error) << describe(outcome.error).toStdString();
    EXPECT_FALSE(QJsonDocument::fromJson(outcome.data).object().contains("Authorization"));
    const auto redirect = m_fake.requests(QStringLiteral("/redirect"));
    ASSERT_EQ(redirect.size(), 1);
    // Shows that the first host did get the token. Otherwise its absence at the second host would
    // prove nothing.
    EXPECT_EQ(redirect[0].value("headers").toObject().value("Authorization").toString(), "Bearer at-redirect");
    int secondHost = 0;
    for (const QJsonObject &r : m_fake.requests()) {
        if (r.value("host").toString().startsWith("127.0.0.2")) {
            ++secondHost;
            EXPECT_FALSE(r.value("headers").toObject().contains("Authorization"));
        }
    }
    // The second host must really have been reached, as the check inside the loop would also pass
    // with no such request.
    EXPECT_EQ(secondHost, 1);
}

// A token endpoint that moves the request to another host: the refresh
// fails, and neither the client secret nor the refresh token goes there.
TEST_F(OAuth2Test, ATokenRequestMovedToAnotherHostSendsItsSecretsNowhere)
{
    // These two statuses tell a client to repeat the request with the same method and body, so
    // following them would carry the secrets along in the POST data.
    for (const char *status : {"307", "308"}) {
        SCOPED_TRACE(status);
        const auto auth = signedIn();
        // The token URL is changed only after signedIn(), whose own token request has to reach the
        // real endpoint.
        QUrl moved = m_fake.url(QStringLiteral("/redirect"));
        moved.setQuery(
            QStringLiteral("status=%1&to=").arg(QLatin1String(status)) +
            QString::fromLatin1(QUrl::toPercentEncoding(m_fake.url(QStringLiteral("/o/oauth2/token"), true).toString())));
        auth->setTokenURL(moved);
        ASSERT_TRUE(auth->primeForRefresh());
        auto fetcher = GTMHTTPFetcher::fetcherWithURL(m_fake.url(QStringLiteral("/echo")));
        fetcher->setAuthorizer(auth);
        const Outcome outcome = fetch(fetcher);
        EXPECT_TRUE(outcome.error);
        // The fake's log grows over both rounds, so the count is 1 after 307 and 2 after 308. It
        // shows that each token request was sent and answered with the redirect.
        EXPECT_EQ(m_fake.requests(QStringLiteral("/redirect")).size(), QByteArray(status) == "307" ? 1 : 2);
        for (const QJsonObject &r : m_fake.requests())
            EXPECT_FALSE(r.value("host").toString().startsWith("127.0.0.2")) << r.value("path").toString().toStdString();
    }
}

// ---- the sign-in flow

TEST_F(OAuth2Test, SignInByTitleFetchesTokensAndEmailOnce)
{
    auto auth = newAuthentication();
    // The sign-in object does not exist yet, so the posts are counted from any sender.
    NotificationCount signedInCount(GTMOAuth2SignIn::kGTMOAuth2UserSignedIn, nullptr);
    const auto run = startSignIn(auth);
    ASSERT_TRUE(run->shown);
    const QUrl shown = run->shown->url;
    EXPECT_EQ(shown.path(), "/o/oauth2/auth");
    // Compared in its encoded form, since the expected redirect_uri is written with its escapes.
    const QString query = shown.query(QUrl::FullyEncoded);
    for (const char *part : {"response_type=code", "client_id=tidewren-test-client", "code_challenge_method=S256",
                             "redirect_uri=urn%3Aietf%3Awg%3Aoauth%3A2.0%3Aoob"})
        EXPECT_TRUE(query.contains(QLatin1String(part))) << part;
    EXPECT_TRUE(query.contains("state=" + run->signIn->state()));
    EXPECT_EQ(auth->scope(), "docs " + GTMOAuth2SignIn::googleUserInfoEmailScope());

    const Page page = answerPage(*run->shown, "approve");
    ASSERT_TRUE(page.title.startsWith("Success code=")) << page.title.toStdString();
    EXPECT_TRUE(run->signIn->titleChanged(page.title, page.url));
    // The window is asked to close as soon as the title is accepted, before the tokens have
    // arrived.
    EXPECT_EQ(run->closes, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return run->finishes > 0; }, tw::test::workWaitMs()));
    EXPECT_FALSE(run->error) << describe(run->error).toStdString();
    EXPECT_EQ(auth->userEmail(), "reader@example.com");
    EXPECT_EQ(auth->userEmailIsVerified(), "1");
    EXPECT_FALSE(auth->refreshToken().isEmpty());
    EXPECT_FALSE(auth->accessToken().isEmpty());
    EXPECT_EQ(signedInCount.count(), 1);

    // A second answer is recognised but fetches nothing; closing reports nothing more.
    const int tokens = tokenRequests();
    EXPECT_TRUE(run->signIn->titleChanged(page.title, page.url));
    run->signIn->windowWasClosed();
    // Gives a wrongly started request or a late callback time to show up before the counts are
    // compared.
    QTest::qWait(100);
    EXPECT_EQ(tokenRequests(), tokens);
    EXPECT_EQ(run->finishes, 1);
    const auto userInfo = m_fake.requests(QStringLiteral("/oauth2/v1/userinfo"));
    ASSERT_EQ(userInfo.size(), 1);
    // The address is fetched with the new access token, so this request can only follow the token
    // reply.
    EXPECT_EQ(userInfo[0].value("headers").toObject().value("Authorization").toString(), "Bearer " + auth->accessToken());
}

TEST_F(OAuth2Test, ScopeGainsTheEmailScopeOnce)
{
    auto auth = newAuthentication();
    // Starting is enough to extend the scope. The second start finds the email scope already there
    // and must not add it again.
    startSignIn(auth)->signIn->cancelSigningIn();
    startSignIn(auth)->signIn->cancelSigningIn();
    EXPECT_EQ(auth->scope(), "docs " + GTMOAuth2SignIn::googleUserInfoEmailScope());
    auth->setScope(QString());
    startSignIn(auth)->signIn->cancelSigningIn();
    // A null scope is left null and does not turn into the email scope alone.
    EXPECT_TRUE(auth->scope().isNull());
}

TEST_F(OAuth2Test, ForeignAnswersAreRefused)
{
    const auto run = startSignIn(newAuthentication());
    ASSERT_TRUE(run->shown);
    const Page page = answerPage(*run->shown, "approve");
    QString wrongState = page.title;
    // Changes nothing but the state, so the refusal can only come from that mismatch; the code in
    // the title is still a real one.
    wrongState.replace("state=" + run->signIn->state(), QStringLiteral("state=forged"));
    QUrl elsewhere = page.url;
    elsewhere.setHost(QStringLiteral("127.0.0.2"));
    struct Case {
        const char *name;
        QString title;
        QUrl url;
    };
    const Case cases[] = {{"wrong state", wrongState, page.url},
                          {"another host", page.title, elsewhere},
                          {"no blank", QStringLiteral("Success"), page.url},
                          {"no code or error", QStringLiteral("Hello state=") + run->signIn->state(), page.url}};
    for (const Case &c : cases)
        EXPECT_FALSE(run->signIn->titleChanged(c.title, c.url)) << c.name;
    // A refused title leaves the sign-in open: it is not marked as handled, the finish callback
    // does not run and no code is sent to the token endpoint.
    EXPECT_FALSE(run->signIn->hasHandledCallback());
    EXPECT_EQ(run->finishes, 0);
    EXPECT_EQ(tokenRequests(), 0);
}

TEST_F(OAuth2Test, DenialAndClosedWindowEndTheSignIn)
{
    const auto denied = startSignIn(newAuthentication());
    ASSERT_TRUE(denied->shown);
    const Page page = answerPage(*denied->shown, "deny");
    EXPECT_TRUE(denied->signIn->titleChanged(page.title, page.url)) << page.title.toStdString();
    // No wait is needed: a denial needs no token request, so the finish callback has run by the
    // time titleChanged() returns.
    ASSERT_EQ(denied->finishes, 1);
    ASSERT_TRUE(denied->error);
    EXPECT_EQ(denied->error->domain, GTMOAuth2Errors::domain());
    EXPECT_EQ(denied->error->code, GTMOAuth2Errors::kTokenUnavailable);
    EXPECT_EQ(denied->error->userInfo.value("error").toString(), "access_denied");

    const auto closed = startSignIn(newAuthentication());
    closed->signIn->windowWasClosed();
    // Closing a second time must not report a second end.
    closed->signIn->windowWasClosed();
    ASSERT_EQ(closed->finishes, 1);
    EXPECT_EQ(closed->error->code, GTMOAuth2Errors::kWindowClosed);

    const auto failed = startSignIn(newAuthentication());
    ASSERT_TRUE(failed->shown);
    Error loadError;
    loadError.code = -1003;
    loadError.userInfo.insert(QStringLiteral("NSErrorFailingURLKey"), m_fake.url(QStringLiteral("/elsewhere")));
    // A load error ends the sign-in only if the failing URL is that of the shown page. An error
    // for another URL is left alone and returns false.
    EXPECT_FALSE(failed->signIn->loadFailedWithError(loadError));
    loadError.userInfo.insert(QStringLiteral("NSErrorFailingURLKey"), failed->shown->url);
    EXPECT_TRUE(failed->signIn->loadFailedWithError(loadError));
    ASSERT_EQ(failed->finishes, 1);
    EXPECT_EQ(failed->error->code, -1003);
    EXPECT_EQ(failed->closes, 1);

    const auto cancelled = startSignIn(newAuthentication());
    // Cancelling asks for the window to be closed but does not call the finish callback, and the
    // window closing afterwards does not call it either.
    cancelled->signIn->cancelSigningIn();
    cancelled->signIn->windowWasClosed();
    EXPECT_EQ(cancelled->finishes, 0);
    EXPECT_EQ(cancelled->closes, 1);
}

TEST_F(OAuth2Test, SignInByRedirectToALoopbackURI)
{
    auto auth = newAuthentication();
    const QUrl callback = m_fake.url(QStringLiteral("/callback"));
    // Has to be set before the sign-in starts, because the redirect URI is part of the page URL
    // built there.
    auth->setRedirectURI(callback.toString());
    const auto run = startSignIn(auth);
    ASSERT_TRUE(run->shown);
    const Page page = answerPage(*run->shown, "approve");
    // The answer's URL had a path other than the sign-in page's, so answerPage() recorded it. Its
    // query carries the provider's answer.
    ASSERT_EQ(page.redirect.path(), "/callback");
    URLRequest elsewhere;
    elsewhere.url = m_fake.url(QStringLiteral("/other"));
    // A request to a path other than the redirect URI's is not taken as the answer, so the sign-in
    // goes on waiting.
    EXPECT_FALSE(run->signIn->requestRedirectedToRequest(elsewhere));
    URLRequest redirect;
    redirect.url = page.redirect;
    EXPECT_TRUE(run->signIn->requestRedirectedToRequest(redirect));
    ASSERT_TRUE(QTest::qWaitFor([&] { return run->finishes > 0; }, tw::test::workWaitMs()));
    EXPECT_FALSE(run->error) << describe(run->error).toStdString();
    EXPECT_FALSE(auth->refreshToken().isEmpty());
}

TEST_F(OAuth2Test, NetworkLossIsAnnouncedOnceAfterTheInterval)
{
    ScopedManualClock clock;
    // Must be in place before the sign-in starts, as that is when the source is created and its
    // handler stored.
    NetworkReachability::setFactory([](const QString &) { return std::make_unique<FakeReachability>(); });
    const auto run = startSignIn(newAuthentication());
    ASSERT_TRUE(FakeReachability::current);
    NotificationCount lost(GTMOAuth2SignIn::kGTMOAuthNetworkLost, run->signIn.get());
    NotificationCount found(GTMOAuth2SignIn::kGTMOAuthNetworkFound, run->signIn.get());

    FakeReachability::current(false); // a short loss
    clock->advance(10000);
    // The network is back before the interval has passed, so the announcement is dropped. The long
    // advance that follows shows that nothing is still pending, and a loss that was not announced
    // gives no "found" either.
    FakeReachability::current(true);
    clock->advance(60000);
    EXPECT_EQ(lost.count(), 0);
    EXPECT_EQ(found.count(), 0);

    FakeReachability::current(false);
    // After 29000 nothing is announced; with 2000 more, 31000 in all, the interval has passed.
    clock->advance(29000);
    EXPECT_EQ(lost.count(), 0);
    clock->advance(2000);
    // A further report of the same loss does not start the interval again, so the count stays at
    // 1.
    FakeReachability::current(false);
    clock->advance(60000);
    EXPECT_EQ(lost.count(), 1);
    FakeReachability::current(true);
    // Only the first return after an announced loss is reported.
    FakeReachability::current(true);
    EXPECT_EQ(found.count(), 1);

    run->signIn->windowWasClosed();
    // Ending the sign-in stops the source, which clears the handler, so later network changes no
    // longer reach it.
    EXPECT_FALSE(FakeReachability::current);
}

} // namespace
} // namespace tw
