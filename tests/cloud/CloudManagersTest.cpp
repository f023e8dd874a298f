// The Dropbox and Google Docs managers: the shared session and its refused
// tokens, linking, the document service, its tickets and sign-in, paper
// names and document kinds.
#include "cloud/DropboxManager.h"
#include "support/TestSupport.h"
#include "cloud/GoogleDocsManager.h"
#include "dropbox/DBSession.h"
#include "dropbox/DropboxSettings.h"
#include "gdata/GDataConfig.h"
#include "gdata/GDataDocs.h"
#include "gdata/GDataElements.h"
#include "gdata/GDataServiceTicket.h"
#include "gdata/GTMOAuth2Keychain.h"
#include "platform/core/NotificationCenter.h"

#include <QHash>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <thread>

namespace tw {
namespace {

// ---- Dropbox

std::shared_ptr<DBSession> installSession(bool linked)
{
    // Makes a session and installs it as the shared one, replacing the session of an earlier test.
    // With linked set it holds a made-up token, enough for isLinked() to be true without any
    // server.
    auto session =
        std::make_shared<DBSession>(DropboxSettings::appKey(), DropboxSettings::appSecret(), QStringLiteral("dropbox"));
    if (linked)
        session->setAccessToken(QStringLiteral("tok"), QStringLiteral("sec"), QStringLiteral("7"));
    session->setDelegate(&DropboxManager::sharedManager());
    DBSession::setSharedSession(session);
    return session;
}

TEST(DropboxManager, OneInstanceThatInstallsTheSharedSession)
{
    DropboxManager *fromThread = nullptr;
    // Asks for the instance from two threads at once, so that its creation has to cope with
    // concurrent first use.
    std::thread other([&] { fromThread = &DropboxManager::sharedManager(); });
    DropboxManager &manager = DropboxManager::sharedManager();
    // The join must come before fromThread is read, since it is what makes the other thread's
    // write visible here.
    other.join();
    EXPECT_EQ(fromThread, &manager);
    // Nothing in this test installs a session, so finding one with the manager as its delegate
    // shows that the manager set it up.
    const auto session = DBSession::sharedSession();
    ASSERT_TRUE(session);
    EXPECT_EQ(session->delegate(), &manager);
    EXPECT_EQ(session->root(), QStringLiteral("dropbox"));
}

TEST(DropboxManager, RefusedTokenFromAnyThreadIsOneNotificationOnTheMainThread)
{
    auto session = installSession(true);
    QList<QThread *> threads;
    const auto token =
        NotificationCenter::defaultCenter().addObserver(DropboxManagerAuthFailurNotification, [&](const Notification &n) {
            EXPECT_FALSE(n.object.isValid());
            EXPECT_TRUE(n.userInfo.isEmpty());
            // Each delivery adds its thread, so this one list answers both how often the
            // notification came and where.
            threads << QThread::currentThread();
        });
    // Calls the delegate method directly, as a session would on a refused token, but from a thread
    // without an event loop.
    std::thread worker([&] { DropboxManager::sharedManager().sessionDidReceiveAuthorizationFailure(*session, "7"); });
    worker.join();
    EXPECT_TRUE(threads.isEmpty()); // queued, not posted on the worker
    ASSERT_TRUE(QTest::qWaitFor([&] { return !threads.isEmpty(); }, tw::test::workWaitMs()));
    // One more round of events, so that a second notification still in the queue would lengthen
    // the list before it is compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(threads, QList<QThread *>{QCoreApplication::instance()->thread()});
    EXPECT_TRUE(DropboxManager::sharedManager().isLinked());
}

TEST(DropboxManager, LinkOnlyWhenUnlinkedAndUnlinkForgetsEveryone)
{
    QList<QUrl> opened;
    // Collects the addresses instead of opening a browser, and so shows whether linking was begun
    // at all.
    DBSession::setURLOpener([&](const QUrl &url) { opened << url; });
    DropboxManager &manager = DropboxManager::sharedManager();

    auto linked = installSession(true);
    EXPECT_TRUE(manager.isLinked());
    manager.linkDropBox();
    // A linked session makes linkDropBox() do nothing: no page is opened and no link is left
    // pending.
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_FALSE(linked->isLinkPending());
    manager.unlinkAll();
    EXPECT_FALSE(manager.isLinked());
    // Unlinking again with nothing linked must be harmless.
    manager.unlinkAll();
    EXPECT_FALSE(manager.isLinked());

    auto unlinked = installSession(false);
    manager.linkDropBox();
    EXPECT_EQ(opened.size(), 1);
    EXPECT_TRUE(unlinked->isLinkPending());
    // The opener refers to the local list opened, so it must be removed before that list goes out
    // of scope.
    DBSession::setURLOpener(nullptr);
}

// ---- Google Docs

// The keychain in memory, as the sign-in library sees it.
class MemoryKeychain : public GTMOAuth2Keychain {
public:
    // Keyed by service, a slash and account, so storeSignIn() must build its key in the same form
    // for the manager to find the item.
    QHash<QString, QString> items;
    QString passwordForService(const QString &service, const QString &account, Error * = nullptr) override
    {
        // A missing item gives a null string and leaves the error argument untouched.
        return items.value(service + u'/' + account);
    }
    bool removePasswordForService(const QString &service, const QString &account, Error * = nullptr) override
    {
        // True only if an item was there, so removing twice reports false the second time.
        return items.remove(service + u'/' + account) > 0;
    }
    bool setPassword(const QString &password, const QString &service, const QString &account, Error * = nullptr) override
    {
        items.insert(service + u'/' + account, password);
        return true;
    }
};

// Puts a fresh, empty keychain in place of the default one for each test, so no sign-in leaks
// between tests or touches the real keychain. The shared manager itself is not renewed, so a test
// that depends on its service or ticket has to reset them.
class GoogleDocsManagerTest : public ::testing::Test {
protected:
    void SetUp() override { GTMOAuth2Keychain::setDefaultKeychain(m_keychain); }
    void TearDown() override { GTMOAuth2Keychain::setDefaultKeychain(nullptr); }
    // Stores a sign-in in the form-encoded shape the library reads back. The e-mail is appended as
    // it is, so callers must pass it already percent-encoded.
    void storeSignIn(const QString &email)
    {
        m_keychain->items.insert(kGoogleDocsKeychainItemName + QStringLiteral("/OAuth"),
                                 QStringLiteral("refresh_token=r1&serviceProvider=Google&email=") + email);
    }
    std::shared_ptr<MemoryKeychain> m_keychain = std::make_shared<MemoryKeychain>();
};

TEST_F(GoogleDocsManagerTest, PaperNames)
{
    // Names exist for 0 to 10. The value just past the end, a negative one and a far one must all
    // give a null string rather than read outside the names.
    const struct {
        int type;
        const char *name;
    } cases[] = {{0, "Letter"}, {1, "Tabloid"}, {2, "Legal"}, {3, "Statement"}, {4, "Executive"}, {5, "Folio"},  {6, "A3"},
                 {7, "A4"},     {8, "A5"},      {9, "B4"},    {10, "B5"},       {11, nullptr},    {-1, nullptr}, {1000, nullptr}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        if (c.name) {
            EXPECT_EQ(GoogleDocsManager::paperNameFromType(c.type), QString::fromLatin1(c.name));
        } else {
            EXPECT_TRUE(GoogleDocsManager::paperNameFromType(c.type).isNull());
        }
    }
}

TEST_F(GoogleDocsManagerTest, DocumentKindIsTheFirstKindCategory)
{
    const QString kind = gdataconfig::kindScheme();
    // The first category with exactly the kind scheme wins: viewed, pdf, file gives pdf, because
    // viewed has another scheme and file comes later. A scheme that merely begins like the kind
    // scheme does not count. Without a kind the category reads unknown, and a star is put in front
    // in either case.
    const struct {
        QStringList schemesAndLabels; // scheme, label, scheme, label ...
        bool starred;
        QString dockKind; // null: none
        QString category;
    } cases[] = {
        {{kind, "document"}, false, "document", "document"},
        {{kind, "spreadsheet"}, true, "spreadsheet", QString::fromUtf8("\xE2\x98\x85, spreadsheet")},
        {{gdataconfig::labelsScheme(), "viewed", kind, "pdf", kind, "file"}, false, "pdf", "pdf"},
        {{gdataconfig::labelsScheme(), "viewed"}, false, QString(), "unknown"},
        {{}, true, QString(), QString::fromUtf8("\xE2\x98\x85, unknown")},
        {{kind + "x", "folder"}, false, QString(), "unknown"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.category.toStdString());
        auto entry = GDataEntryDocBase::documentEntry();
        // Steps through scheme and label pairs; the empty list adds no category at all.
        for (qsizetype i = 0; i + 1 < c.schemesAndLabels.size(); i += 2) {
            auto category = GDataCategory::categoryWithScheme(c.schemesAndLabels[i], QStringLiteral("t"));
            category->setLabel(c.schemesAndLabels[i + 1]);
            entry->addCategory(category);
        }
        if (c.starred)
            entry->setIsStarred(true);
        EXPECT_EQ(GoogleDocsManager::dockKindOfDockbase(*entry), c.dockKind);
        // Needed besides the comparison above, because QString treats a null and an empty string
        // as equal.
        EXPECT_EQ(GoogleDocsManager::dockKindOfDockbase(*entry).isNull(), c.dockKind.isNull());
        EXPECT_EQ(GoogleDocsManager::categoryOfDocument(*entry), c.category);
    }
}

TEST_F(GoogleDocsManagerTest, OneTicketAtATime)
{
    GoogleDocsManager &manager = GoogleDocsManager::sharedManager();
    const auto service = manager.docsService();
    auto first = GDataServiceTicketBase::ticketForService(service);
    auto second = GDataServiceTicketBase::ticketForService(service);
    manager.setDocsServiceTicket(first);
    // Setting the ticket that is already held must not cancel it; only a different one does.
    manager.setDocsServiceTicket(first);
    EXPECT_FALSE(first->isCancelled());
    EXPECT_EQ(manager.docsServiceTicket(), first);
    manager.setDocsServiceTicket(second);
    EXPECT_TRUE(first->isCancelled());
    EXPECT_FALSE(second->isCancelled());
    // Cancels the ticket but keeps it, so it can still be asked for afterwards. Only setting null
    // clears it.
    manager.cencelTicket();
    EXPECT_TRUE(second->isCancelled());
    EXPECT_EQ(manager.docsServiceTicket(), second);
    manager.setDocsServiceTicket(nullptr);
    EXPECT_FALSE(manager.docsServiceTicket());
}

TEST_F(GoogleDocsManagerTest, SignInIsReadFromTheKeychainAndUnlinkRemovesIt)
{
    GoogleDocsManager &manager = GoogleDocsManager::sharedManager();
    // The manager is shared between tests, so an earlier service is dropped and the next
    // docsService() has to make a new one.
    manager.setDocsService(nullptr);
    EXPECT_FALSE(manager.isLinked());
    EXPECT_FALSE(manager.docsService()->authorizer());

    // The %40 is the encoded @, so the address read back below also shows that the stored text was
    // decoded.
    storeSignIn(QStringLiteral("someone%40example.org"));
    // The link state follows the keychain at once, although the service made above still has no
    // authorizer.
    EXPECT_TRUE(manager.isLinked());
    // A service made now is signed by the stored sign-in.
    manager.setDocsService(nullptr);
    const auto service = manager.docsService();
    EXPECT_EQ(manager.docsService(), service);
    ASSERT_TRUE(service->authorizer());
    EXPECT_EQ(service->authorizer()->userEmail(), QStringLiteral("someone@example.org"));
    EXPECT_TRUE(service->shouldCacheResponseData());
    EXPECT_TRUE(service->serviceShouldFollowNextLinks());
    EXPECT_TRUE(service->isServiceRetryEnabled());

    auto ticket = GDataServiceTicketBase::ticketForService(service);
    manager.setDocsServiceTicket(ticket);
    manager.unLink();
    EXPECT_TRUE(ticket->isCancelled());
    // Unlike cencelTicket(), unlinking also lets go of the ticket it cancels.
    EXPECT_FALSE(manager.docsServiceTicket());
    EXPECT_FALSE(manager.isLinked());
    EXPECT_TRUE(m_keychain->items.isEmpty());
    // The service object handed out earlier loses its authorizer as well, so a caller still
    // holding it cannot go on signing requests.
    EXPECT_FALSE(service->authorizer());
    // A stored sign-in without an e-mail is no sign-in.
    storeSignIn(QString());
    EXPECT_FALSE(manager.isLinked());
}

} // namespace
} // namespace tw
