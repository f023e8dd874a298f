// The OAuth 2 keychain item against a real gnome-keyring on a private
// session bus, with secret-tool as the independent reader; and the answers
// without any Secret Service. Each test runs in a process of its own (ctest),
// so that every process meets exactly one bus.
#include "gdata/GTMOAuth2Keychain.h"
#include "support/SessionBus.h"

#include <gtest/gtest.h>

using namespace tw;
using tw::test::SessionBusPeer;

namespace {

QString secretTool(const QStringList &args, const QByteArray &input = {})
{
    QByteArray out;
    tw::test::runWithInput(QStringLiteral("secret-tool"), args, input, &out);
    return QString::fromUtf8(out);
}

// What secret-tool finds under the item's three attributes.
QString lookUp(const QString &service)
{
    return secretTool({QStringLiteral("lookup"), QStringLiteral("service"), service, QStringLiteral("account"),
                       QStringLiteral("OAuth"), QStringLiteral("generic"), QStringLiteral("OAuth")});
}

// The D-Bus object paths of the items with this service, one "[/path]" line each.
QStringList itemPaths(const QString &service)
{
    QStringList paths;
    const QString out = secretTool({QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("service"), service});
    for (const QString &line : out.split(u'\n'))
        if (line.startsWith(QStringLiteral("[/")))
            paths << line;
    return paths;
}

class OAuth2KeychainTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { bus = new SessionBusPeer(SessionBusPeer::Keyring::Unlocked); }
    static void TearDownTestSuite()
    {
        delete bus;
        bus = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(bus->started()) << bus->error().toStdString(); }

    static SessionBusPeer *bus;
    GTMOAuth2Keychain &keychain = *GTMOAuth2Keychain::defaultKeychain();
    const QString account = QStringLiteral("OAuth");
};
SessionBusPeer *OAuth2KeychainTest::bus = nullptr;

} // namespace

TEST_F(OAuth2KeychainTest, StoresReplacesInPlaceAndRemoves)
{
    const QString service = QStringLiteral("GoogleDocsManager: Google Buzz");
    const QString first = QStringLiteral("email=a%40example.com&refresh_token=1%2Fr\u00e9");
    ASSERT_TRUE(keychain.setPassword(first, service, account));
    EXPECT_EQ(keychain.passwordForService(service, account), first);
    EXPECT_EQ(lookUp(service), first);
    const QStringList before = itemPaths(service);
    ASSERT_EQ(before.size(), 1);

    // Storing again changes the one item's secret: the same item, never a
    // delete followed by an add that could fail.
    const QString second = QStringLiteral("email=a%40example.com&refresh_token=2%2Fnew");
    ASSERT_TRUE(keychain.setPassword(second, service, account));
    EXPECT_EQ(lookUp(service), second);
    EXPECT_EQ(itemPaths(service), before);

    Error error;
    EXPECT_TRUE(keychain.removePasswordForService(service, account, &error));
    EXPECT_TRUE(itemPaths(service).isEmpty());
    EXPECT_TRUE(keychain.passwordForService(service, account, &error).isNull());
    EXPECT_EQ(error.domain, QStringLiteral("org.tidewren.GTMOAuthKeychain"));
    EXPECT_EQ(error.code, GTMOAuth2Keychain::kStatusItemNotFound);
    error = {};
    EXPECT_FALSE(keychain.removePasswordForService(service, account, &error));
    EXPECT_EQ(error.code, GTMOAuth2Keychain::kStatusItemNotFound);
}

TEST_F(OAuth2KeychainTest, EmptyNamesAreRefusedAndAnEmptyPasswordDeletes)
{
    const QString service = QStringLiteral("kept item");
    ASSERT_TRUE(keychain.setPassword(QStringLiteral("refresh_token=x"), service, account));
    struct Case {
        QString service, account;
    };
    const Case refused[] = {{QString(), account}, {QStringLiteral(""), account}, {service, QString()}};
    for (const Case &c : refused) {
        Error read, removed, stored;
        EXPECT_TRUE(keychain.passwordForService(c.service, c.account, &read).isNull());
        EXPECT_FALSE(keychain.removePasswordForService(c.service, c.account, &removed));
        EXPECT_FALSE(keychain.setPassword(QStringLiteral("y"), c.service, c.account, &stored));
        for (const Error &e : {read, removed, stored})
            EXPECT_EQ(e.code, GTMOAuth2Keychain::kErrorBadArguments);
    }
    EXPECT_EQ(lookUp(service), QStringLiteral("refresh_token=x"));

    // An empty password removes the stored one, and is refused.
    Error error;
    EXPECT_FALSE(keychain.setPassword(QStringLiteral(""), service, account, &error));
    EXPECT_EQ(error.code, GTMOAuth2Keychain::kErrorBadArguments);
    EXPECT_TRUE(itemPaths(service).isEmpty());
}

TEST_F(OAuth2KeychainTest, ItemsOfOtherAccountsAndSchemasAreApart)
{
    const QString service = QStringLiteral("shared name");
    ASSERT_TRUE(keychain.setPassword(QStringLiteral("ours"), service, account));
    ASSERT_TRUE(keychain.setPassword(QStringLiteral("other"), service, QStringLiteral("Other")));
    // An identifier item of the same name (another schema) is a different item.
    ASSERT_TRUE(KeyChainUtility::appendPassword(QStringLiteral("identifier"), service));
    EXPECT_EQ(keychain.passwordForService(service, account), QStringLiteral("ours"));
    EXPECT_TRUE(keychain.removePasswordForService(service, account));
    EXPECT_EQ(keychain.passwordForService(service, QStringLiteral("Other")), QStringLiteral("other"));
    EXPECT_EQ(KeyChainUtility::password(service), QStringLiteral("identifier"));
}

TEST(OAuth2KeychainWithoutService, AnswersNotAvailable)
{
    SessionBusPeer bus(SessionBusPeer::Keyring::None);
    ASSERT_TRUE(bus.started()) << bus.error().toStdString();
    GTMOAuth2Keychain &keychain = *GTMOAuth2Keychain::defaultKeychain();
    const QString service = QStringLiteral("GoogleDocsManager: Google Buzz"), account = QStringLiteral("OAuth");
    Error stored, read, removed;
    EXPECT_FALSE(keychain.setPassword(QStringLiteral("refresh_token=x"), service, account, &stored));
    EXPECT_TRUE(keychain.passwordForService(service, account, &read).isNull());
    EXPECT_FALSE(keychain.removePasswordForService(service, account, &removed));
    for (const Error &e : {stored, read, removed}) {
        EXPECT_EQ(e.domain, GTMOAuth2Keychain::errorDomain());
        EXPECT_EQ(e.code, GTMOAuth2Keychain::kStatusNotAvailable);
    }
}
