// The account store against a real gnome-keyring on a private session bus:
// Python's plistlib reads the settings file and never finds a password,
// secret-tool finds it in the keyring. Each test runs in its own process
// (ctest), so that every process meets exactly one bus.
#include "mail/MailAccountManager.h"
#include "support/SessionBus.h"
#include "support/TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace tw;
using tw::test::SessionBusPeer;

namespace {

using test::u8;

// Accounts made here share user, server and SSL, so the address, which is also the title, is what
// sets two of them apart. The duplicate refusals below rest on that.
QVariantMap account(const char *address, const char *password)
{
    return {{MailAddressKey, u8(address)},           {MailUserNameKey, u8("user")}, {MailPasswordKey, u8(password)},
            {MailServerKey, u8("imap.example.org")}, {MailUseSSLKey, true},         {MailTitleKey, u8(address)}};
}

// The exit status is not looked at: an address without an item gives empty output, which compares
// equal to QString(). That is how the tests below see that an item is gone.
QString lookup(const char *address)
{
    QByteArray out;
    tw::test::run(u8("secret-tool"), {u8("lookup"), u8("service"), u8(address)}, &out);
    return QString::fromUtf8(out);
}

// The settings file as Python's plistlib reads it.
QString settingsAsPython(const QString &path)
{
    QByteArray out;
    tw::test::run(u8("python3"), {u8("-c"), u8("import plistlib,sys; print(plistlib.load(open(sys.argv[1],'rb')))"), path}, &out);
    return QString::fromUtf8(out);
}

QStringList addresses(MailAccountManager &m)
{
    QStringList out;
    for (const QVariantMap &a : m.accountList())
        out << a[MailAddressKey].toString();
    return out;
}

TEST(MailAccounts, PasswordsOnlyInTheKeyring)
{
    SessionBusPeer bus(SessionBusPeer::Keyring::Unlocked);
    ASSERT_TRUE(bus.started()) << bus.error().toStdString();
    const QString path = tw::test::tidewrenHome() + u8("/accounts.plist");
    {
        // An older record that kept its password in the settings.
        UserDefaults old(path);
        // Written straight through UserDefaults, past the manager, so that the password lands in
        // the settings. The inner scope ends before a second UserDefaults opens the same path.
        old.setObject(QVariantList{account("old@example.org", "old-secret-1")}, MailAccountListKey);
        ASSERT_TRUE(old.synchronize());
    }
    UserDefaults defaults(path);
    MailAccountManager m(defaults);
    EXPECT_EQ(m.numberOfAccounts(), 1);
    // Only the constructor and the count have run by now, so loading the old record is enough to
    // move its password.
    EXPECT_EQ(lookup("old@example.org"), u8("old-secret-1"));
    EXPECT_EQ(m.accountAtIndex(0)->value(MailPasswordKey).toString(), u8("old-secret-1"));

    EXPECT_TRUE(m.addAccount(account("a@example.org", "pw-a \xc3\xa4"), MailAccountManager::Append));
    EXPECT_TRUE(m.addAccount(account("b@example.org", "pw-b"), MailAccountManager::Append));
    EXPECT_EQ(addresses(m), (QStringList{u8("old@example.org"), u8("a@example.org"), u8("b@example.org")}));
    EXPECT_FALSE(m.addAccount(account("a@example.org", "again"), MailAccountManager::Append)); // duplicate
    // The refused duplicate carried the password "again"; the first one must still be stored.
    EXPECT_EQ(lookup("a@example.org"), u8("pw-a \xc3\xa4"));

    // Replace acts on the selected row, so the row is set first. Row 0 turns from old@ into new@
    // and keeps its place.
    m.setSelectRow(0);
    EXPECT_TRUE(m.addAccount(account("new@example.org", "pw-new"), MailAccountManager::Replace));
    EXPECT_EQ(addresses(m), (QStringList{u8("new@example.org"), u8("a@example.org"), u8("b@example.org")}));
    EXPECT_EQ(lookup("old@example.org"), QString()); // the edited address moved its item
    m.setSelectRow(1);
    EXPECT_FALSE(m.addAccount(account("b@example.org", "x"), MailAccountManager::Replace)); // duplicate of row 2

    // An empty password makes addAccount return false, yet the account joins the list: three rows
    // become four, with no keyring item for the new one.
    EXPECT_FALSE(m.addAccount(account("empty@example.org", ""), MailAccountManager::Append));
    EXPECT_EQ(m.numberOfAccounts(), 4);
    EXPECT_EQ(lookup("empty@example.org"), QString());
    EXPECT_FALSE(m.accountAtIndex(4));

    const QString stored = settingsAsPython(path);
    EXPECT_TRUE(stored.contains(u8("b@example.org")));
    for (const char *secret : {"pw-a", "pw-b", "pw-new", "old-secret-1", "MailPassword"})
        EXPECT_FALSE(stored.contains(u8(secret))) << secret;

    EXPECT_TRUE(m.removeAccountAtIndex(2));
    EXPECT_EQ(lookup("b@example.org"), QString());
    EXPECT_FALSE(m.removeAccountAtIndex(7));
    // A second manager on the same defaults sees what the first one stored. Row 2 was removed, so
    // empty@ moved up from row 3.
    MailAccountManager again(defaults);
    EXPECT_EQ(addresses(again), (QStringList{u8("new@example.org"), u8("a@example.org"), u8("empty@example.org")}));
}

TEST(MailAccounts, NoKeyringNoAccount)
{
    SessionBusPeer bus(SessionBusPeer::Keyring::None);
    ASSERT_TRUE(bus.started()) << bus.error().toStdString();
    const QString path = tw::test::tidewrenHome() + u8("/none.plist");
    UserDefaults defaults(path);
    MailAccountManager m(defaults);
    // With nowhere to put the password the account is refused whole: no row in the list, and not
    // even a settings file.
    EXPECT_FALSE(m.addAccount(account("a@example.org", "tw-never-stored"), MailAccountManager::Append));
    EXPECT_FALSE(m.lastError().isEmpty());
    EXPECT_EQ(m.numberOfAccounts(), 0);
    EXPECT_FALSE(QFile::exists(path));
}

} // namespace
