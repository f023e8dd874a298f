// The OAuth 1.0a exchange against oauthlib's provider endpoints
// (tests/peers/oauth1-provider.py): request token, the user's approval,
// access token, refresh after expiry, and rejections; the tokens' keychain
// items in a real keyring on a private session bus, read by secret-tool.
#include "dropbox/MPOAuthAPI.h"
#include "platform/core/PropertyList.h"
#include "platform/core/UserDefaults.h"
#include "support/SessionBus.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace tw {
namespace {

// Plays the application's side of the exchange. It keeps the approval address for the test, hands
// over whatever verifier the test has set, and records a failure.
struct Delegate : MPOAuthAuthenticationMethodOAuthDelegate {
    QUrl authorizationURL;
    QString verifier;
    std::optional<Error> failure;
    bool automaticallyRequestAuthenticationFromURL(const QUrl &url, const QUrl &) override
    {
        authorizationURL = url;
        // The answer false leaves the approval page to the test, which fetches it itself with
        // curl.
        return false;
    }
    QString oauthVerifierForCompletedUserAuthorization() override { return verifier; }
    void authenticationDidFailWithError(const Error &error) override { failure = error; }
};

// The token of a credential's keychain item, as another program reads it.
QString keychainValue(const QString &host, const QString &name)
{
    QByteArray out;
    // The lookup matches on all attributes together. The host is given both as security-domain and
    // as server, and the account is the credential's name, so every credential has its own item.
    // No match leaves the output empty.
    test::run(QStringLiteral("secret-tool"),
              {"lookup", "xdg:schema", KeyChainUtility::internetSchemaName(), "security-domain", host, "server", host, "account",
               name, "type", "oaut"},
              &out);
    return QString::fromUtf8(out);
}

class MPOAuthAPITest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_bus.started()) << m_bus.error().toStdString();
        // The provider gets its request log, its certificate and key, the one consumer it accepts
        // as key:secret, and the lifetime of its access tokens in seconds. The refresh test
        // depends on that last value.
        m_provider = std::make_unique<test::Peer>(
            QStringLiteral("python-https.sh"),
            QStringList{QStringLiteral("/usr/bin/python3"), test::sourceDir() + QStringLiteral("/tests/peers/oauth1-provider.py"),
                        m_dir.filePath(QStringLiteral("requests.log")),
                        test::testCertificateAuthority(QStringLiteral("server.pem")),
                        test::testCertificateAuthority(QStringLiteral("server.key")),
                        QStringLiteral("consumerkey:consumer&secret"), QStringLiteral("2")});
        ASSERT_TRUE(m_provider->started()) << m_provider->error().toStdString();
        // The first line printed by the provider is its port, and the next statement indexes it.
        ASSERT_GE(m_provider->lines().size(), 1);
        m_base = QStringLiteral("https://127.0.0.1:%1").arg(m_provider->lines()[0]);
        m_ca = test::testCertificateAuthority(QStringLiteral("ca.pem"));
        // The provider's certificate is issued by the test authority, which has to be trusted
        // before the first HTTPS request.
        URLConnection::addTrustedCertificates(QSslCertificate::fromPath(m_ca));
        const QVariantMap method{{"MPOAuthRequestTokenURL", m_base + "/request_token"},
                                 {"MPOAuthUserAuthorizationURL", m_base + "/authorize"},
                                 {"MPOAuthAccessTokenURL", m_base + "/access_token"}};
        // The configuration is keyed by host, so this entry must equal the host in m_base. The
        // preferred method names the entry that holds the three addresses.
        const QVariantMap config{
            {"127.0.0.1",
             QVariantMap{{"MPOAuthAuthenticationPreferredMethods", QVariantList{"MPOAuthAuthenticationMethodOAuth"}},
                         {"MPOAuthAuthenticationMethodOAuth", method}}}};
        ASSERT_TRUE(writePropertyListFile(m_dir.filePath("oauthAutoConfig.plist"), config));
        // The path is shared by all instances and must be set before an API object is made.
        // Setting it for every test also undoes the missing path that Misuse leaves behind.
        MPOAuthAuthenticationMethodOAuth::setConfigurationPath(m_dir.filePath("oauthAutoConfig.plist"));
        // Names are collected in order of arrival and stay in the list, so a test that waits for a
        // repeated notification has to remove the earlier one first.
        for (const QString &name : {kMPOAuthNotificationRequestTokenReceived, kMPOAuthNotificationRequestTokenRejected,
                                    kMPOAuthNotificationAccessTokenReceived, kMPOAuthNotificationAccessTokenRejected,
                                    kMPOAuthNotificationAccessTokenRefreshed, kMPOAuthNotificationErrorHasOccurred})
            m_observers.push_back(NotificationCenter::defaultCenter().addObserver(
                name, [this](const Notification &n) { m_notifications << n.name; }));
    }

    // The ampersand in the default secret is deliberate input: it is also the separator inside the
    // signing key, so the provider accepts the signature only if the secret was escaped.
    std::unique_ptr<MPOAuthAPI> makeAPI(const QString &secret = QStringLiteral("consumer&secret"))
    {
        auto api = std::make_unique<MPOAuthAPI>(
            QHash<QString, QString>{{kMPOAuthCredentialConsumerKey, "consumerkey"}, {kMPOAuthCredentialConsumerSecret, secret}},
            QUrl(m_base + "/"), QUrl(m_base + "/"), false);
        // The delegate is a member of the fixture, and each test holds its API object as a local,
        // so the delegate outlives it.
        api->authenticationMethod()->setDelegate(&m_delegate);
        return api;
    }

    bool waitFor(const QString &notification, int timeoutMs = tw::test::workWaitMs())
    {
        // Runs the event loop until the name is in the list or the time is up. It returns true at
        // once for a notification that was already recorded.
        return QTest::qWaitFor([&] { return m_notifications.contains(notification); }, timeoutMs);
    }

    test::SessionBusPeer m_bus{test::SessionBusPeer::Keyring::Unlocked};
    QTemporaryDir m_dir;
    std::unique_ptr<test::Peer> m_provider;
    QString m_base;
    QString m_ca;
    Delegate m_delegate;
    QStringList m_notifications;
    // Declared after m_notifications and therefore destroyed before it, since the callbacks append
    // to that list.
    std::vector<NotificationCenter::Token> m_observers;
};

TEST_F(MPOAuthAPITest, ThreeStepsThenRefreshAfterExpiry)
{
    auto api = makeAPI();
    // With no token stored, the first call asks for a request token. The same method is called
    // again below and picks its step from the credentials present.
    api->authenticate();
    ASSERT_TRUE(waitFor(kMPOAuthNotificationRequestTokenReceived));
    // The address is waited for separately, so the test does not rely on the delegate being called
    // before the notification is posted.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_delegate.authorizationURL.isEmpty(); }, tw::test::workWaitMs()));
    EXPECT_TRUE(api->authenticationMethod()->oauth10aModeActive());
    const QString requestToken = api->credentials()->requestToken();
    EXPECT_FALSE(requestToken.isEmpty());
    EXPECT_EQ(keychainValue("127.0.0.1", kMPOAuthCredentialRequestToken), requestToken);
    EXPECT_TRUE(m_delegate.authorizationURL.toString().startsWith(m_base + "/authorize?oauth_token=" + requestToken));

    // The user approves in the browser; the provider shows the verifier.
    QByteArray page;
    ASSERT_EQ(test::run(QStringLiteral("curl"),
                        {"-s", "--cacert", m_ca, m_delegate.authorizationURL.toString(QUrl::FullyEncoded)}, &page),
              0);
    ASSERT_TRUE(page.startsWith("oauth_verifier=")) << page.toStdString();
    // The prefix "oauth_verifier=" is 15 characters long, and the rest of the page is the
    // verifier. It must be set before the next call, which asks the delegate for it.
    m_delegate.verifier = QString::fromLatin1(page.mid(15));

    // Now a request token and a verifier exist, so this call exchanges them for the access token.
    api->authenticate();
    ASSERT_TRUE(waitFor(kMPOAuthNotificationAccessTokenReceived)) << m_notifications.join(',').toStdString();
    EXPECT_TRUE(api->isAuthenticated());
    const QString accessToken = api->credentials()->accessToken();
    EXPECT_FALSE(accessToken.isEmpty());
    // A request token is good for one exchange. The session handle stays behind, since it belongs
    // to the later refresh.
    EXPECT_TRUE(api->credentials()->requestToken().isEmpty());
    EXPECT_FALSE(api->credentials()->sessionHandle().isEmpty());
    // The tokens wait in the keyring; the spent request token is gone from it.
    EXPECT_EQ(keychainValue("127.0.0.1", kMPOAuthCredentialAccessToken), accessToken);
    EXPECT_EQ(keychainValue("127.0.0.1", kMPOAuthCredentialSessionHandle), api->credentials()->sessionHandle());
    EXPECT_TRUE(keychainValue("127.0.0.1", kMPOAuthCredentialRequestToken).isEmpty());
    KeyChainInternetItem item;
    EXPECT_EQ(api->credentials()->findValueFromKeychainUsingName(kMPOAuthCredentialAccessToken, &item), accessToken);
    EXPECT_EQ(item.account, kMPOAuthCredentialAccessToken);
    EXPECT_TRUE(UserDefaults::standard().objectForKey(kMPOAuthTokenRefreshDateDefaultsKey).isValid());
    EXPECT_TRUE(api->authenticationMethod()->isRefreshTimerActive());

    // A signed call with the access token.
    MPOAuthAPIRequestLoader *loader = api->performMethod(QStringLiteral("resource"), QUrl(m_base + "/"), {{"x", "1 2"}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !loader->data().isEmpty(); }, tw::test::workWaitMs()));
    EXPECT_EQ(loader->responseString(), QStringLiteral("ok ") + accessToken);

    // Past the two-second lifetime the next authenticate refreshes the token.
    QTest::qWait(2500);
    // The refresh timer may already have renewed the token during the wait. Removing its
    // notification makes the next wait depend on what arrives from here on.
    m_notifications.removeAll(kMPOAuthNotificationAccessTokenRefreshed);
    api->authenticate();
    ASSERT_TRUE(waitFor(kMPOAuthNotificationAccessTokenRefreshed));
    EXPECT_NE(api->credentials()->accessToken(), accessToken);
    EXPECT_EQ(keychainValue("127.0.0.1", kMPOAuthCredentialAccessToken), api->credentials()->accessToken());
    // The list covers the whole exchange, so this says that no step reported an error on the way.
    EXPECT_FALSE(m_notifications.contains(kMPOAuthNotificationErrorHasOccurred));

    // Unlinking discards the tokens and their keychain items.
    api->credentials()->discardOAuthCredentials();
    EXPECT_TRUE(keychainValue("127.0.0.1", kMPOAuthCredentialAccessToken).isEmpty());
    EXPECT_TRUE(keychainValue("127.0.0.1", kMPOAuthCredentialAccessTokenSecret).isEmpty());
}

TEST_F(MPOAuthAPITest, AStoreWithoutAddressesNeverTouchesTheKeychain)
{
    // The store gets credentials but no addresses, so there is no host under which an item could
    // be filed. Values are then kept in memory, adding to the keychain returns false and a lookup
    // returns a null string.
    MPOAuthCredentialConcreteStore store({{kMPOAuthCredentialConsumerKey, "consumerkey"}});
    store.setCredential(QStringLiteral("token"), kMPOAuthCredentialAccessToken);
    EXPECT_EQ(store.accessToken(), QStringLiteral("token"));
    EXPECT_FALSE(store.addToKeychainUsingName(kMPOAuthCredentialAccessToken, QStringLiteral("token")));
    EXPECT_TRUE(store.findValueFromKeychainUsingName(kMPOAuthCredentialAccessToken).isNull());
    QByteArray out;
    // Searches for every item of the schema, not just this token. The bus belongs to this one
    // test, so items of other tests cannot show up.
    test::run(QStringLiteral("secret-tool"), {"search", "--all", "xdg:schema", KeyChainUtility::internetSchemaName()}, &out);
    EXPECT_TRUE(out.isEmpty()) << out.toStdString();
}

TEST_F(MPOAuthAPITest, WrongConsumerSecretIsAProblem)
{
    // The consumer key is known but the signature is made with another secret, so the provider
    // turns down the very first request and no request token may be stored.
    auto api = makeAPI(QStringLiteral("not the secret"));
    api->authenticate();
    ASSERT_TRUE(waitFor(kMPOAuthNotificationErrorHasOccurred));
    EXPECT_TRUE(api->credentials()->requestToken().isEmpty());
    EXPECT_FALSE(api->isAuthenticated());
}

TEST_F(MPOAuthAPITest, UnknownRequestTokenIsRejectedAndCleared)
{
    auto api = makeAPI();
    // A request token that is already present makes authenticate() go straight to the exchange.
    // The provider did not issue this one and rejects it.
    api->credentials()->setRequestToken(QStringLiteral("0123456789abcdef"));
    api->credentials()->setRequestTokenSecret(QStringLiteral("whatever"));
    m_delegate.verifier = QStringLiteral("0123456789abcdef");
    api->authenticate();
    ASSERT_TRUE(waitFor(kMPOAuthNotificationRequestTokenRejected)) << m_notifications.join(',').toStdString();
    // The rejected token has to be cleared, because authenticate() would otherwise try the same
    // exchange again instead of asking for a new request token.
    EXPECT_TRUE(api->credentials()->requestToken().isEmpty());
    EXPECT_TRUE(m_notifications.contains(kMPOAuthNotificationErrorHasOccurred));
}

TEST_F(MPOAuthAPITest, Misuse)
{
    // The object can be built without credentials; the exception comes from authenticate() itself,
    // not later through a notification.
    auto api = std::make_unique<MPOAuthAPI>(QHash<QString, QString>{}, QUrl(m_base + "/"), QUrl(m_base + "/"), false);
    EXPECT_THROW(api->authenticate(), MPOAuthException);
    EXPECT_THROW(api->performMethod(QString(), QUrl(QStringLiteral("https://h.example")), {}), MPOAuthException);
    // This comes last because constructing an API object needs the configuration, and makeAPI()
    // throws once the file cannot be found.
    MPOAuthAuthenticationMethodOAuth::setConfigurationPath(m_dir.filePath("missing.plist"));
    EXPECT_THROW(makeAPI(), MPOAuthException);
}

} // namespace
} // namespace tw
