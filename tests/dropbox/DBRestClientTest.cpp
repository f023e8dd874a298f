// The REST client against the fake service (tests/peers/dropbox-fake.py):
// every operation, downloads and their failures, cancels, authorization
// failures, and the signatures the fake checked with oauthlib.
#include "dropbox/DBRestClient.h"
#include "dropbox/DropboxSettings.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "support/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace tw {
namespace {

using test::writeFile;

// The consumer secret holds an ampersand and an equals sign, as the token secret in SetUp holds an
// ampersand. OAuth joins the two secrets with an ampersand to form the signing key, so a client
// that left out the percent-encoding would sign with the wrong key.
const QString kKey = QStringLiteral("testkey00000001");
const QString kSecret = QStringLiteral("s3cr&t=secret01");
// The user id under which the session files its token. The account test also expects this number
// back from the service.
const QString kUid = QStringLiteral("12345");

// Names the service must carry unchanged: blanks, URL delimiters, a tilde, NFC and NFD forms.
const QStringList kOddNames = {QStringLiteral("a b.txt"),
                               QStringLiteral("x#y.txt"),
                               QStringLiteral("what?.txt"),
                               QStringLiteral("a&b.txt"),
                               QStringLiteral("~tilde.txt"),
                               QString::fromUtf8("caf\xC3\xA9-nfc.txt"),
                               QString::fromUtf8("cafe\xCC\x81-nfd.txt")};

QByteArray sha256(const QByteArray &data) { return QCryptographicHash::hash(data, QCryptographicHash::Sha256); }

// Gives empty bytes for a file that cannot be opened as well as for an empty one, so a caller that
// must tell them apart needs a check of its own.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Makes repeatable test data. The first term alone would repeat every 256 bytes; adding i / 977
// shifts the sequence by one after each 977 bytes, so a lost or misplaced block changes the
// contents. For example, bytes 0, 1 and 2 are 0, 131 and 6 (262 & 0xFF), and byte 977 is 244 where
// the first term alone gives 243.
QByteArray pattern(qint64 size)
{
    QByteArray data(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        data[i] = char((i * 131 + i / 977) & 0xFF);
    return data;
}

// Serves as delegate of both client and session and writes their callbacks into one list of texts,
// so a test can compare what happened and in which order across the two. Failures are noted for
// metadata, file loads, uploads and folder creation; a failed copy, move or delete adds no event,
// and a test waiting for one sees its wait fail.
struct Recorder : DBRestClientDelegate, DBSessionDelegate {
    QStringList events;
    // Holds the record from the latest metadata load or upload. Clearing the events does not clear
    // it.
    std::optional<DBMetadata> metadata;
    // Holds the latest failure and stays set after a later success, so a test that loops over
    // failures resets it before each round.
    std::optional<Error> error;
    QList<float> progress;
    // Optional hook that runs after an event has been added; one test uses it to destroy the
    // client from inside a callback.
    std::function<void()> onEvent;

    // The event goes in before the hook runs, and callers store their error or metadata before
    // calling this, so the hook sees the complete state. The hook may delete the client, so
    // nothing here or in the callbacks uses the client pointer afterwards.
    void note(const QString &e)
    {
        events << e;
        if (onEvent)
            onEvent();
    }
    void restClientLoadedMetadata(DBRestClient *, const DBMetadata &m) override
    {
        metadata = m;
        note("loadedMetadata");
    }
    void restClientMetadataUnchangedAtPath(DBRestClient *, const QString &p) override { note("unchanged " + p); }
    void restClientLoadMetadataFailedWithError(DBRestClient *, const Error &e) override
    {
        error = e;
        note("metadataFailed");
    }
    void restClientLoadedFile(DBRestClient *, const QString &p) override { note("loadedFile " + p); }
    // Progress is kept out of the event list, since the number of progress calls varies and would
    // upset tests that wait for a given number of events.
    void restClientLoadProgress(DBRestClient *, float f, const QString &) override { progress << f; }
    void restClientLoadFileFailedWithError(DBRestClient *, const Error &e) override
    {
        error = e;
        note("loadFileFailed");
    }
    void restClientLoadedThumbnail(DBRestClient *, const QString &p) override { note("loadedThumbnail " + p); }
    // The event names the destination path; the local source path is ignored.
    void restClientUploadedFileFromMetadata(DBRestClient *, const QString &d, const QString &, const DBMetadata &m) override
    {
        metadata = m;
        note("uploaded " + d);
    }
    void restClientUploadFileFailedWithError(DBRestClient *, const Error &e) override
    {
        error = e;
        note("uploadFailed");
    }
    void restClientLoadedRevisions(DBRestClient *, const std::vector<DBMetadata> &l, const QString &p) override
    {
        note(QStringLiteral("revisions %1 %2").arg(l.size()).arg(p));
    }
    void restClientRestoredFile(DBRestClient *, const DBMetadata &m) override { note("restored " + m.rev()); }
    void restClientMovedPath(DBRestClient *, const QString &a, const QString &b) override { note("moved " + a + " " + b); }
    void restClientCopiedPath(DBRestClient *, const QString &a, const QString &b) override { note("copied " + a + " " + b); }
    void restClientDeletedPath(DBRestClient *, const QString &p) override { note("deleted " + p); }
    void restClientCreatedFolder(DBRestClient *, const DBMetadata &m) override { note("created " + m.path()); }
    void restClientCreateFolderFailedWithError(DBRestClient *, const Error &e) override
    {
        error = e;
        note("createFailed");
    }
    void restClientLoadedAccountInfo(DBRestClient *, const DBAccountInfo &a) override { note("account " + a.userId()); }
    void restClientLoadedSearchResults(DBRestClient *, const std::optional<std::vector<DBMetadata>> &r, const QString &,
                                       const QString &k) override
    {
        // An absent result list is written as -1, which keeps it apart from a search that found
        // nothing and is written as 0.
        note(QStringLiteral("search %1 %2").arg(r ? int(r->size()) : -1).arg(k));
    }
    void restClientLoadedSharableLink(DBRestClient *, const QString &l, const QString &) override { note("link " + l); }
    void restClientLoadedStreamableURL(DBRestClient *, const QUrl &u, const QString &) override { note("media " + u.toString()); }
    void sessionDidReceiveAuthorizationFailure(DBSession &, const QString &userId) override { note("authFailure " + userId); }
};

// The cloud sources' manager as the session sees it: an authorization
// failure becomes "DropboxManagerAuthFailurNotification", posted with no
// object on the main thread, without waiting.
class DropboxManagerDouble : public DBSessionDelegate {
public:
    static inline const QString kAuthFailureNotification = QStringLiteral("DropboxManagerAuthFailurNotification");
    void sessionDidReceiveAuthorizationFailure(DBSession &, const QString &) override
    {
        // The lambda captures nothing, so it can still run after this object is gone.
        dispatchToMain(QCoreApplication::instance(), [] { NotificationCenter::defaultCenter().post(kAuthFailureNotification); });
    }
};

// Gives each test its own file tree, fake service, session and client. SetUp must start the
// service before it can store the host settings, since the ports are known only from the service's
// output. TearDown then reads the request log, so a badly signed request fails a test even when
// the client's callbacks looked right.
class DBRestClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_tree = m_dir.filePath(QStringLiteral("tree"));
        writeFile(m_tree + "/Photos/a.jpg", pattern(70000));
        // Each odd file contains its own name, so a download that fetched the wrong one is noticed
        // by its contents.
        for (const QString &name : kOddNames)
            writeFile(m_tree + "/Odd/" + name, name.toUtf8());
        // The failure test downloads this file and the next. The first ends in the service error
        // 1000, the second in an error from outside the service's domain.
        writeFile(m_tree + "/_mismatch/m.bin", pattern(5000));
        writeFile(m_tree + "/_reset/r.bin", pattern(400000));
        m_log = m_dir.filePath(QStringLiteral("requests.log"));
        // The arguments go by position: tree, log, certificate, key, consumer pair, accepted token
        // pair, revoked token pair. The token pairs must match those given to setAccessToken in
        // this fixture, or the service would not recognise the requests.
        m_peer = std::make_unique<test::Peer>(
            QStringLiteral("python-https.sh"),
            QStringList{QStringLiteral("/usr/bin/python3"), test::sourceDir() + QStringLiteral("/tests/peers/dropbox-fake.py"),
                        m_tree, m_log, test::testCertificateAuthority(QStringLiteral("server.pem")),
                        test::testCertificateAuthority(QStringLiteral("server.key")), kKey + u':' + kSecret,
                        QStringLiteral("tok1:ts&1"), QStringLiteral("revoked1:x")});
        ASSERT_TRUE(m_peer->started()) << m_peer->error().toStdString();
        const QStringList &lines = m_peer->lines();
        // The service prints one port per line, first for the API host and then for the content
        // host. Fewer than two lines would make the indexing below run past the end of the list.
        ASSERT_GE(lines.size(), 2);
        UserDefaults &defaults = UserDefaults::standard();
        // Points the client at the two local ports. These settings belong to the process and not
        // to the fixture, so each SetUp overwrites those of the test before it.
        defaults.setObject(QStringLiteral("127.0.0.1:") + lines[0], QString::fromLatin1(DropboxSettings::kAPIHostKey));
        defaults.setObject(QStringLiteral("127.0.0.1:") + lines[1], QString::fromLatin1(DropboxSettings::kContentHostKey));
        // The server certificate comes from the test authority, which the system does not know;
        // without this the TLS handshake would be refused.
        URLConnection::addTrustedCertificates(
            QSslCertificate::fromPath(test::testCertificateAuthority(QStringLiteral("ca.pem"))));
        // The last argument is the root that shows up in request paths, as in
        // /1/metadata/dropbox/Odd.
        m_session = std::make_shared<DBSession>(kKey, kSecret, QStringLiteral("dropbox"));
        m_session->setAccessToken(QStringLiteral("tok1"), QStringLiteral("ts&1"), kUid);
        // One recorder takes both delegate roles, which lets the authorization test compare the
        // order of session and client callbacks.
        m_session->setDelegate(&m_recorder);
        m_client = DBRestClient::create(m_session);
        m_client->setDelegate(&m_recorder);
    }

    void TearDown() override
    {
        // No request reached the fake with a bad signature, nonce or timestamp.
        for (const QJsonObject &entry : requests())
            EXPECT_TRUE(entry.value("problems").toArray().isEmpty()) << QJsonDocument(entry).toJson().toStdString();
    }

    // Reads the whole log again on each call, so the result is current and its last entry is the
    // latest request logged. The log has one JSON object per line; the check for empty lines drops
    // the piece after the final line break.
    QList<QJsonObject> requests() const
    {
        QList<QJsonObject> entries;
        for (const QByteArray &line : fileBytes(m_log).split('\n'))
            if (!line.isEmpty())
                entries << QJsonDocument::fromJson(line).object();
        return entries;
    }

    // Waits with no limit of its own: a transfer that stalls ends by the
    // request's own time-out, which reports too.
    bool waitForEvents(int count)
    {
        // Delivers Qt events while it waits, so callbacks run inside this call. It counts all
        // events since the list was last cleared: a test either clears the list or asks for a
        // higher total next time. It returns once the count is reached, so a test that must rule
        // out extra events waits a little longer afterwards.
        return QTest::qWaitFor([&] { return m_recorder.events.size() >= count; }, tw::test::workWaitMs());
    }

    // Any file except dest.bin counts as a leftover, hidden ones included, so the check does not
    // depend on how the client names its temporary files. Downloads checked this way must
    // therefore use dest.bin as their target.
    QStringList tempFilesIn(const QString &folder) const
    {
        QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        names.removeAll(QStringLiteral("dest.bin"));
        return names;
    }

    // The order of these members matters, since they are destroyed in reverse: the client goes
    // first, then the session, then the recorder both point to, then the service, and last the
    // folder that the service reads and logs to.
    QTemporaryDir m_dir;
    QString m_tree;
    QString m_log;
    std::unique_ptr<test::Peer> m_peer;
    Recorder m_recorder;
    std::shared_ptr<DBSession> m_session;
    std::unique_ptr<DBRestClient> m_client;
};

TEST_F(DBRestClientTest, ListingEqualsTheTreeWithOddNamesEscaped)
{
    m_client->loadMetadata(QStringLiteral("/Odd"));
    ASSERT_TRUE(waitForEvents(1));
    ASSERT_EQ(m_recorder.events, QStringList{"loadedMetadata"});
    ASSERT_TRUE(m_recorder.metadata->contents());
    QStringList names;
    for (const DBMetadata &child : *m_recorder.metadata->contents())
        names << child.filename();
    // The listing is compared in name order and without any normalising, so the NFC and NFD
    // spellings must both come back as they were written.
    QStringList expected = QDir(m_tree + "/Odd").entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(names, expected);
    // Guards the comparison above: had two odd names ended up as one file on disk, both lists
    // would be short by one and still be equal.
    EXPECT_EQ(names.size(), kOddNames.size());
    const QJsonObject request = requests().last();
    EXPECT_EQ(request.value("method").toString(), QStringLiteral("GET"));
    EXPECT_EQ(request.value("path").toString(), QStringLiteral("/1/metadata/dropbox/Odd"));
    EXPECT_EQ(request.value("host").toString(), DropboxSettings::apiHost());
    EXPECT_TRUE(request.value("user_agent").toString().endsWith(QStringLiteral(" OfficialDropboxIosSdk/1.1")));

    for (const QString &name : kOddNames) {
        // Clears the events so that the wait in each round is for that round's download.
        m_recorder.events.clear();
        // All rounds write to the same target. As the contents differ from name to name, a file
        // left from the round before would fail the comparison.
        const QString destination = m_dir.filePath(QStringLiteral("odd.bin"));
        m_client->loadFile(QStringLiteral("/Odd/") + name, destination);
        ASSERT_TRUE(waitForEvents(1)) << name.toStdString();
        EXPECT_EQ(m_recorder.events, QStringList{"loadedFile " + destination}) << name.toStdString();
        EXPECT_EQ(fileBytes(destination), name.toUtf8());
        // The logged path is the one sent on the wire. An unescaped question mark in "what?.txt"
        // would start the query, and a number sign would start a fragment, so the service would
        // see a shorter name.
        const QString rawPath = requests().last().value("path").toString();
        EXPECT_FALSE(rawPath.contains(u'#') || rawPath.contains(u'?') || rawPath.contains(u'&') || rawPath.contains(u' '))
            << rawPath.toStdString();
    }
}

TEST_F(DBRestClientTest, HashAnsweredWith304IsUnchanged)
{
    m_client->loadMetadata(QStringLiteral("/Photos"));
    ASSERT_TRUE(waitForEvents(1));
    const QString hash = m_recorder.metadata->hash();
    ASSERT_FALSE(hash.isEmpty());
    // Sends back the hash from the first listing. The folder has not changed, so the client must
    // report the path as unchanged and not deliver a record. The events are not cleared, hence the
    // wait for two.
    m_client->loadMetadataWithHash(QStringLiteral("/Photos"), hash);
    ASSERT_TRUE(waitForEvents(2));
    EXPECT_EQ(m_recorder.events.last(), QStringLiteral("unchanged /Photos"));
}

TEST_F(DBRestClientTest, RepliesThatAreNotAJsonObjectFailWith1004)
{
    for (const QString &path : {QStringLiteral("/_notjson"), QStringLiteral("/_array")}) {
        m_recorder.events.clear();
        m_client->loadMetadata(path);
        ASSERT_TRUE(waitForEvents(1));
        EXPECT_EQ(m_recorder.events, QStringList{"metadataFailed"});
        EXPECT_EQ(m_recorder.error->code, 1004);
        // The error names the requested path, so a delegate with several loads under way can tell
        // which one failed.
        EXPECT_EQ(m_recorder.error->userInfo.value("path").toString(), path);
    }
}

TEST_F(DBRestClientTest, DownloadEqualsBySha256WithProgressEndingAtOne)
{
    // At 50 million bytes the body comes in many pieces, which exercises writing and progress
    // across them.
    const QByteArray big = pattern(50 * 1000 * 1000);
    writeFile(m_tree + "/Big/fifty.bin", big);
    const QString destination = m_dir.filePath(QStringLiteral("out/dest.bin"));
    QDir().mkpath(QFileInfo(destination).path());
    m_client->loadFile(QStringLiteral("/Big/fifty.bin"), destination);
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(m_recorder.events, QStringList{"loadedFile " + destination});
    // Compares digests and not the data, so a failure prints 32 bytes per side instead of 50
    // million.
    EXPECT_EQ(sha256(fileBytes(destination)), sha256(big));
    ASSERT_FALSE(m_recorder.progress.isEmpty());
    EXPECT_FLOAT_EQ(m_recorder.progress.last(), 1.0f);
    // Progress may repeat a value but may not go back; together with the check above, it must rise
    // to exactly 1.
    EXPECT_TRUE(std::is_sorted(m_recorder.progress.begin(), m_recorder.progress.end()));
    EXPECT_TRUE(tempFilesIn(QFileInfo(destination).path()).isEmpty());
    // File contents come from the content host, whereas the listing test expects the API host.
    EXPECT_EQ(requests().last().value("host").toString(), DropboxSettings::contentHost());
}

TEST_F(DBRestClientTest, FailedDownloadsKeepTheOldFileAndLeaveNoTemporaryFile)
{
    // One row per kind of failure. The service flag says whether the error must carry the
    // service's domain. The code is compared just in that case, so the 0 in the reset row is a
    // filler and not an expected value. The last field names a text from the reply's body that
    // must appear in the error's details.
    const struct {
        const char *path;
        long long code;
        bool service;
        const char *bodyField;
    } cases[] = {
        {"/_mismatch/m.bin", 1000, true, nullptr},
        {"/_reset/r.bin", 0, false, nullptr},
        {"/Photos/missing.jpg", 404, true, "error"},
    };
    const QString folder = m_dir.filePath(QStringLiteral("keep"));
    const QString destination = folder + QStringLiteral("/dest.bin");
    // An existing target is needed here: the point is that a failed download leaves it as it was.
    writeFile(destination, "old contents");
    for (const auto &c : cases) {
        m_recorder.events.clear();
        // Without this, a failure that brought no new error would pass on the error of the round
        // before.
        m_recorder.error.reset();
        m_client->loadFile(QString::fromLatin1(c.path), destination);
        ASSERT_TRUE(waitForEvents(1)) << c.path;
        EXPECT_EQ(m_recorder.events, QStringList{"loadFileFailed"}) << c.path;
        ASSERT_TRUE(m_recorder.error);
        EXPECT_EQ(m_recorder.error->domain == DropboxSettings::errorDomain(), c.service) << c.path;
        if (c.service) {
            EXPECT_EQ(m_recorder.error->code, c.code) << c.path;
        }
        if (c.bodyField) {
            EXPECT_TRUE(m_recorder.error->userInfo.value(QString::fromLatin1(c.bodyField)).toString().contains("not found"));
        }
        // The target path is in the details for service errors and connection errors alike.
        EXPECT_EQ(m_recorder.error->userInfo.value("destinationPath").toString(), destination);
        EXPECT_EQ(fileBytes(destination), QByteArray("old contents")) << c.path;
        EXPECT_TRUE(tempFilesIn(folder).isEmpty()) << c.path << tempFilesIn(folder).join(',').toStdString();
    }
}

TEST_F(DBRestClientTest, CancelledDownloadCallsNobodyAndSecondLoadReplacesTheFirst)
{
    writeFile(m_tree + "/Big/ten.bin", pattern(10 * 1000 * 1000));
    const QString destination = m_dir.filePath(QStringLiteral("c/dest.bin"));
    QDir().mkpath(QFileInfo(destination).path());
    m_client->loadFile(QStringLiteral("/Big/ten.bin"), destination);
    // Cancels before the event loop has run, so the transfer is still pending. The next line
    // cancels a path that is not loading, which must do nothing. The count must be zero right
    // after these calls, without waiting.
    m_client->cancelFileLoad(QStringLiteral("/Big/ten.bin"));
    m_client->cancelFileLoad(QStringLiteral("/not/loading"));
    EXPECT_EQ(m_client->requestCount(), 0);
    m_client->loadFile(QStringLiteral("/Photos/a.jpg"), destination);
    // A second load of the same path takes the place of the first, so one request remains and one
    // event is expected.
    m_client->loadFile(QStringLiteral("/Photos/a.jpg"), destination);
    EXPECT_EQ(m_client->requestCount(), 1);
    ASSERT_TRUE(waitForEvents(1));
    // Gives a callback from the cancelled or replaced request time to turn up; the comparison
    // below would then show it as an extra event.
    QTest::qWait(300);
    EXPECT_EQ(m_recorder.events, QStringList{"loadedFile " + destination});
    EXPECT_EQ(m_client->requestCount(), 0);
    EXPECT_TRUE(tempFilesIn(QFileInfo(destination).path()).isEmpty());
}

TEST_F(DBRestClientTest, UnauthorizedReachesTheSessionDelegateFirst)
{
    // The token is replaced after the client was made. The client must take its credentials from
    // the session when it sends, or this request would still carry the accepted token and succeed.
    m_session->setAccessToken(QStringLiteral("revoked1"), QStringLiteral("x"), kUid);
    m_client->loadMetadata(QStringLiteral("/Photos"));
    ASSERT_TRUE(waitForEvents(2));
    // The session's delegate hears first, then the operation's own failure callback follows.
    EXPECT_EQ(m_recorder.events, QStringList({"authFailure " + kUid, "metadataFailed"}));
    EXPECT_EQ(m_recorder.error->code, 401);
    EXPECT_EQ(m_recorder.error->userInfo.value("error").toString(), QStringLiteral("Access token revoked"));
}

TEST_F(DBRestClientTest, UnauthorizedReachesTheManagerAsANotification)
{
    DropboxManagerDouble manager;
    // Takes the session role away from the recorder, so the recorder gets just the client's
    // failure and the test waits for one event and not two.
    m_session->setDelegate(&manager);
    int posted = 0;
    bool withObject = false;
    auto token = NotificationCenter::defaultCenter().addObserver(DropboxManagerDouble::kAuthFailureNotification,
                                                                 [&](const Notification &n) {
                                                                     ++posted;
                                                                     // Notes whether the notification carried a sender or
                                                                     // an object; the manager posts neither.
                                                                     withObject = n.sender || n.object.isValid();
                                                                 });
    m_session->setAccessToken(QStringLiteral("revoked1"), QStringLiteral("x"), kUid);
    m_client->loadMetadata(QStringLiteral("/Photos"));
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(m_recorder.events, QStringList{"metadataFailed"});
    // The notification is queued on the main thread, so it may arrive after the client's failure
    // callback and needs a wait of its own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return posted > 0; }, tw::test::workWaitMs()));
    EXPECT_EQ(posted, 1);
    EXPECT_FALSE(withObject);
}

TEST_F(DBRestClientTest, UploadsFromFoldersOrMissingFilesSendNothing)
{
    const int before = int(requests().size());
    m_client->uploadFile(QStringLiteral("x"), QStringLiteral("/Up"), m_dir.path());
    m_client->uploadFile(QStringLiteral("x"), QStringLiteral("/Up"), m_dir.filePath(QStringLiteral("nothing-here")));
    // Checked without any wait: these two failures are reported before uploadFile returns, unlike
    // those of the unlinked user below.
    ASSERT_EQ(m_recorder.events, QStringList({"uploadFailed", "uploadFailed"}));
    EXPECT_EQ(m_recorder.error->code, 1001);
    // The reported destination is folder and name joined: "/Up" and "x" give "/Up/x".
    EXPECT_EQ(m_recorder.error->userInfo.value("destinationPath").toString(), QStringLiteral("/Up/x"));
    // A request sent by mistake would need a moment to reach the log, so the count is taken after
    // a pause.
    QTest::qWait(200);
    EXPECT_EQ(int(requests().size()), before);
}

// A client whose user was unlinked sends nothing: each operation fails
// through its own failure callback, after the call returned.
TEST_F(DBRestClientTest, UnlinkedUserFailsWithoutSending)
{
    const int before = int(requests().size());
    m_session->unlinkUserId(kUid);
    // With no session delegate, the list holds just the client's own failures, and its order can
    // be compared exactly.
    m_session->setDelegate(nullptr);
    writeFile(m_dir.filePath(QStringLiteral("up.txt")), "bytes");
    m_client->loadMetadata(QStringLiteral("/Photos"));
    m_client->loadFile(QStringLiteral("/Photos/a.jpg"), m_dir.filePath(QStringLiteral("dest.bin")));
    m_client->uploadFile(QStringLiteral("u.txt"), QStringLiteral("/Up"), m_dir.filePath(QStringLiteral("up.txt")));
    m_client->createFolder(QStringLiteral("/Never"));
    // Nothing may be reported while the calls are still running; the four failures come from the
    // event loop, in the order of the calls.
    EXPECT_TRUE(m_recorder.events.isEmpty());
    ASSERT_TRUE(waitForEvents(4));
    EXPECT_EQ(m_recorder.events, QStringList({"metadataFailed", "loadFileFailed", "uploadFailed", "createFailed"}));
    EXPECT_EQ(m_recorder.error->code, 401);
    EXPECT_EQ(m_recorder.error->domain, DropboxSettings::errorDomain());
    // The recorder keeps the latest error, so these details belong to createFolder, the last of
    // the four calls.
    EXPECT_EQ(m_recorder.error->userInfo.value("path").toString(), QStringLiteral("/Never"));
    EXPECT_EQ(m_client->requestCount(), 0);
    EXPECT_EQ(int(requests().size()), before);
    EXPECT_FALSE(QFileInfo::exists(m_tree + "/Never"));
}

// The shared session replaced (or dropped) under a running client: the
// client keeps the session it was made with and goes on working.
TEST_F(DBRestClientTest, ClientOutlivesTheSharedSessionItWasMadeWith)
{
    DBSession::setSharedSession(m_session);
    auto client = DBRestClient::create(DBSession::sharedSession());
    client->setDelegate(&m_recorder);
    // Drops the fixture's own reference, so the test does not keep the session alive for the
    // client.
    m_session.reset();
    // The replacement has no token. If the client switched to it, the log would show an empty
    // token where the last check expects that of the first session.
    DBSession::setSharedSession(std::make_shared<DBSession>(kKey, kSecret, QStringLiteral("dropbox")));
    client->loadMetadata(QStringLiteral("/Photos"));
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(m_recorder.events, QStringList{"loadedMetadata"});
    // Tests the case with no shared session at all, and also leaves none behind for later tests.
    DBSession::setSharedSession(nullptr);
    client->loadMetadata(QStringLiteral("/Odd"));
    ASSERT_TRUE(waitForEvents(2));
    EXPECT_EQ(m_recorder.events.last(), QStringLiteral("loadedMetadata"));
    EXPECT_EQ(requests().last().value("token").toString(), QStringLiteral("tok1"));
}

TEST_F(DBRestClientTest, ClientDestroyedMidParseGetsNoCallback)
{
    m_client->loadMetadata(QStringLiteral("/Odd"));
    // The reply arrives and its parse starts; the client goes before the result comes back.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_client->requestCount() == 0; }, tw::test::workWaitMs()));
    // The request count drops to zero before the result is delivered, and the client is destroyed
    // in that gap. A result that still reached the recorder would show up in the list after the
    // pause.
    m_client.reset();
    QTest::qWait(500);
    EXPECT_TRUE(m_recorder.events.isEmpty());
}

// A delegate may destroy the client from inside a callback: from the
// session's authorization failure (the failure is then told to nobody else)
// and from a result while another request is still on its way.
TEST_F(DBRestClientTest, DelegateMayDestroyTheClientInItsCallbacks)
{
    // The hook stays set for the whole test and runs on each event, so the second half destroys
    // its client in the same way.
    m_recorder.onEvent = [&] { m_client.reset(); };
    m_session->setAccessToken(QStringLiteral("revoked1"), QStringLiteral("x"), kUid);
    m_client->loadMetadata(QStringLiteral("/Photos"));
    ASSERT_TRUE(waitForEvents(1));
    QTest::qWait(300);
    // The client was destroyed in the session's callback, so the metadataFailed that follows in
    // the ordinary case must not come.
    EXPECT_EQ(m_recorder.events, QStringList{"authFailure " + kUid});

    m_session->setAccessToken(QStringLiteral("tok1"), QStringLiteral("ts&1"), kUid);
    m_client = DBRestClient::create(m_session);
    m_client->setDelegate(&m_recorder);
    // Two requests are started together. Whichever result comes first destroys the client, and the
    // other must stay silent: one event from the first half plus one from here makes two.
    m_client->loadAccountInfo();
    m_client->loadMetadata(QStringLiteral("/Odd"));
    ASSERT_TRUE(waitForEvents(2));
    QTest::qWait(500);
    EXPECT_EQ(m_recorder.events.size(), 2) << m_recorder.events.join(QLatin1Char(',')).toStdString();
    EXPECT_FALSE(m_client);
}

TEST_F(DBRestClientTest, EveryOtherOperationOnce)
{
    const QString source = m_dir.filePath(QStringLiteral("upload.txt"));
    writeFile(source, "uploaded bytes");
    // One operation with the event it must produce and the method and path the service must have
    // logged for it.
    struct Step {
        std::function<void()> call;
        QString event;
        const char *method;
        const char *path;
    };
    // The order matters, since later steps use what earlier ones left: the upload makes u.txt, the
    // copy makes c.txt from it, the move turns that into m.txt, and the delete removes it. The
    // search expects one hit for "jpg", the photo from SetUp.
    const std::vector<Step> steps = {
        {[&] { m_client->uploadFile(QStringLiteral("u.txt"), QStringLiteral("/Up"), source); }, "uploaded /Up/u.txt", "POST",
         "/1/files_put/dropbox/Up/u.txt"},
        {[&] { m_client->loadRevisionsForFile(QStringLiteral("/Up/u.txt")); }, "revisions 1 /Up/u.txt", "GET",
         "/1/revisions/dropbox/Up/u.txt"},
        {[&] { m_client->restoreFile(QStringLiteral("/Up/u.txt"), QStringLiteral("abc")); }, "restored abc", "GET",
         "/1/restore/dropbox/Up/u.txt"},
        {[&] { m_client->copyFrom(QStringLiteral("/Up/u.txt"), QStringLiteral("/Up/c.txt")); }, "copied /Up/u.txt /Up/c.txt",
         "POST", "/1/fileops/copy"},
        {[&] { m_client->moveFrom(QStringLiteral("/Up/c.txt"), QStringLiteral("/Up/m.txt")); }, "moved /Up/c.txt /Up/m.txt",
         "POST", "/1/fileops/move"},
        {[&] { m_client->deletePath(QStringLiteral("/Up/m.txt")); }, "deleted /Up/m.txt", "POST", "/1/fileops/delete"},
        {[&] { m_client->createFolder(QStringLiteral("/New Folder")); }, "created /New Folder", "POST",
         "/1/fileops/create_folder"},
        {[&] { m_client->loadAccountInfo(); }, "account 12345", "GET", "/1/account/info"},
        {[&] { m_client->searchPath(QStringLiteral("/"), QStringLiteral("jpg")); }, "search 1 jpg", "GET", "/1/search/dropbox/"},
        {[&] { m_client->loadSharableLinkForFile(QStringLiteral("/Photos/a.jpg")); },
         "link https://example.invalid/s/Photos/a.jpg", "GET", "/1/shares/dropbox/Photos/a.jpg"},
        {[&] { m_client->loadStreamableURLForFile(QStringLiteral("/Photos/a.jpg")); },
         "media https://example.invalid/m/Photos/a.jpg", "GET", "/1/media/dropbox/Photos/a.jpg"},
        {[&] { m_client->loadThumbnail(QStringLiteral("/Photos/a.jpg"), QStringLiteral("small"), m_dir.filePath("t.jpg")); },
         "loadedThumbnail " + m_dir.filePath("t.jpg"), "GET", "/1/thumbnails/dropbox/Photos/a.jpg"},
    };
    for (const Step &step : steps) {
        // Each step starts with an empty list, so the comparison also catches a second event that
        // arrived with the expected one.
        m_recorder.events.clear();
        step.call();
        ASSERT_TRUE(waitForEvents(1)) << step.event.toStdString();
        EXPECT_EQ(m_recorder.events, QStringList{step.event});
        const QJsonObject request = requests().last();
        EXPECT_EQ(request.value("method").toString(), QString::fromLatin1(step.method));
        EXPECT_EQ(request.value("path").toString(), QString::fromLatin1(step.path));
        // Requests other than the upload must carry a locale parameter, and the upload must not.
        const bool upload = QByteArray(step.path).startsWith("/1/files_put");
        EXPECT_EQ(request.value("query").toArray().contains(QStringLiteral("locale")), !upload) << step.path;
    }
    // Looks at the service's tree itself: the replies alone would not show that the bytes were
    // stored, the folder made and the moved file deleted.
    EXPECT_EQ(fileBytes(m_tree + "/Up/u.txt"), QByteArray("uploaded bytes"));
    EXPECT_TRUE(QFileInfo(m_tree + "/New Folder").isDir());
    EXPECT_FALSE(QFileInfo::exists(m_tree + "/Up/m.txt"));
    m_recorder.events.clear();
    // The folder exists from the step above, so creating it again must fail with the service's
    // 403.
    m_client->createFolder(QStringLiteral("/New Folder"));
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(m_recorder.error->code, 403);
}

TEST_F(DBRestClientTest, ClientWithoutUserSignsWithConsumerOnly)
{
    // This session has no token at all. Its client still sends the request, signed with the
    // consumer's key alone, while a client whose user was unlinked fails without sending.
    auto unlinked = std::make_shared<DBSession>(kKey, kSecret, QStringLiteral("dropbox"));
    auto client = DBRestClient::create(unlinked);
    ASSERT_TRUE(client);
    client->setDelegate(&m_recorder);
    client->loadAccountInfo();
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(requests().last().value("token").toString(), QString());
    // No session means no client: create gives back null, so callers have to check the result.
    EXPECT_FALSE(DBRestClient::create(nullptr));
}

TEST_F(DBRestClientTest, HmacSha1SignedRequestsAreAccepted)
{
    // Changes the method on the session's stored credentials, which the existing client must pick
    // up. Whether the signatures were right is decided in TearDown, from the problems the service
    // logged.
    m_session->credentialStoreForUserId(kUid)->setSignatureMethod(QStringLiteral("HMAC-SHA1"));
    m_client->loadMetadata(QStringLiteral("/Odd"));
    // The blank in the new name must be encoded alike in the request and in the signed text, or
    // the signature would not match.
    m_client->moveFrom(QStringLiteral("/Photos/a.jpg"), QStringLiteral("/Photos/b c.jpg"));
    ASSERT_TRUE(waitForEvents(2));
    // Both requests are under way at once and may finish in either order, so the list is searched
    // and not compared as a whole.
    EXPECT_TRUE(m_recorder.events.contains(QStringLiteral("loadedMetadata")));
    EXPECT_TRUE(m_recorder.events.contains(QStringLiteral("moved /Photos/a.jpg /Photos/b c.jpg")));
    EXPECT_EQ(requests().size(), 2);
}

TEST(DBRestClient, ThumbnailFormat)
{
    // PNG and GIF files get PNG thumbnails whatever the case of the extension, and the rest get
    // JPEG. ".png" has no name before its dot and "/apng" has no dot, so neither counts as having
    // the extension.
    const struct {
        const char *path;
        const char *format;
    } cases[] = {{"/a.png", "PNG"}, {"/a.GIF", "PNG"}, {".png", "JPEG"}, {"/a.jpg", "JPEG"}, {"/apng", "JPEG"}};
    for (const auto &c : cases)
        EXPECT_EQ(DBRestClient::thumbnailFormat(QString::fromLatin1(c.path)), QString::fromLatin1(c.format)) << c.path;
}

} // namespace
} // namespace tw
