// The session's link page and return URLs.
#include "dropbox/DBLog.h"
#include "dropbox/DBSession.h"
#include "dropbox/DropboxSettings.h"
#include "platform/core/UserDefaults.h"
#include "platform/keychain/KeyChainUtility.h"
#include "support/SessionBus.h"
#include "support/TestSupport.h"

#include <QTemporaryFile>
#include <gtest/gtest.h>

namespace tw {
namespace {

// The saved links of a session keep their secrets in the keyring of a
// private session bus.
class DBSessionTest : public ::testing::Test {
protected:
    // The bus lives as long as the suite, so secrets that one test puts in the keyring are still
    // there for the next. Between tests the settings entries are cleared, but clearSavedLinks does
    // not touch the keyring.
    static void SetUpTestSuite() { bus = new test::SessionBusPeer(test::SessionBusPeer::Keyring::Unlocked); }
    static void TearDownTestSuite()
    {
        delete bus;
        bus = nullptr;
    }

    void SetUp() override
    {
        // A failed ASSERT here makes gtest skip the test body, while TearDown still runs. The
        // fixture's session has already been constructed by this point.
        ASSERT_TRUE(bus->started()) << bus->error().toStdString();
        // The opener is shared by all sessions, not set per object, so links of extra sessions
        // created inside a test are collected in the same list and no browser is started.
        DBSession::setURLOpener([this](const QUrl &url) { opened << url; });
        dbSetLogCallback([this](unsigned, const QString &format, const QStringList &args) { logged << dbFormat(format, args); });
    }
    void TearDown() override
    {
        // Both callbacks set in SetUp capture this fixture, which gtest destroys after TearDown.
        // They have to be replaced here, or a later session would write into a dead object.
        DBSession::setURLOpener([](const QUrl &) {});
        dbSetLogCallback({});
    }

    // Each test starts with no saved link (constructed before the session).
    static void clearSavedLinks()
    {
        // Two layouts can hold links: this key has the current one and the next key the old
        // single-token one. Both must go, because a new session would also take over a link found
        // in the old layout.
        UserDefaults::standard().removeObjectForKey(QStringLiteral("kDBDropboxSavedCredentials"));
        UserDefaults::standard().removeObjectForKey(QStringLiteral("kDBDropboxSavedCredentialsKey"));
    }
    // Members are initialised in the order of their declaration, so this one must stay above
    // session. Below it, the session would read what the previous test had saved before the
    // entries were removed.
    struct NoSavedLinks {
        NoSavedLinks() { clearSavedLinks(); }
    } noSavedLinks;
    DBSession session{DropboxSettings::appKey(), QStringLiteral("app secret"), QStringLiteral("dropbox")};
    QList<QUrl> opened;
    QStringList logged;
    static test::SessionBusPeer *bus;
};
test::SessionBusPeer *DBSessionTest::bus = nullptr;

// What Python's plistlib reads from the settings file.
QByteArray settingsAsPlistlibSeesThem()
{
    // The other program reads the file from disk, so pending changes have to be written out first.
    UserDefaults::standard().synchronize();
    QByteArray out;
    test::run(QStringLiteral("/usr/bin/python3"),
              {QStringLiteral("-c"), QStringLiteral("import plistlib,sys; print(plistlib.load(open(sys.argv[1],'rb')))"),
               UserDefaults::standard().path()},
              &out);
    return out;
}

// Returns the secret whose service attribute equals the identifier, or empty output when the
// keyring has no such item. The tests use it both ways, to prove that a secret was stored and that
// it was removed.
QByteArray secretToolLookup(const QString &identifier)
{
    QByteArray out;
    test::run(QStringLiteral("secret-tool"), {QStringLiteral("lookup"), QStringLiteral("service"), identifier}, &out);
    return out;
}

TEST_F(DBSessionTest, LinkOpensTheWebPageWithTheCheckValueOfOpenssl)
{
    QTemporaryFile secret;
    ASSERT_TRUE(secret.open());
    secret.write("app secret");
    // QTemporaryFile buffers its writes, and openssl opens the file by name. Without the flush it
    // could hash an empty file.
    secret.flush();
    QByteArray out;
    ASSERT_EQ(test::run(QStringLiteral("openssl"),
                        {QStringLiteral("dgst"), QStringLiteral("-sha1"), QStringLiteral("-r"), secret.fileName()}, &out),
              0);
    // With -r the line starts with the 40 hex digits of the SHA-1 and the file name follows. The
    // last 8 of those digits are the final four bytes of the digest.
    QString check = QString::fromLatin1(out.left(40).right(8));
    // The check value is a number printed in hex without padding, so leading zeros are dropped:
    // 00a1b2c3 becomes a1b2c3. The size test keeps one digit, so 00000000 becomes 0 and not an
    // empty string.
    while (check.startsWith(u'0') && check.size() > 1)
        check.remove(0, 1);
    EXPECT_EQ(session.linkCheckValue(), check);

    // link() opens nothing when the app's scheme is not registered, so this is asserted before the
    // opened list is indexed.
    ASSERT_TRUE(session.appConformsToScheme());
    session.link();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].toString(),
              QStringLiteral("https://%1/1/connect?k=%2&s=%3").arg(DropboxSettings::webHost(), DropboxSettings::appKey(), check));
    EXPECT_TRUE(session.isLinkPending());
    session.linkUserId(QStringLiteral("77"));
    EXPECT_TRUE(opened.last().toString().endsWith(QStringLiteral("&u=77")));
    // The id "unknown" stands for a link whose user was not recorded. It must not reach the web
    // page as a real user id, so the u parameter is left out.
    session.linkUserId(QStringLiteral("unknown"));
    EXPECT_FALSE(opened.last().toString().contains(QStringLiteral("&u=")));
}

TEST_F(DBSessionTest, LinkRefusedWithoutTheSchemeInTheDesktopEntry)
{
    // The scheme is derived from the app key, here db-otherkey0000000, and no desktop entry
    // registers it.
    DBSession other(QStringLiteral("otherkey0000000"), QStringLiteral("s"), QStringLiteral("dropbox"));
    EXPECT_FALSE(other.appConformsToScheme());
    other.link();
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_FALSE(other.isLinkPending());
    // The whole list is compared, so a second log message would fail the test as well.
    EXPECT_EQ(
        logged,
        QStringList{"[ERROR] DropboxSDK: unable to link; app isn't registered for correct URL scheme (db-otherkey0000000)"});
}

TEST_F(DBSessionTest, ReturnUrls)
{
    const QString scheme = session.appScheme();
    // The answer column says whether the URL belongs to the session, not whether a link was made.
    // A wrong scheme or a host other than 1 gives false. A cancelled, incomplete, unexpected or
    // unrelated answer under the right scheme and host gives true and leaves the session unlinked.
    const struct {
        QString url;
        bool pending;
        bool answer;
        const char *linkedUid;
        const char *token;
    } cases[] = {
        {"http://1/connect?oauth_token=t&oauth_token_secret=s&uid=1", true, false, nullptr, nullptr},
        {scheme + "://2/connect?oauth_token=t&oauth_token_secret=s&uid=1", true, false, nullptr, nullptr},
        {"db-otherkey://1/connect?oauth_token=t&oauth_token_secret=s&uid=1", true, false, nullptr, nullptr},
        {scheme + "://1/cancelled", true, true, nullptr, nullptr},
        {scheme + "://1/connect?oauth_token=t&oauth_token_secret=s&uid=1", false, true, nullptr, nullptr},
        {scheme + "://1/connect?oauth_token=t&oauth_token_secret=s", true, true, nullptr, nullptr},
        {scheme + "://1/connect?oauth_token=t&oauth_token_secret=&uid=1", true, true, nullptr, nullptr},
        {scheme + "://1/connect?oauth_token=a=b=c&junk&oauth_token_secret=s%26t&uid=42", true, true, "42", "a=b=c"},
        {scheme + "://1/other", true, true, nullptr, nullptr},
    };
    for (const auto &c : cases) {
        // The row that succeeds saves a link for user 42. Without clearing in each round, the
        // session of the next row would load it and count as linked.
        clearSavedLinks();
        DBSession s(DropboxSettings::appKey(), QStringLiteral("app secret"), QStringLiteral("dropbox"));
        if (c.pending)
            s.link();
        EXPECT_EQ(s.handleOpenURL(c.url), c.answer) << c.url.toStdString();
        EXPECT_EQ(s.isLinked(), c.linkedUid != nullptr) << c.url.toStdString();
        if (c.linkedUid) {
            EXPECT_EQ(s.userIds(), QStringList{QString::fromLatin1(c.linkedUid)});
            // The linked row shows the parsing rules: the value runs from the first equals sign,
            // so the token is a=b=c, the piece "junk" without one is skipped, and s%26t is decoded
            // to s&t.
            const auto store = s.credentialStoreForUserId(QString::fromLatin1(c.linkedUid));
            EXPECT_EQ(store->accessToken(), QString::fromLatin1(c.token));
            EXPECT_EQ(store->accessTokenSecret(), QStringLiteral("s&t"));
            EXPECT_FALSE(s.isLinkPending());
            EXPECT_TRUE(s.handleOpenURL(c.url)); // a second answer finds no pending link
        }
    }
}

TEST_F(DBSessionTest, CancelledEndsThePendingLink)
{
    session.link();
    EXPECT_TRUE(session.handleOpenURL(session.appScheme() + "://1/cancelled"));
    EXPECT_FALSE(session.isLinkPending());
    // The same complete answer would link a waiting session. After the cancellation it is still
    // recognised, hence true, but it stores nothing.
    EXPECT_TRUE(session.handleOpenURL(session.appScheme() + "://1/connect?oauth_token=t&oauth_token_secret=s&uid=1"));
    EXPECT_FALSE(session.isLinked());
}

TEST_F(DBSessionTest, StoresByUser)
{
    EXPECT_FALSE(session.isLinked());
    // A null user id gives a store without a token, usable before any link exists. An id that is
    // not linked gives a null pointer instead, as checked for "9" below.
    const auto anonymous = session.credentialStoreForUserId(QString());
    ASSERT_TRUE(anonymous);
    EXPECT_EQ(anonymous->accessToken(), QString());
    EXPECT_EQ(anonymous->signatureMethod(), QStringLiteral("PLAINTEXT"));
    EXPECT_FALSE(session.credentialStoreForUserId(QStringLiteral("9")));
    // The first real user takes the place of "unknown", and further users are appended in the
    // order they arrive. The list goes from unknown to 9, then 9 and 8, and after the unlink to 8.
    session.setAccessToken(QStringLiteral("old"), QStringLiteral("olds"), QStringLiteral("unknown"));
    EXPECT_EQ(session.userIds(), QStringList{"unknown"});
    session.setAccessToken(QStringLiteral("t"), QStringLiteral("s"), QStringLiteral("9"));
    EXPECT_EQ(session.userIds(), QStringList{"9"});
    session.setAccessToken(QStringLiteral("t2"), QStringLiteral("s2"), QStringLiteral("8"));
    EXPECT_EQ(session.userIds(), QStringList({"9", "8"}));
    session.unlinkUserId(QStringLiteral("9"));
    EXPECT_EQ(session.userIds(), QStringList{"8"});
}

TEST_F(DBSessionTest, OldLayoutMovesItsSecretsToTheKeyringOnce)
{
    const QString key = DropboxSettings::appKey();
    // The old layout holds one token and no user id, which is why the migrated link appears under
    // "unknown".
    UserDefaults::standard().setObject(QVariantMap{{"kMPOAuthCredentialConsumerKey", key},
                                                   {"kMPOAuthCredentialAccessToken", "oldtoken"},
                                                   {"kMPOAuthCredentialAccessTokenSecret", "oldsecret-7f3a"}},
                                       QStringLiteral("kDBDropboxSavedCredentialsKey"));
    {
        DBSession migrated(key, QStringLiteral("app secret"), QStringLiteral("dropbox"));
        EXPECT_EQ(migrated.userIds(), QStringList{"unknown"});
        EXPECT_EQ(migrated.credentialStoreForUserId("unknown")->accessTokenSecret(), QStringLiteral("oldsecret-7f3a"));
    }
    const QByteArray settings = settingsAsPlistlibSeesThem();
    // This has to hold for the absence checks below to mean anything, since they would also pass
    // on empty output.
    EXPECT_TRUE(settings.contains("kDBDropboxSavedCredentials")) << settings.toStdString();
    EXPECT_FALSE(settings.contains("oldsecret-7f3a")) << settings.toStdString();
    EXPECT_FALSE(settings.contains("oldtoken"));
    EXPECT_FALSE(settings.contains("app secret"));
    EXPECT_TRUE(secretToolLookup(DBSession::keyringIdentifier(key, "unknown")).contains("oldsecret-7f3a"));

    // A later start reads the link back from the keyring; a real user replaces "unknown".
    DBSession again(key, QStringLiteral("app secret"), QStringLiteral("dropbox"));
    EXPECT_EQ(again.userIds(), QStringList{"unknown"});
    EXPECT_EQ(again.credentialStoreForUserId("unknown")->accessToken(), QStringLiteral("oldtoken"));
    // An answer counts only while a link is pending, so link() has to come before handleOpenURL.
    again.link();
    EXPECT_TRUE(again.handleOpenURL(again.appScheme() + "://1/connect?oauth_token=t42&oauth_token_secret=s42&uid=42"));
    EXPECT_EQ(again.userIds(), QStringList{"42"});
    // A new session sees just what was stored, so this proves that the replacement of "unknown"
    // was saved and not merely changed in memory.
    DBSession third(key, QStringLiteral("app secret"), QStringLiteral("dropbox"));
    EXPECT_EQ(third.userIds(), QStringList{"42"});
    EXPECT_EQ(third.credentialStoreForUserId("42")->accessTokenSecret(), QStringLiteral("s42"));

    // Unlinking has to reach three places, each checked below: the session's own list, the
    // settings and the keyring item.
    third.unlinkAll();
    EXPECT_FALSE(third.isLinked());
    EXPECT_TRUE(third.savedCredentials().isEmpty());
    EXPECT_TRUE(secretToolLookup(DBSession::keyringIdentifier(key, "42")).isEmpty());
    EXPECT_FALSE(DBSession(key, QStringLiteral("app secret"), QStringLiteral("dropbox")).isLinked());
}

TEST_F(DBSessionTest, CurrentLayoutWithSecretsIsMovedAndAnotherKeyIsCleared)
{
    const QString key = DropboxSettings::appKey();
    // The saved consumer key equals the key of the session that reads it, so the entry is migrated
    // and not discarded. The fixture's own session was built earlier and does not see this entry.
    UserDefaults::standard().setObject(
        QVariantMap{{"kMPOAuthCredentialConsumerKey", key},
                    {"kMPOAuthCredentialConsumerSecret", "app secret"},
                    {"kDBDropboxUserCredentials",
                     QVariantList{QVariantMap{{"kDBDropboxUserId", "5"},
                                              {"kMPOAuthCredentialAccessToken", "t5"},
                                              {"kMPOAuthCredentialAccessTokenSecret", "secret-of-5"}}}}},
        QStringLiteral("kDBDropboxSavedCredentials"));
    DBSession migrated(key, QStringLiteral("app secret"), QStringLiteral("dropbox"));
    EXPECT_EQ(migrated.userIds(), QStringList{"5"});
    EXPECT_FALSE(settingsAsPlistlibSeesThem().contains("secret-of-5"));
    EXPECT_TRUE(secretToolLookup(DBSession::keyringIdentifier(key, "5")).contains("secret-of-5"));

    // Starting with another app key drops the links saved for the first one. The last check uses
    // the identifier of the first key, because its keyring item must go too.
    DBSession other(QStringLiteral("otherkey0000000"), QStringLiteral("s"), QStringLiteral("dropbox"));
    EXPECT_FALSE(other.isLinked());
    EXPECT_TRUE(other.savedCredentials().isEmpty());
    EXPECT_TRUE(secretToolLookup(DBSession::keyringIdentifier(key, "5")).isEmpty());
}

TEST(DBSessionWithoutKeyring, LinksNothingAndWritesNoSecret)
{
    // This test does not use the fixture, whose bus offers an unlocked keyring. Here the bus has
    // none, so a token secret has nowhere to be kept.
    test::SessionBusPeer bus(test::SessionBusPeer::Keyring::None);
    ASSERT_TRUE(bus.started()) << bus.error().toStdString();
    QStringList logged;
    dbSetLogCallback([&](unsigned, const QString &format, const QStringList &args) { logged << dbFormat(format, args); });
    DBSession::setURLOpener([](const QUrl &) {});
    DBSession session(DropboxSettings::appKey(), QStringLiteral("app secret"), QStringLiteral("dropbox"));
    session.link();
    // The URL is still answered with true, since it belongs to the session. The refusal shows in
    // isLinked() and in the log, and the secret must not fall back to the settings file.
    EXPECT_TRUE(session.handleOpenURL(session.appScheme() + "://1/connect?oauth_token=t&oauth_token_secret=secret-9&uid=9"));
    EXPECT_FALSE(session.isLinked());
    EXPECT_FALSE(settingsAsPlistlibSeesThem().contains("secret-9"));
    EXPECT_TRUE(logged.join('\n').contains(QStringLiteral("[ERROR] DropboxSDK: the keyring refused the link of user 9")));
    // The callback refers to the local list, so it has to be removed before the function returns.
    dbSetLogCallback({});
}

} // namespace
} // namespace tw
