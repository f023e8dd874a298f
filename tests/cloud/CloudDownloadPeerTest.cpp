// The download controller against the fake services: whole large files
// streamed to disk with little memory, progress, cancels, dropped
// connections, refused tokens, restarts, and delegates that destroy the
// controller from inside a call.
#include "DownloadRecorder.h"

#include "cloud/CloudDownloadController.h"
#include "cloud/DropboxManager.h"
#include "cloud/GoogleDocsManager.h"
#include "dropbox/DBSession.h"
#include "dropbox/DropboxSettings.h"
#include "gdata/GDataElements.h"
#include "gdata/GDataEntryBase.h"
#include "gdata/GDataFake.h"
#include "gdata/GTMOAuth2Authentication.h"
#include "gdata/GTMOAuth2Settings.h"
#include "gdata/GTMOAuth2SignIn.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/net/URLConnection.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <iostream>

namespace tw {
namespace {

using test::BarRecorder;
using test::DownloadRecorder;
using test::filesIn;

// This comes to 104857600 bytes, or 102400 KiB, over six times the 16384 KiB that peak memory may
// grow by. A transfer that kept its whole body in memory would therefore break the bound by a wide
// margin.
constexpr qint64 kHundredMB = 100LL * 1024 * 1024;
// How much the peak memory may grow while 100 MB stream to disk.
constexpr long long kMemoryBoundKiB = 16 * 1024;

const QString kKey = QStringLiteral("testkey00000001");
// The & and = separate items in form-encoded text, so this secret survives only where it is
// escaped before being joined with other values. The token secret ts&1 used below puts the same
// strain on the token's half.
const QString kSecret = QStringLiteral("s3cr&t=secret01");

// The tests treat this folder as belonging to one download: they expect it to hold only the
// finished file, to be empty, or to be gone.
QString folderOf(const QString &path) { return QFileInfo(path).path(); }

// A file that cannot be opened reads as empty, so comparing a missing download with its expected
// text fails as an ordinary mismatch.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs the event loop until enough final reports have arrived, or returns false at the time limit.
// Progress calls are kept in recorder.progress and do not count here. The test is >= so that a
// surplus report ends the wait too; callers that care compare the exact list afterwards.
bool waitForEvents(const DownloadRecorder &recorder, int count)
{
    return QTest::qWaitFor([&] { return recorder.events.size() >= count; }, tw::test::workWaitMs());
}

// Equal neighbours pass, and so does an empty list, which is why callers first assert that some
// progress was recorded.
bool isSorted(const QList<float> &values) { return std::is_sorted(values.begin(), values.end()); }

// Starts a download whose delegate destroys the controller inside the call
// named dropIn ("progress", "finish" or "failure"); settle() runs another
// download to its end, after which whatever was in flight has arrived.
void expectDestroyedInside(const char *dropIn, const std::function<bool(CloudDownloadController &, DownloadRecorder *)> &start,
                           const std::function<void()> &settle)
{
    SCOPED_TRACE(dropIn);
    // Held by pointer so that the delegate's callback can destroy the controller while one of its
    // own calls is still on the stack.
    auto controller = std::make_unique<CloudDownloadController>();
    DownloadRecorder recorder;
    BarRecorder bar;
    recorder.onEvent = [&](const QString &event) {
        // Matched by prefix because the final events carry more text, such as "finish " and the
        // path, or "failure " with a domain and a code. Should a further event come after the
        // reset, resetting the empty pointer again does nothing.
        if (event.startsWith(QLatin1String(dropIn)))
            controller.reset();
    };
    ASSERT_TRUE(start(*controller, &recorder));
    // Read before the event loop runs, since after the wait there is no controller left to ask for
    // its path.
    const QString folder = folderOf(controller->contentPath());
    controller->setDownloadProgress(&bar);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller; }, tw::test::workWaitMs()));
    // Without this second download the check below could run before late data of the destroyed one
    // had a chance to write into the folder or recreate it.
    settle();
    // Stricter than the cancel tests, which accept an empty folder: here the folder itself must be
    // gone, and that holds even when the download had already finished.
    EXPECT_FALSE(QFileInfo::exists(folder));
}

// Each test gets its own temporary tree, its own Python server process and a freshly linked
// session. The server reads the same tree the tests write to, so a test can add a large file after
// SetUp and then download it. The host settings, the trusted certificates and the shared session
// are process-wide, and every SetUp sets them again.
class DropboxDownload : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_tree = m_dir.filePath(QStringLiteral("tree"));
        test::writeFile(m_tree + "/Docs/small.pdf", "%PDF-1.4 small");
        test::writeFile(m_tree + "/Docs/other.pdf", "%PDF-1.4 other");
        // Downloads of this file are the ones expected to break off partway, so the tests use it
        // to provoke a failure rather than a finish.
        test::writePatternFile(m_tree + "/_reset/half.bin", 4000000);
        m_log = m_dir.filePath(QStringLiteral("requests.log"));
        // The last three arguments are the app's key and secret, the token pair the server accepts
        // and the pair it refuses. They must agree with the values given to link(): tok1 with ts&1
        // here in SetUp, revoked1 with x in the refused-token test.
        m_peer = std::make_unique<test::Peer>(
            QStringLiteral("python-https.sh"),
            QStringList{QStringLiteral("/usr/bin/python3"), test::sourceDir() + QStringLiteral("/tests/peers/dropbox-fake.py"),
                        m_tree, m_log, test::testCertificateAuthority(QStringLiteral("server.pem")),
                        test::testCertificateAuthority(QStringLiteral("server.key")), kKey + u':' + kSecret,
                        QStringLiteral("tok1:ts&1"), QStringLiteral("revoked1:x")});
        ASSERT_TRUE(m_peer->started()) << m_peer->error().toStdString();
        // The server prints its two ports first, the API port and then the content port. Both
        // lines are indexed below, so fewer than two must stop the test here.
        ASSERT_GE(m_peer->lines().size(), 2);
        UserDefaults &defaults = UserDefaults::standard();
        defaults.setObject(QStringLiteral("127.0.0.1:") + m_peer->lines()[0], QString::fromLatin1(DropboxSettings::kAPIHostKey));
        defaults.setObject(QStringLiteral("127.0.0.1:") + m_peer->lines()[1],
                           QString::fromLatin1(DropboxSettings::kContentHostKey));
        // The server's certificate is issued by the test authority, so the TLS handshake would
        // fail if this authority were not trusted before the first request.
        URLConnection::addTrustedCertificates(
            QSslCertificate::fromPath(test::testCertificateAuthority(QStringLiteral("ca.pem"))));
        link(QStringLiteral("tok1"), QStringLiteral("ts&1"));
    }

    // A session linked with one token, installed as the manager installs its own.
    static void link(const QString &token, const QString &secret)
    {
        auto session = std::make_shared<DBSession>(kKey, kSecret, QStringLiteral("dropbox"));
        session->setAccessToken(token, secret, QStringLiteral("12345"));
        // The manager has to be the delegate for a refused token to reach it and become the
        // notification that the refused-token test counts.
        session->setDelegate(&DropboxManager::sharedManager());
        // Replaces whatever session was shared before, which lets a test call link() again to swap
        // the good token of SetUp for a refused one.
        DBSession::setSharedSession(session);
    }

    // One small download to its end: before a measured transfer, so that
    // what the first TLS connection loads does not count as its memory;
    // after a cancel, so that whatever the cancelled one had in flight has
    // arrived.
    static void warmUp()
    {
        CloudDownloadController controller;
        DownloadRecorder recorder;
        // A failed ASSERT leaves only this function; the calling test carries on with the failure
        // recorded.
        ASSERT_TRUE(controller.downloadAtPath(CloudDownloadController::downloadPathFor(QStringLiteral("small.pdf")), &recorder,
                                              QStringLiteral("/Docs/small.pdf")));
        // Any final report ends the wait, whether finish or failure, because warmUp is there for
        // its timing and not to check the result.
        ASSERT_TRUE(waitForEvents(recorder, 1));
    }

    // Counts the log entries whose path is exactly the given one under the files endpoint, so
    // /Docs/small.pdf is looked up as /1/files/dropbox/Docs/small.pdf. A log that cannot be opened
    // counts as no requests.
    int fileRequests(const QString &path) const
    {
        int count = 0;
        QFile file(m_log);
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        // The log holds one JSON object per line. The empty piece after the last newline parses to
        // an empty object, whose path matches nothing.
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (QJsonDocument::fromJson(line).object().value("path").toString() == QStringLiteral("/1/files/dropbox") + path)
                ++count;
        }
        return count;
    }

    QTemporaryDir m_dir;
    QString m_tree;
    QString m_log;
    // Declared last so that it is destroyed first: the server goes away before m_dir removes the
    // tree and the log it works with.
    std::unique_ptr<test::Peer> m_peer;
};

TEST_F(DropboxDownload, HundredMegabytesEqualTheSourceWithLittleMemory)
{
    const QString source = m_tree + QStringLiteral("/Big/hundred.bin");
    test::writePatternFile(source, kHundredMB);
    CloudDownloadController controller;
    DownloadRecorder recorder;
    BarRecorder bar;
    const QString path = CloudDownloadController::downloadPathFor(QStringLiteral("hundred.bin"));
    // Comes after the source file is written and before the peak is reset, so that neither writing
    // 100 MB nor the first TLS connection is counted in the measured growth.
    warmUp();
    test::resetPeakMemory();
    const long long before = test::peakMemoryKiB();
    ASSERT_TRUE(controller.downloadAtPath(path, &recorder, QStringLiteral("/Big/hundred.bin")));
    controller.setDownloadProgress(&bar);
    EXPECT_EQ(controller.dlType(), CloudDownloadController::kDownloadDropbox);
    ASSERT_TRUE(waitForEvents(recorder, 1));
    // Taken before the files are compared, so that reading them back does not add to the figure.
    const long long grown = test::peakMemoryKiB() - before;
    EXPECT_EQ(recorder.events, QStringList{"finish " + path});
    // The type is recorded inside the delegate call: the controller must already be idle when it
    // reports, not only once the call has returned.
    EXPECT_EQ(recorder.dlTypeAtReport, QList<int>{CloudDownloadController::kDownloadIdle});
    EXPECT_LT(grown, kMemoryBoundKiB) << "peak memory grew by " << grown << " KiB";
    std::cout << "peak memory grew by " << grown << " KiB\n";
    EXPECT_TRUE(test::sameBytes(source, path));
    // An ASSERT, because last() on an empty list below would be undefined.
    ASSERT_FALSE(recorder.progress.isEmpty());
    EXPECT_TRUE(isSorted(recorder.progress));
    EXPECT_FLOAT_EQ(recorder.progress.last(), 1.0f);
    EXPECT_FLOAT_EQ(bar.values.last(), 1.0f);
    // Exactly one entry, so no partial or temporary file may remain beside the result.
    EXPECT_EQ(filesIn(folderOf(path)), QStringList{QStringLiteral("hundred.bin")});
}

TEST_F(DropboxDownload, CancelMidwayLeavesNoFileAndTellsNothing)
{
    // At 20000000 bytes the first progress call comes well before the end of the body, which makes
    // the cancel fall in the middle of the transfer.
    test::writePatternFile(m_tree + QStringLiteral("/Big/twenty.bin"), 20 * 1000 * 1000);
    CloudDownloadController controller;
    DownloadRecorder recorder;
    const QString path = CloudDownloadController::downloadPathFor(QStringLiteral("twenty.bin"));
    // The cancel is made from inside the controller's own progress call, so the controller must
    // cope with being stopped while it is still handling received data.
    recorder.onEvent = [&](const QString &event) {
        if (event == QLatin1String("progress"))
            controller.cancel();
    };
    ASSERT_TRUE(controller.downloadAtPath(path, &recorder, QStringLiteral("/Big/twenty.bin")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !recorder.progress.isEmpty(); }, tw::test::workWaitMs()));
    EXPECT_EQ(controller.dlType(), CloudDownloadController::kDownloadIdle);
    // Gives data already on its way for the cancelled transfer time to arrive; the checks below
    // would otherwise pass merely because they ran too early.
    warmUp();
    EXPECT_TRUE(recorder.events.isEmpty());
    // The call that cancelled is the only one: no progress may follow it, just as neither finish
    // nor failure may.
    EXPECT_EQ(recorder.progress.size(), 1);
    EXPECT_TRUE(filesIn(folderOf(path)).isEmpty());
}

TEST_F(DropboxDownload, DroppedConnectionFailsOnceAndLeavesNoFile)
{
    CloudDownloadController controller;
    DownloadRecorder recorder;
    const QString path = CloudDownloadController::downloadPathFor(QStringLiteral("half.bin"));
    ASSERT_TRUE(controller.downloadAtPath(path, &recorder, QStringLiteral("/_reset/half.bin")));
    ASSERT_TRUE(waitForEvents(recorder, 1));
    warmUp(); // anything further arrives before its end
    // Must be exactly one, and is an ASSERT because first() is called next. A second failure, or a
    // finish after the failure, would show up here.
    ASSERT_EQ(recorder.events.size(), 1);
    // Only the kind of event is compared, since the domain and code of a broken connection are not
    // fixed by this test.
    EXPECT_TRUE(recorder.events.first().startsWith(QLatin1String("failure ")));
    EXPECT_EQ(recorder.dlTypeAtReport, QList<int>{CloudDownloadController::kDownloadIdle});
    EXPECT_TRUE(filesIn(folderOf(path)).isEmpty());
    // After a failure the controller no longer names a path, so callers cannot take the removed
    // file for a result.
    EXPECT_TRUE(controller.contentPath().isEmpty());
}

TEST_F(DropboxDownload, RefusedTokenPostsOneNotificationAndIsNotRetried)
{
    // Replaces the good session of SetUp with the token pair that the server was told to refuse.
    link(QStringLiteral("revoked1"), QStringLiteral("x"));
    int notifications = 0;
    const auto token = NotificationCenter::defaultCenter().addObserver(DropboxManagerAuthFailurNotification,
                                                                       [&](const Notification &) { ++notifications; });
    CloudDownloadController controller;
    DownloadRecorder recorder;
    const QString path = CloudDownloadController::downloadPathFor(QStringLiteral("small.pdf"));
    ASSERT_TRUE(controller.downloadAtPath(path, &recorder, QStringLiteral("/Docs/small.pdf")));
    ASSERT_TRUE(waitForEvents(recorder, 1));
    // Runs what is still queued on this thread, so that a notification posted late, or a second
    // one, is counted before the checks.
    QCoreApplication::processEvents();
    // The error keeps the HTTP status as its code under the Dropbox error domain, so the delegate
    // can tell a refused token from other failures.
    EXPECT_EQ(recorder.events, QStringList{QStringLiteral("failure %1 401").arg(DropboxSettings::errorDomain())});
    EXPECT_EQ(notifications, 1);
    // The server's own log proves that there was no retry; the recorder alone could not show a
    // repeated request that ended in a single report.
    EXPECT_EQ(fileRequests(QStringLiteral("/Docs/small.pdf")), 1);
    // A refusal is only announced. The session keeps its token, and unlinking is left to whoever
    // receives the notification.
    EXPECT_TRUE(DropboxManager::sharedManager().isLinked());
    EXPECT_TRUE(filesIn(folderOf(path)).isEmpty());
}

TEST_F(DropboxDownload, SecondStartCancelsTheFirstWithoutAWord)
{
    test::writePatternFile(m_tree + QStringLiteral("/Big/twenty.bin"), 20 * 1000 * 1000);
    CloudDownloadController controller;
    DownloadRecorder first;
    DownloadRecorder second;
    const QString firstPath = CloudDownloadController::downloadPathFor(QStringLiteral("twenty.bin"));
    const QString secondPath = CloudDownloadController::downloadPathFor(QStringLiteral("small.pdf"));
    bool restarted = false;
    // The restart happens inside the first download's progress call, so the controller replaces
    // its running transfer while that transfer is still calling out. The flag keeps a further
    // event from starting the second download twice.
    first.onEvent = [&](const QString &) {
        if (!restarted) {
            restarted = true;
            EXPECT_TRUE(controller.downloadAtPath(secondPath, &second, QStringLiteral("/Docs/small.pdf")));
        }
    };
    ASSERT_TRUE(controller.downloadAtPath(firstPath, &first, QStringLiteral("/Big/twenty.bin")));
    ASSERT_TRUE(waitForEvents(second, 1));
    EXPECT_TRUE(restarted);
    // Being replaced is treated like a cancel: the first delegate hears neither finish nor
    // failure.
    EXPECT_TRUE(first.events.isEmpty());
    EXPECT_EQ(second.events, QStringList{"finish " + secondPath});
    // The two paths lie in different folders, so the first folder can be removed whole without
    // touching the second download.
    EXPECT_FALSE(QFileInfo::exists(folderOf(firstPath)));
    EXPECT_EQ(fileBytes(secondPath), QByteArray("%PDF-1.4 small"));
}

TEST_F(DropboxDownload, SamePathKeepsTheFileUntilTheNewOneReplacesIt)
{
    CloudDownloadController controller;
    DownloadRecorder recorder;
    const QString path = CloudDownloadController::downloadPathFor(QStringLiteral("doc.pdf"));
    ASSERT_TRUE(controller.downloadAtPath(path, &recorder, QStringLiteral("/Docs/small.pdf")));
    ASSERT_TRUE(waitForEvents(recorder, 1));
    ASSERT_TRUE(controller.downloadAtPath(path, &recorder, QStringLiteral("/Docs/other.pdf")));
    // Checked straight after the second start, before the event loop runs again: starting a
    // download to an existing path must not truncate or delete the file already there.
    EXPECT_EQ(fileBytes(path), QByteArray("%PDF-1.4 small"));
    ASSERT_TRUE(waitForEvents(recorder, 2));
    // The extra parentheses keep the commas of the braced list from being read as separators
    // between macro arguments.
    EXPECT_EQ(recorder.events, (QStringList{"finish " + path, "finish " + path}));
    EXPECT_EQ(fileBytes(path), QByteArray("%PDF-1.4 other"));
    EXPECT_EQ(filesIn(folderOf(path)), QStringList{QStringLiteral("doc.pdf")});
}

TEST_F(DropboxDownload, DelegateMayDestroyTheControllerInsideAnyCall)
{
    // Large enough for a progress call to be expected before the finish, which the first case
    // depends on.
    test::writePatternFile(m_tree + QStringLiteral("/Big/two.bin"), 2 * 1000 * 1000);
    // One case for each kind of delegate call, since each is made from a different point in the
    // controller and each must leave the destroyed object untouched afterwards.
    const struct {
        const char *dropboxPath;
        const char *dropIn; // the event whose call destroys the controller
    } cases[] = {
        {"/Big/two.bin", "progress"},
        {"/Docs/small.pdf", "finish"},
        {"/_reset/half.bin", "failure"},
    };
    for (const auto &c : cases) {
        expectDestroyedInside(
            c.dropIn,
            [&](CloudDownloadController &controller, DownloadRecorder *recorder) {
                return controller.downloadAtPath(CloudDownloadController::downloadPathFor(QStringLiteral("file")), recorder,
                                                 QString::fromLatin1(c.dropboxPath));
            },
            [] { warmUp(); });
    }
}

// ---- the Google Docs export

class GoogleExport : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_fake.started()) << m_fake.error().toStdString(); }

    // Builds a document entry whose content link points at the fake. The path and query therefore
    // decide how the fake answers, for instance with a given number of bytes, a status code or a
    // stalled body.
    std::shared_ptr<GDataEntryBase> entry(const QString &pathAndQuery) const
    {
        auto e = GDataEntryBase::entry();
        e->setTitleWithString(QStringLiteral("Quarterly report"));
        e->setContent(GDataEntryContent::contentWithSourceURI(m_fake.url(pathAndQuery).toString(), QStringLiteral("text/html")));
        return e;
    }

    // As the Dropbox one: a small export to its end.
    void warmUp() const
    {
        CloudDownloadController controller;
        DownloadRecorder recorder;
        ASSERT_TRUE(controller.downloadAtPath(CloudDownloadController::downloadPathFor(QStringLiteral("warm")), &recorder,
                                              entry(QStringLiteral("/bytes?size=10"))));
        ASSERT_TRUE(waitForEvents(recorder, 1));
    }

    // The query of the last request to a path beginning with prefix, its
    // items sorted.
    QStringList lastQuery(const QString &prefix) const
    {
        // Searches from the newest record back. Some records are not requests, such as those
        // holding the amount sent, and these lack a method and are skipped. Sorting makes the
        // result independent of parameter order: /bytes?size=10&exportFormat=pdf gives
        // exportFormat=pdf, size=10. Without a matching request the list is empty.
        const QList<QJsonObject> requests = m_fake.requests(prefix);
        for (auto it = requests.rbegin(); it != requests.rend(); ++it) {
            if (it->contains("method")) {
                QStringList items = QUrl(it->value("path").toString()).query(QUrl::FullyDecoded).split(u'&');
                items.sort();
                return items;
            }
        }
        return {};
    }

    test::GDataFake m_fake;
};

TEST_F(GoogleExport, HundredMegabytesEqualWhatCurlFetchesWithLittleMemory)
{
    const QString source = QStringLiteral("/bytes?size=%1").arg(kHundredMB);
    CloudDownloadController controller;
    DownloadRecorder recorder;
    BarRecorder bar;
    // The name and the extension are passed separately and joined to "Quarterly report.pdf". The
    // space in the title must survive into the file name, as the folder listing below confirms.
    const QString path = CloudDownloadController::downloadPathFor(QStringLiteral("Quarterly report"), QStringLiteral("pdf"));
    warmUp();
    test::resetPeakMemory();
    const long long before = test::peakMemoryKiB();
    ASSERT_TRUE(controller.downloadAtPath(path, &recorder, entry(source)));
    controller.setDownloadProgress(&bar);
    EXPECT_EQ(controller.dlType(), CloudDownloadController::kDownloadGoogleDocs);
    ASSERT_TRUE(waitForEvents(recorder, 1));
    const long long grown = test::peakMemoryKiB() - before;
    EXPECT_EQ(recorder.events, QStringList{"finish " + path});
    EXPECT_EQ(recorder.dlTypeAtReport, QList<int>{CloudDownloadController::kDownloadIdle});
    EXPECT_LT(grown, kMemoryBoundKiB) << "peak memory grew by " << grown << " KiB";
    std::cout << "peak memory grew by " << grown << " KiB\n";
    // No format is passed to downloadAtPath, so exportFormat=pdf has to follow from the extension
    // of the path. It is added to the query the link already had, whose size item must stay.
    EXPECT_EQ(lastQuery(QStringLiteral("/bytes")),
              (QStringList{QStringLiteral("exportFormat=pdf"), QStringLiteral("size=%1").arg(kHundredMB)}));
    ASSERT_FALSE(recorder.progress.isEmpty());
    EXPECT_TRUE(isSorted(recorder.progress));
    EXPECT_FLOAT_EQ(recorder.progress.last(), 1.0f);
    EXPECT_FLOAT_EQ(bar.values.last(), 1.0f);
    // The length was announced, so the bar shows real values from the start and is never switched
    // to busy.
    EXPECT_EQ(bar.busy, 0);
    EXPECT_EQ(filesIn(folderOf(path)), QStringList{QStringLiteral("Quarterly report.pdf")});
    // Kept beside the certificate file and outside the download's folder, so it does not disturb
    // the listing above; it has to be removed by hand at the end.
    const QString byCurl = m_fake.caFile() + QStringLiteral(".curl.pdf");
    // An independent client supplies the reference bytes. It asks for the link without
    // exportFormat, and runs after the memory was measured.
    ASSERT_EQ(test::run(QStringLiteral("curl"),
                        {QStringLiteral("-s"), QStringLiteral("--cacert"), m_fake.caFile(), QStringLiteral("-o"), byCurl,
                         m_fake.url(source).toString()}),
              0);
    EXPECT_TRUE(test::sameBytes(byCurl, path));
    QFile::remove(byCurl);
}

TEST_F(GoogleExport, PaperAndOrientationBecomeParameters)
{
    // Paper 7 adds size=A4, while 11 has no paper name and adds no size. An orientation of false
    // becomes landscape=true rather than portrait=false, and an absent value adds nothing.
    const struct {
        std::optional<int> paper;
        std::optional<bool> portrait;
        QStringList added; // besides size=10 of the source and exportFormat=pdf
    } cases[] = {
        {std::nullopt, std::nullopt, {}},           {7, std::nullopt, {"size=A4"}},  {0, true, {"size=Letter", "portrait=true"}},
        {10, false, {"size=B5", "landscape=true"}}, {11, false, {"landscape=true"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.added.join(u' ').toStdString());
        CloudDownloadController controller;
        DownloadRecorder recorder;
        const QString path = CloudDownloadController::downloadPathFor(QStringLiteral("doc"), QStringLiteral("pdf"));
        ASSERT_TRUE(controller.downloadAtPath(path, &recorder, entry(QStringLiteral("/bytes?size=10")), c.paper, c.portrait));
        ASSERT_TRUE(waitForEvents(recorder, 1));
        EXPECT_EQ(recorder.events, QStringList{"finish " + path});
        // Adds the two items found in every case. For paper 0 in portrait the sorted list is
        // exportFormat=pdf, portrait=true, size=10, size=Letter: the link's own size stays beside
        // the paper size.
        QStringList expected = c.added + QStringList{QStringLiteral("size=10"), QStringLiteral("exportFormat=pdf")};
        expected.sort();
        EXPECT_EQ(lastQuery(QStringLiteral("/bytes")), expected);
    }
}

TEST_F(GoogleExport, UnknownLengthShowsBusyInsteadOfProgress)
{
    CloudDownloadController controller;
    DownloadRecorder recorder;
    BarRecorder bar;
    const QString path = CloudDownloadController::downloadPathFor(QStringLiteral("doc"), QStringLiteral("pdf"));
    ASSERT_TRUE(controller.downloadAtPath(path, &recorder, entry(QStringLiteral("/bytes?size=3000000&unannounced=1"))));
    controller.setDownloadProgress(&bar);
    ASSERT_TRUE(waitForEvents(recorder, 1));
    EXPECT_EQ(recorder.events, QStringList{"finish " + path});
    // With no total there is no fraction to show, so the bar is told it is busy and neither it nor
    // the delegate receives a value.
    EXPECT_GT(bar.busy, 0);
    EXPECT_TRUE(bar.values.isEmpty());
    EXPECT_TRUE(recorder.progress.isEmpty());
    // With no announced length to compare against, the size on disk is what shows that the body
    // arrived whole.
    EXPECT_EQ(QFileInfo(path).size(), 3000000);
}

TEST_F(GoogleExport, CancelMidwayLeavesNoFileAndTellsNothing)
{
    CloudDownloadController controller;
    DownloadRecorder recorder;
    const QString path = CloudDownloadController::downloadPathFor(QStringLiteral("doc"), QStringLiteral("pdf"));
    recorder.onEvent = [&](const QString &event) {
        if (event == QLatin1String("progress"))
            controller.cancel();
    };
    // The fake sends half the body, then waits until the client leaves.
    ASSERT_TRUE(controller.downloadAtPath(path, &recorder, entry(QStringLiteral("/bytes?size=4000000&stall=1"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !recorder.progress.isEmpty(); }, tw::test::workWaitMs()));
    // The fake logs what it sent once the client has left.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // A record with a sent item appears only after the client has disconnected, so waiting
            // for it proves that cancel() really closed the connection instead of just ignoring
            // the rest.
            for (const QJsonObject &r : m_fake.requests(QStringLiteral("/bytes")))
                if (r.contains("sent"))
                    return true;
            return false;
        },
        tw::test::workWaitMs()));
    QCoreApplication::processEvents();
    EXPECT_TRUE(recorder.events.isEmpty());
    EXPECT_EQ(recorder.progress.size(), 1);
    // Only half the body was ever sent, so the one reported fraction has to lie below the end.
    EXPECT_LT(recorder.progress.first(), 1.0f);
    EXPECT_EQ(controller.dlType(), CloudDownloadController::kDownloadIdle);
    EXPECT_TRUE(filesIn(folderOf(path)).isEmpty());
}

TEST_F(GoogleExport, FailuresAreToldOnceAndLeaveNoFile)
{
    const struct {
        const char *source;
        long long code; // 0: a network failure, whatever its code
    } cases[] = {
        {"/drop/one?times=1", 0},
        {"/status/404", 404},
        {"/status/500", 500},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.source);
        CloudDownloadController controller;
        DownloadRecorder recorder;
        const QString path = CloudDownloadController::downloadPathFor(QStringLiteral("doc"), QStringLiteral("pdf"));
        ASSERT_TRUE(controller.downloadAtPath(path, &recorder, entry(QString::fromLatin1(c.source))));
        ASSERT_TRUE(waitForEvents(recorder, 1));
        warmUp(); // anything further arrives before its end
        ASSERT_EQ(recorder.events.size(), 1);
        // Guards the dereference below, as the error is set only when a failure was reported.
        ASSERT_TRUE(recorder.error);
        // The dropped connection has no fixed code to compare; for the HTTP cases the status
        // itself must arrive as the code.
        if (c.code) {
            EXPECT_EQ(recorder.error->code, c.code);
        }
        EXPECT_EQ(recorder.dlTypeAtReport, QList<int>{CloudDownloadController::kDownloadIdle});
        EXPECT_TRUE(filesIn(folderOf(path)).isEmpty());
    }
}

TEST_F(GoogleExport, DelegateMayDestroyTheControllerInsideAnyCall)
{
    // The three sources lead to the three kinds of call: a body large enough to report progress, a
    // tiny one that finishes, and a status that fails.
    const struct {
        const char *source;
        const char *dropIn; // the event whose call destroys the controller
    } cases[] = {
        {"/bytes?size=3000000", "progress"},
        {"/bytes?size=10", "finish"},
        {"/status/404", "failure"},
    };
    for (const auto &c : cases) {
        expectDestroyedInside(
            c.dropIn,
            [&](CloudDownloadController &controller, DownloadRecorder *recorder) {
                return controller.downloadAtPath(
                    CloudDownloadController::downloadPathFor(QStringLiteral("doc"), QStringLiteral("pdf")), recorder,
                    entry(QString::fromLatin1(c.source)));
            },
            [this] { warmUp(); });
    }
}

TEST_F(GoogleExport, SignedOnlyForAllowedHostsOverHttps)
{
    // The list names one host only, so the outcome of each case depends on whether its link
    // matches both this host and the https scheme.
    UserDefaults::standard().setObject(QVariantList{QStringLiteral("127.0.0.1")},
                                       QString::fromLatin1(GTMOAuth2Settings::kAuthorizedHostsKey));
    auto auth = GTMOAuth2SignIn::standardGoogleAuthenticationForScope(QStringLiteral("docs"), QStringLiteral("client"),
                                                                      QStringLiteral("secret"));
    auth->setAccessToken(QStringLiteral("at-export"));
    // The exports are signed through the shared manager, so the authorizer is placed there and not
    // on the controller.
    GoogleDocsManager::sharedManager().setAuthorizer(auth);
    QUrl plain = m_fake.url(QStringLiteral("/bearer/plain?token=at-export"));
    // Apart from its path this link keeps the host and port of the allowed one, so the scheme is
    // what makes the difference.
    plain.setScheme(QStringLiteral("http"));
    const struct {
        const char *name;
        QUrl source;
        bool finishes;
    } cases[] = {
        {"allowed host", m_fake.url(QStringLiteral("/bearer/allowed?token=at-export")), true},
        {"another host", m_fake.url(QStringLiteral("/bearer/other?token=at-export"), true), false},
        {"http", plain, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CloudDownloadController controller;
        DownloadRecorder recorder;
        const QString path = CloudDownloadController::downloadPathFor(QStringLiteral("doc"), QStringLiteral("pdf"));
        // The link is set afterwards because entry() can only build addresses on the fake's usual
        // host and scheme.
        auto e = entry(QString());
        e->content()->setSourceURI(c.source.toString());
        ASSERT_TRUE(controller.downloadAtPath(path, &recorder, e));
        ASSERT_TRUE(waitForEvents(recorder, 1));
        if (c.finishes) {
            EXPECT_EQ(recorder.events, QStringList{"finish " + path});
            EXPECT_EQ(fileBytes(path), QByteArray("ok allowed"));
        } else {
            ASSERT_TRUE(recorder.error);
            // This code comes from the sign-in library and not from a server: the request is
            // refused before it is sent, as the request log confirms below.
            EXPECT_EQ(recorder.error->code, GTMOAuth2Errors::kUnauthorizableRequest);
            EXPECT_TRUE(filesIn(folderOf(path)).isEmpty());
        }
    }
    // The token reached the allowed host only.
    for (const QJsonObject &request : m_fake.requests(QStringLiteral("/bearer")))
        EXPECT_TRUE(request.value("path").toString().startsWith(QLatin1String("/bearer/allowed")));
    // The manager and the defaults outlive this test, so both are put back; otherwise later
    // exports would be signed with this token.
    GoogleDocsManager::sharedManager().setAuthorizer(nullptr);
    UserDefaults::standard().removeObjectForKey(QString::fromLatin1(GTMOAuth2Settings::kAuthorizedHostsKey));
}

} // namespace
} // namespace tw
