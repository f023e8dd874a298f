// The session's link page and return URLs.
#include "dropbox/DBLog.h"
#include "dropbox/DBSession.h"
#include "dropbox/DropboxSettings.h"
#include "support/TestSupport.h"

#include <QTemporaryFile>
#include <gtest/gtest.h>

namespace tw {
namespace {

class DBSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DBSession::setURLOpener([this](const QUrl &url) { opened << url; });
        dbSetLogCallback([this](unsigned, const QString &format, const QStringList &args) { logged << dbFormat(format, args); });
    }
    void TearDown() override
    {
        DBSession::setURLOpener([](const QUrl &) {});
        dbSetLogCallback({});
    }

    DBSession session{DropboxSettings::appKey(), QStringLiteral("app secret"), QStringLiteral("dropbox")};
    QList<QUrl> opened;
    QStringList logged;
};

TEST_F(DBSessionTest, LinkOpensTheWebPageWithTheCheckValueOfOpenssl)
{
    QTemporaryFile secret;
    ASSERT_TRUE(secret.open());
    secret.write("app secret");
    secret.flush();
    QByteArray out;
    ASSERT_EQ(test::run(QStringLiteral("openssl"), {QStringLiteral("dgst"), QStringLiteral("-sha1"), QStringLiteral("-r"), secret.fileName()}, &out), 0);
    QString check = QString::fromLatin1(out.left(40).right(8));
    while (check.startsWith(u'0') && check.size() > 1)
        check.remove(0, 1);
    EXPECT_EQ(session.linkCheckValue(), check);

    ASSERT_TRUE(session.appConformsToScheme());
    session.link();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].toString(), QStringLiteral("https://%1/1/connect?k=%2&s=%3")
                                        .arg(DropboxSettings::webHost(), DropboxSettings::appKey(), check));
    EXPECT_TRUE(session.isLinkPending());
    session.linkUserId(QStringLiteral("77"));
    EXPECT_TRUE(opened.last().toString().endsWith(QStringLiteral("&u=77")));
    session.linkUserId(QStringLiteral("unknown"));
    EXPECT_FALSE(opened.last().toString().contains(QStringLiteral("&u=")));
}

TEST_F(DBSessionTest, LinkRefusedWithoutTheSchemeInTheDesktopEntry)
{
    DBSession other(QStringLiteral("otherkey0000000"), QStringLiteral("s"), QStringLiteral("dropbox"));
    EXPECT_FALSE(other.appConformsToScheme());
    other.link();
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_FALSE(other.isLinkPending());
    EXPECT_EQ(logged, QStringList{"[ERROR] DropboxSDK: unable to link; app isn't registered for correct URL scheme (db-otherkey0000000)"});
}

TEST_F(DBSessionTest, ReturnUrls)
{
    const QString scheme = session.appScheme();
    const struct { QString url; bool pending; bool answer; const char *linkedUid; const char *token; } cases[] = {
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
        DBSession s(DropboxSettings::appKey(), QStringLiteral("app secret"), QStringLiteral("dropbox"));
        if (c.pending)
            s.link();
        EXPECT_EQ(s.handleOpenURL(c.url), c.answer) << c.url.toStdString();
        EXPECT_EQ(s.isLinked(), c.linkedUid != nullptr) << c.url.toStdString();
        if (c.linkedUid) {
            EXPECT_EQ(s.userIds(), QStringList{QString::fromLatin1(c.linkedUid)});
            const auto store = s.credentialStoreForUserId(QString::fromLatin1(c.linkedUid));
            EXPECT_EQ(store->accessToken(), QString::fromLatin1(c.token));
            EXPECT_EQ(store->accessTokenSecret(), QStringLiteral("s&t"));
            EXPECT_FALSE(s.isLinkPending());
            EXPECT_TRUE(s.handleOpenURL(c.url));   // a second answer finds no pending link
        }
    }
}

TEST_F(DBSessionTest, CancelledEndsThePendingLink)
{
    session.link();
    EXPECT_TRUE(session.handleOpenURL(session.appScheme() + "://1/cancelled"));
    EXPECT_FALSE(session.isLinkPending());
    EXPECT_TRUE(session.handleOpenURL(session.appScheme() + "://1/connect?oauth_token=t&oauth_token_secret=s&uid=1"));
    EXPECT_FALSE(session.isLinked());
}

TEST_F(DBSessionTest, StoresByUser)
{
    EXPECT_FALSE(session.isLinked());
    const auto anonymous = session.credentialStoreForUserId(QString());
    ASSERT_TRUE(anonymous);
    EXPECT_EQ(anonymous->accessToken(), QString());
    EXPECT_EQ(anonymous->signatureMethod(), QStringLiteral("PLAINTEXT"));
    EXPECT_FALSE(session.credentialStoreForUserId(QStringLiteral("9")));
    session.setAccessToken(QStringLiteral("old"), QStringLiteral("olds"), QStringLiteral("unknown"));
    EXPECT_EQ(session.userIds(), QStringList{"unknown"});
    session.setAccessToken(QStringLiteral("t"), QStringLiteral("s"), QStringLiteral("9"));
    EXPECT_EQ(session.userIds(), QStringList{"9"});
    session.setAccessToken(QStringLiteral("t2"), QStringLiteral("s2"), QStringLiteral("8"));
    EXPECT_EQ(session.userIds(), QStringList({"9", "8"}));
    session.unlinkUserId(QStringLiteral("9"));
    EXPECT_EQ(session.userIds(), QStringList{"8"});
}

} // namespace
} // namespace tw
