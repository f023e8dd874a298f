// The storage accounts against a real gnome-keyring on a private session
// bus: records in the settings file (read back by Python's plistlib, which
// never finds a password there), passwords in the keyring (secret-tool finds
// them, and none after a delete). Each test runs in its own process (ctest),
// so that every process meets exactly one bus.
#include "platform/core/UserDefaults.h"
#include "support/SessionBus.h"
#include "webdav/NetworkStrageSupportModel.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace tw {
namespace {

using Model = NetworkStrageSupportModel;

// Asks the keyring itself through secret-tool instead of the model, with the account's URL as the
// "service" attribute. The exit status is dropped, so an entry that does not exist reads as an
// empty string, which compares equal to QString().
QString lookup(const QString &url)
{
    QByteArray out;
    test::run("secret-tool", {"lookup", "service", url}, &out);
    return QString::fromUtf8(out);
}

// Prints the settings file as a separate plist reader understands it. If Python fails the text is
// empty, and a check that something is absent would pass for nothing, so pair it with a check that
// something is present.
QString settingsAsPython()
{
    QByteArray out;
    test::run("python3",
              {"-c", "import plistlib,sys; print(plistlib.load(open(sys.argv[1],'rb')))", UserDefaults::standard().path()}, &out);
    return QString::fromUtf8(out);
}

QStringList titles(const QList<NetworkStrageAccount> &accounts)
{
    QStringList out;
    for (const NetworkStrageAccount &account : accounts)
        out << account->descriptionTitle() + " " + account->serverURL();
    return out;
}

// The URLs in stored order.
QStringList storedURLs()
{
    QStringList out;
    for (const QVariant &record : UserDefaults::standard().arrayForKey(Model::kServerInfoKey))
        out << record.toMap().value(Model::kURLKey).toString();
    return out;
}

// Builds the list anew on each call, so what it returns shows the stored state and not an object
// changed earlier in the test. It answers null when no account has the URL, and most callers
// dereference the result without a check.
NetworkStrageAccount account(const QString &url)
{
    for (const NetworkStrageAccount &a : Model::networkStrageInformationList())
        if (a->serverURL() == url)
            return a;
    return nullptr;
}

class StrageAccountsKeyring : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so no test runs against a bus that did
    // not start.
    void SetUp() override
    {
        ASSERT_TRUE(bus.started()) << bus.error().toStdString();
        UserDefaults::standard().setObject(QString("idisk.test"), Model::kIDiskHostKey);
        UserDefaults::standard().setObject(QString("box.test"), Model::kBoxHostKey);
        UserDefaults::standard().setObject(QString("cloud.test"), Model::kCloudMeHostKey);
    }

    // A member, so the bus and its unlocked keyring are up before SetUp runs and last until the
    // fixture is destroyed, after the test body.
    test::SessionBusPeer bus{test::SessionBusPeer::Keyring::Unlocked};
};

TEST_F(StrageAccountsKeyring, PasswordsLiveOnlyInTheKeyring)
{
    ASSERT_TRUE(Model::setWebDAVData("Files", "ann", "pw-files-1", "https://dav.test/files"));
    // With neither user nor password the record must leave both keys out, not hold them empty; the
    // checks on open below depend on that.
    ASSERT_TRUE(Model::setWebDAVData("Open", "", "", "https://dav.test/open"));
    EXPECT_EQ(lookup("https://dav.test/files"), "pw-files-1");
    const NetworkStrageAccount files = account("https://dav.test/files");
    ASSERT_TRUE(files);
    EXPECT_EQ(files->password(), "pw-files-1");
    // The record names its password by the account's URL, the same text that lookup passes as the
    // service.
    EXPECT_EQ(files->serverInformationDictionary().value(Model::kPasswordIdentifierKey), "https://dav.test/files");
    const NetworkStrageAccount open = account("https://dav.test/open");
    EXPECT_FALSE(open->serverInformationDictionary().contains(Model::kPasswordIdentifierKey));
    EXPECT_FALSE(open->serverInformationDictionary().contains(Model::kUserNameKey));
    EXPECT_TRUE(open->password().isEmpty());

    const QString stored = settingsAsPython();
    // Proves that Python could read the file at all; without it the next check would also pass on
    // empty output.
    EXPECT_TRUE(stored.contains("https://dav.test/files")) << stored.toStdString();
    EXPECT_FALSE(stored.contains("pw-files-1"));

    // Removing takes the keyring entry along with the record and leaves the other account in
    // place. The object outlives its record, so a second removal can be tried and must answer
    // false.
    ASSERT_TRUE(files->removeFromUserDefault());
    EXPECT_EQ(lookup("https://dav.test/files"), QString());
    EXPECT_EQ(storedURLs(), QStringList{"https://dav.test/open"});
    EXPECT_FALSE(files->removeFromUserDefault()); // no longer stored
}

// The kinds build their URLs; fields that make no account store nothing.
TEST_F(StrageAccountsKeyring, EachKindBuildsItsRecord)
{
    ASSERT_TRUE(Model::setiDiskData("", "ann@me.test", "pw", true));
    // The last argument picks the kind: false gives iDiskPublic, whose URL gets "/Public" after
    // the short name.
    ASSERT_TRUE(Model::setiDiskData("Pub", "ann@me.test", "", false));
    ASSERT_TRUE(Model::setWebDAVData("Box", "bo@x.test", "", Model::BoxNet));
    // Here the user name is not cut. "c@d e" goes whole, with its "@" and its space unescaped,
    // between the host and "/xios".
    ASSERT_TRUE(Model::setWebDAVData("Cloud", "c@d e", "", Model::CloudMe));
    EXPECT_EQ(storedURLs(),
              QStringList({"https://idisk.test/ann", "https://idisk.test/ann/Public", "https://box.test/dav",
                           "https://cloud.test/c@d e/xios"}));
    const NetworkStrageAccount own = account("https://idisk.test/ann");
    EXPECT_EQ(own->strageType(), Model::iDisk);
    EXPECT_EQ(own->userName(), "ann");
    // The empty title given above is left out of the record instead of being stored as an empty
    // value.
    EXPECT_FALSE(own->serverInformationDictionary().contains(Model::kAccessNameKey));
    EXPECT_EQ(account("https://idisk.test/ann/Public")->strageType(), Model::iDiskPublic);
    EXPECT_EQ(account("https://cloud.test/c@d e/xios")->userName(), "c@d e");

    struct Refused {
        const char *what;
        bool stored;
    };
    // All seven calls run while this list is built, before the first check. A text as the fourth
    // argument is a URL, a number is the kind of a hosted service; the plain WebDAV kind has no
    // host to build from and 5 is no kind, so both are refused.
    for (const Refused &refused : {
             Refused{"iDisk name empty after the cut", Model::setiDiskData("A", "@me.test", "pw", true)},
             Refused{"iDisk name empty", Model::setiDiskData("A", "", "pw", true)},
             Refused{"WebDAV without URL", Model::setWebDAVData("A", "ann", "pw", QString())},
             Refused{"WebDAV without title", Model::setWebDAVData("", "ann", "pw", "https://x.test/")},
             Refused{"hosted without title", Model::setWebDAVData("", "ann", "pw", Model::BoxNet)},
             Refused{"hosted kind 2", Model::setWebDAVData("A", "ann", "pw", Model::WebDAV)},
             Refused{"hosted kind 5", Model::setWebDAVData("A", "ann", "pw", 5)},
         })
        EXPECT_FALSE(refused.stored) << refused.what;
    // The four accounts saved at the start are still the only ones, so no refused call left a
    // record behind.
    EXPECT_EQ(storedURLs().size(), 4);

    // The cut is at the first "@", so "a@b@c" gives "a", and a name without one comes back whole.
    EXPECT_EQ(Model::convertMobileMeUserName(""), QString());
    EXPECT_EQ(Model::convertMobileMeUserName("a@b@c"), "a");
    EXPECT_EQ(Model::convertMobileMeUserName("plain"), "plain");
    // One below the first kind and one past the last: both tables answer a null string.
    for (int type : {-1, 5})
        EXPECT_TRUE(Model::strageNameAtIndex(type).isNull() && Model::imageNameAtIndex(type).isNull()) << type;
    EXPECT_EQ(Model::strageNameAtIndex(Model::CloudMe), "CloudMe");
    EXPECT_EQ(Model::imageNameAtIndex(Model::BoxNet), "Boxnet.png");
}

TEST_F(StrageAccountsKeyring, ListsByTitleIgnoringCaseEmptyLast)
{
    for (const auto &[title, url] : std::initializer_list<std::pair<QString, QString>>{
             {"gamma", "https://g.test/"},
             {"", "https://z.test/"},
             {"beta", "https://b2.test/"},
             {"Alpha", "https://a.test/"},
             {"Beta", "https://b1.test/"},
         }) {
        if (title.isEmpty())
            ASSERT_TRUE(Model::setiDiskData("", "z@z", "", true)); // the one kind with no title
        else
            ASSERT_TRUE(Model::setWebDAVData(title, "", "", url));
    }
    // Saved after z but listed before it, as "Beta" at b1 comes before "beta" at b2 although it
    // was saved later: accounts whose titles are equal apart from case follow the order of their
    // URLs.
    ASSERT_TRUE(Model::setiDiskData("", "y", "", true));
    EXPECT_EQ(titles(Model::networkStrageInformationList()),
              QStringList({"Alpha https://a.test/", "Beta https://b1.test/", "beta https://b2.test/", "gamma https://g.test/",
                           " https://idisk.test/y", " https://idisk.test/z"}));

    // Saving the URL of a stored account replaces it and moves it to the end.
    ASSERT_TRUE(Model::setWebDAVData("aardvark", "", "", "https://g.test/"));
    // Stored order and listed order differ: the replaced record is last in the settings, yet its
    // new title "aardvark" sorts before "Alpha" and heads the list.
    EXPECT_EQ(storedURLs().last(), "https://g.test/");
    EXPECT_EQ(storedURLs().count("https://g.test/"), 1);
    EXPECT_EQ(titles(Model::networkStrageInformationList()).first(), "aardvark https://g.test/");
}

TEST_F(StrageAccountsKeyring, AnAcceptedSignInIsStored)
{
    ASSERT_TRUE(Model::setWebDAVData("Files", "ann", "old-pw", "https://dav.test/"));
    NetworkStrageAccount files = account("https://dav.test/");
    ASSERT_TRUE(files->updateUserName("bob", "")); // an empty password keeps the stored one
    // The object in hand changes together with its record, so the caller need not fetch it again.
    EXPECT_EQ(files->userName(), "bob");
    EXPECT_EQ(lookup("https://dav.test/"), "old-pw");
    // The other half of the rule: an empty user name keeps the stored "bob" while the password is
    // replaced. Both are read back through fresh objects to show that they were stored.
    ASSERT_TRUE(files->updateUserName("", "new-pw"));
    EXPECT_EQ(account("https://dav.test/")->userName(), "bob");
    EXPECT_EQ(account("https://dav.test/")->password(), "new-pw");

    // An account saved without user or password has no password identifier in its record; the
    // first accepted sign-in has to add it, or the password could not be found again.
    ASSERT_TRUE(Model::setWebDAVData("Open", "", "", "https://open.test/"));
    NetworkStrageAccount open = account("https://open.test/");
    ASSERT_TRUE(open->updateUserName("carl", "carl-pw"));
    EXPECT_EQ(account("https://open.test/")->password(), "carl-pw");
}

// An edit stores the new record before the old one and its password go; a
// failed edit leaves both as they were.
TEST_F(StrageAccountsKeyring, AnEditReplacesTheAccountOnlyOnceTheNewOneIsStored)
{
    ASSERT_TRUE(Model::setWebDAVData("Files", "ann", "pw-1", "https://old.test/"));
    // Held in a variable because the edit takes a plain pointer to the old account, which must
    // stay alive through both calls.
    const NetworkStrageAccount old = account("https://old.test/");
    // The missing URL makes the new record invalid, so the edit stops before it touches the old
    // record or "pw-1".
    EXPECT_FALSE(Model::setWebDAVData("Files", "ann", "pw-2", QString(), old.get()));
    EXPECT_EQ(storedURLs(), QStringList{"https://old.test/"});
    EXPECT_EQ(lookup("https://old.test/"), "pw-1");

    ASSERT_TRUE(Model::setWebDAVData("Files", "ann", "pw-1", "https://new.test/", old.get()));
    EXPECT_EQ(storedURLs(), QStringList{"https://new.test/"});
    EXPECT_EQ(lookup("https://old.test/"), QString());
    EXPECT_EQ(lookup("https://new.test/"), "pw-1");

    // The same URL with the password cleared: the account keeps no password.
    ASSERT_TRUE(Model::setWebDAVData("Files", "ann", "", "https://new.test/", account("https://new.test/").get()));
    // Old and new share one URL here, so removing the old record must not take the new one with
    // it.
    EXPECT_EQ(storedURLs(), QStringList{"https://new.test/"});
    EXPECT_EQ(lookup("https://new.test/"), QString());
}

// An iDisk record of an older version holds the whole mail address; it is
// rewritten with the short name, keeping title, type and password.
TEST_F(StrageAccountsKeyring, AnOldIDiskRecordIsRepairedWithoutLosingItsPassword)
{
    const QString oldURL = "https://idisk.test/ann@me.test/Public";
    // Built by hand, since setiDiskData would cut the name and could not produce such a record.
    Model old({{Model::kURLKey, oldURL},
               {Model::kUserNameKey, "ann@me.test"},
               {Model::kAccessNameKey, "Mine"},
               {Model::kStrageTypeKey, int(Model::iDiskPublic)},
               {Model::kPasswordIdentifierKey, oldURL}});
    // Puts "pw-old" in the keyring under the old URL; the empty user name leaves the long one in
    // place.
    ASSERT_TRUE(old.updateUserName("", "pw-old"));
    // The arguments are read from old before the edit removes it. The name is cut to "ann", and
    // the type is iDiskPublic, so the fourth argument is false and the URL ends in "/Public"
    // again.
    ASSERT_TRUE(Model::setiDiskData(old.descriptionTitle(), Model::convertMobileMeUserName(old.userName()), old.password(),
                                    old.strageType() == Model::iDisk, &old));
    EXPECT_EQ(storedURLs(), QStringList{"https://idisk.test/ann/Public"});
    const NetworkStrageAccount repaired = account("https://idisk.test/ann/Public");
    EXPECT_EQ(repaired->descriptionTitle(), "Mine");
    EXPECT_EQ(repaired->strageType(), Model::iDiskPublic);
    EXPECT_EQ(repaired->password(), "pw-old");
    EXPECT_EQ(lookup(oldURL), QString());
}

// A settings file that cannot be written: every change answers false and
// the accounts stay as they were.
TEST_F(StrageAccountsKeyring, AStoreThatCannotBeWrittenChangesNothing)
{
    ASSERT_TRUE(Model::setWebDAVData("Files", "ann", "pw-1", "https://dav.test/"));
    const QString path = UserDefaults::standard().path();
    ASSERT_TRUE(QFile::remove(path));
    // A folder cannot be opened for writing as a file, whatever rights the user has, which a
    // read-only file would not ensure for root.
    ASSERT_TRUE(QDir().mkdir(path)); // a folder where the file goes
    // The account is still found although its file is gone, so the settings answer from memory
    // here.
    const NetworkStrageAccount files = account("https://dav.test/");
    // The keyring is working, so only the failed record stands in the way; the password must not
    // stay behind without an account, which the last lookup checks.
    EXPECT_FALSE(Model::setWebDAVData("Other", "", "pw-2", "https://other.test/"));
    EXPECT_FALSE(files->updateUserName("bob", "pw-3"));
    EXPECT_FALSE(files->removeFromUserDefault());
    EXPECT_EQ(storedURLs(), QStringList{"https://dav.test/"});
    EXPECT_EQ(account("https://dav.test/")->userName(), "ann");
    EXPECT_EQ(lookup("https://dav.test/"), "pw-1");
    EXPECT_EQ(lookup("https://other.test/"), QString());
    // rmdir takes only an empty folder, so this also shows that nothing was written inside it.
    ASSERT_TRUE(QDir().rmdir(path));
}

// Without a keyring a password is never kept anywhere else.
TEST(StrageAccountsNoKeyring, AnAccountWithAPasswordIsNotStored)
{
    // Started by hand and not through the fixture, whose bus comes with an unlocked keyring.
    test::SessionBusPeer bus(test::SessionBusPeer::Keyring::None);
    ASSERT_TRUE(bus.started()) << bus.error().toStdString();
    EXPECT_FALSE(Model::setWebDAVData("Files", "ann", "tw-never-stored", "https://dav.test/"));
    EXPECT_TRUE(storedURLs().isEmpty());
    // The file may not exist when nothing was stored; the first half then keeps Python from being
    // run on a missing path.
    EXPECT_FALSE(QFile::exists(UserDefaults::standard().path()) && settingsAsPython().contains("tw-never-stored"));
    // Without a password there is nothing to put in a keyring, so the account is stored all the
    // same.
    EXPECT_TRUE(Model::setWebDAVData("Open", "", "", "https://open.test/"));
}

} // namespace
} // namespace tw
