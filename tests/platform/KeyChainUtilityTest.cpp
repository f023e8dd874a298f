// The keychain against a real gnome-keyring on a private session bus, with
// secret-tool as the independent reader and writer, and without any Secret
// Service at all. Each test runs in a process of its own (ctest), so that
// every process meets exactly one bus.
#include "platform/keychain/KeyChainUtility.h"
#include "support/SessionBus.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <gtest/gtest.h>

#include <thread>

using namespace tw;
using tw::test::DBusMonitor;
using tw::test::SessionBusPeer;

namespace {

const QString kSchemaAttribute = QStringLiteral("xdg:schema");

QString secretTool(const QStringList &args, const QByteArray &input = {}, int *rc = nullptr)
{
    QByteArray out;
    const int code = tw::test::runWithInput(QStringLiteral("secret-tool"), args, input, &out);
    if (rc)
        *rc = code;
    return QString::fromUtf8(out);
}

// The items with this "service", whoever wrote them: one "[/path]" line each.
int itemCount(const QString &identifier)
{
    const QString out = secretTool({QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("service"), identifier});
    return int(out.count(QStringLiteral("\n[/")) + (out.startsWith(u'[') ? 1 : 0));
}

// What another program stored with secret-tool; with our schema attribute
// when asked, so that the item is one of ours.
bool storeWithSecretTool(const QString &identifier, const QByteArray &secret, bool ours)
{
    QStringList args{QStringLiteral("store"), QStringLiteral("--label=other program")};
    if (ours)
        args << kSchemaAttribute << QString::fromLatin1(KeyChainUtility::schemaName());
    args << QStringLiteral("service") << identifier;
    int rc = -1;
    secretTool(args, secret, &rc);
    return rc == 0;
}

class KeyChainTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { bus = new SessionBusPeer(SessionBusPeer::Keyring::Unlocked); }
    static void TearDownTestSuite()
    {
        delete bus;
        bus = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(bus->started()) << bus->error().toStdString(); }

    static SessionBusPeer *bus;
};
SessionBusPeer *KeyChainTest::bus = nullptr;

} // namespace

TEST_F(KeyChainTest, StoresReadsReplacesAndRemoves)
{
    struct Case {
        QString identifier;
        QString first, second;
    };
    const Case cases[] = {
        {QStringLiteral("https://dav.example.com/user/"), QStringLiteral("a"), QStringLiteral("b")},
        {QStringLiteral("alice@example.com"), QStringLiteral("secret"), QStringLiteral("secret")},
        {QStringLiteral("EvernoteManager_KeyChainPassKey_j\u00f6rg"), QStringLiteral("p\u00e4ss w\u00f6rd \u2713"),
         QStringLiteral("\u65e5\u672c\u8a9e\U0001F511")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.identifier.toStdString());
        EXPECT_TRUE(KeyChainUtility::password(c.identifier).isNull());
        EXPECT_FALSE(KeyChainUtility::removeFromKeyChain(c.identifier));

        ASSERT_TRUE(KeyChainUtility::appendPassword(c.first, c.identifier));
        EXPECT_EQ(KeyChainUtility::password(c.identifier), c.first);
        // Storing again, the same password or another, replaces the one item.
        ASSERT_TRUE(KeyChainUtility::appendPassword(c.second, c.identifier));
        EXPECT_EQ(KeyChainUtility::password(c.identifier), c.second);
        EXPECT_EQ(itemCount(c.identifier), 1);

        EXPECT_TRUE(KeyChainUtility::removeFromKeyChain(c.identifier));
        EXPECT_TRUE(KeyChainUtility::password(c.identifier).isNull());
        EXPECT_EQ(itemCount(c.identifier), 0);
        EXPECT_FALSE(KeyChainUtility::removeFromKeyChain(c.identifier));
    }
}

TEST_F(KeyChainTest, EmptyStringsAreRefusedAndLeaveTheItemAlone)
{
    const QString id = QStringLiteral("https://host.example/dav/");
    ASSERT_TRUE(KeyChainUtility::appendPassword(QStringLiteral("kept"), id));
    EXPECT_FALSE(KeyChainUtility::appendPassword(QString(), id));
    EXPECT_FALSE(KeyChainUtility::appendPassword(QStringLiteral(""), id));
    EXPECT_FALSE(KeyChainUtility::appendPassword(QStringLiteral("x"), QString()));
    EXPECT_TRUE(KeyChainUtility::password(QString()).isNull());
    EXPECT_TRUE(KeyChainUtility::password(QStringLiteral("")).isNull());
    EXPECT_FALSE(KeyChainUtility::removeFromKeyChain(QString()));
    EXPECT_EQ(KeyChainUtility::password(id), QStringLiteral("kept"));
    EXPECT_TRUE(KeyChainUtility::isAvailable());
}

TEST_F(KeyChainTest, SecretToolReadsWhatWeStore)
{
    const QString id = QStringLiteral("https://cloud.example/webdav/");
    const QString pw = QStringLiteral("sch\u00f6n & \"quoted\" \u2603");
    ASSERT_TRUE(KeyChainUtility::appendPassword(pw, id));
    EXPECT_EQ(secretTool({QStringLiteral("lookup"), QStringLiteral("service"), id}), pw);
    const QString item = secretTool({QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("service"), id});
    EXPECT_TRUE(item.contains(QStringLiteral("schema = ") + QString::fromLatin1(KeyChainUtility::schemaName())))
        << item.toStdString();
}

TEST_F(KeyChainTest, WeReadAndReplaceWhatSecretToolStores)
{
    const QString id = QStringLiteral("bob@example.org");
    ASSERT_TRUE(storeWithSecretTool(id, QStringLiteral("fr\u00fch").toUtf8(), true));
    EXPECT_EQ(KeyChainUtility::password(id), QStringLiteral("fr\u00fch"));
    ASSERT_TRUE(KeyChainUtility::appendPassword(QStringLiteral("sp\u00e4t"), id));
    EXPECT_EQ(itemCount(id), 1);
    EXPECT_EQ(secretTool({QStringLiteral("lookup"), QStringLiteral("service"), id}), QStringLiteral("sp\u00e4t"));

    // Bytes that are not UTF-8 cannot be read as a password.
    const QString bad = QStringLiteral("latin1@example.org");
    ASSERT_TRUE(storeWithSecretTool(bad, QByteArray("gr\xfc\xdf", 4), true));
    EXPECT_TRUE(KeyChainUtility::password(bad).isNull());
}

TEST_F(KeyChainTest, ItemsOfOtherProgramsAreNeitherReadNorChangedNorRemoved)
{
    const QString id = QStringLiteral("https://shared.example/");
    ASSERT_TRUE(storeWithSecretTool(id, "theirs", false));
    EXPECT_TRUE(KeyChainUtility::password(id).isNull());
    EXPECT_FALSE(KeyChainUtility::removeFromKeyChain(id));
    ASSERT_TRUE(KeyChainUtility::appendPassword(QStringLiteral("ours"), id));
    EXPECT_EQ(KeyChainUtility::password(id), QStringLiteral("ours"));
    ASSERT_TRUE(KeyChainUtility::removeFromKeyChain(id));
    EXPECT_EQ(secretTool({QStringLiteral("lookup"), QStringLiteral("service"), id}), QStringLiteral("theirs"));
}

TEST_F(KeyChainTest, EmptyIdentifiersMakeNoDBusCall)
{
    // A first call opens the connection and the session, so that the marker
    // call below makes only its own calls.
    KeyChainUtility::password(QStringLiteral("tw-warm-up"));
    DBusMonitor monitor;
    ASSERT_TRUE(monitor.started());
    KeyChainUtility::password(QStringLiteral("tw-before"));
    ASSERT_TRUE(monitor.waitFor("tw-before"));

    EXPECT_TRUE(KeyChainUtility::password(QString()).isNull());
    EXPECT_FALSE(KeyChainUtility::appendPassword(QStringLiteral("pw"), QString()));
    EXPECT_FALSE(KeyChainUtility::appendPassword(QString(), QStringLiteral("tw-empty-password")));
    EXPECT_FALSE(KeyChainUtility::removeFromKeyChain(QString()));

    KeyChainUtility::password(QStringLiteral("tw-after"));
    ASSERT_TRUE(monitor.waitFor("tw-after"));
    const QByteArrayList messages = monitor.messages();
    qsizetype before = -1, after = -1;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        if (messages[i].contains("tw-before") && before < 0)
            before = i;
        if (messages[i].contains("tw-after") && after < 0)
            after = i;
    }
    ASSERT_LT(before, after);
    for (qsizetype i = before + 1; i < after; ++i)
        EXPECT_FALSE(messages[i].startsWith("method call") && messages[i].contains("interface=org.freedesktop.Secret"))
            << messages[i].toStdString();
    for (const QByteArray &m : messages)
        EXPECT_FALSE(m.contains("tw-empty-password")) << m.toStdString();
}

TEST_F(KeyChainTest, TwoThreadsAtOnce)
{
    // Each thread stores, reads back and removes its own items while the
    // other does the same, and both replace one shared item.
    const QString shared = QStringLiteral("https://both.example/");
    auto work = [&shared](int thread, int *failures) {
        for (int i = 0; i < 20; ++i) {
            const QString id = QStringLiteral("thread%1-item%2@example.com").arg(thread).arg(i);
            const QString pw = QStringLiteral("pw-%1-%2-\u00e9").arg(thread).arg(i);
            if (!KeyChainUtility::appendPassword(pw, id) || KeyChainUtility::password(id) != pw ||
                !KeyChainUtility::appendPassword(pw, shared) || !KeyChainUtility::removeFromKeyChain(id) ||
                !KeyChainUtility::password(id).isNull())
                ++*failures;
        }
    };
    int failures[2] = {0, 0};
    std::thread a(work, 0, &failures[0]);
    std::thread b(work, 1, &failures[1]);
    a.join();
    b.join();
    EXPECT_EQ(failures[0], 0);
    EXPECT_EQ(failures[1], 0);
    EXPECT_EQ(itemCount(shared), 1);
    EXPECT_TRUE(KeyChainUtility::password(shared).startsWith(QStringLiteral("pw-")));
}

// A session bus on which no Secret Service runs, as on a desktop without a
// keyring: every call answers false or nothing and nothing is written
// elsewhere.
TEST(KeyChainWithoutService, AnswersFalseAndKeepsThePasswordNowhere)
{
    SessionBusPeer bus(SessionBusPeer::Keyring::None);
    ASSERT_TRUE(bus.started()) << bus.error().toStdString();
    const QString id = QStringLiteral("https://nowhere.example/");
    const QString pw = QStringLiteral("tw-must-not-be-stored-\u00e4");

    EXPECT_FALSE(KeyChainUtility::isAvailable());
    EXPECT_FALSE(KeyChainUtility::appendPassword(pw, id));
    EXPECT_TRUE(KeyChainUtility::password(id).isNull());
    EXPECT_FALSE(KeyChainUtility::removeFromKeyChain(id));

    QDirIterator it(tw::test::tidewrenHome(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
        EXPECT_FALSE(f.readAll().contains(pw.toUtf8())) << f.fileName().toStdString();
    }
}

// A session bus that goes away ends nothing but the keychain: GIO would end
// the program, which must outlive its bus, as it must a second one.
TEST(KeyChainBusGone, TheProgramOutlivesEachSessionBusItUsed)
{
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        {
            SessionBusPeer bus(SessionBusPeer::Keyring::Unlocked);
            ASSERT_TRUE(bus.started()) << bus.error().toStdString();
            ASSERT_TRUE(KeyChainUtility::appendPassword(QStringLiteral("pw"), QStringLiteral("https://gone.example/")));
        }
        const auto gone = [] {
            QCoreApplication::processEvents();
            return !KeyChainUtility::isAvailable();
        };
        EXPECT_TRUE(tw::test::pollUntil(gone, tw::test::workWaitMs()));
    }
}
