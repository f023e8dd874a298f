// Downloads against scripted replies of tests/peers/dav-stub.py: what ends
// in the file, what the delegate and the bar are told, and how long the
// file lives.
#include "platform/core/AppHome.h"
#include "support/SessionBus.h"
#include "webdav/DAVDownloadController.h"
#include "webdav/DAVStub.h"
#include "webdav/DAVTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QNetworkReply>
#include <QTest>

#include <gtest/gtest.h>

namespace tw {
namespace {

struct Watcher : QObject, QMDownloadControllerBaseDelegate, QMDownloadProgressBar {
    QStringList told;
    QList<float> shown; // -1 for busy
    QString finishedPath;
    Error failure;
    QEventLoop loop;

    void downloadControllerDonwloadDidFinish(QMDownloadControllerBase &, const QString &path) override
    {
        told << "finish";
        finishedPath = path;
        loop.quit();
    }
    void downloadControllerDownloadFaildWithError(QMDownloadControllerBase &, const Error &error) override
    {
        told << QStringLiteral("fail %1 %2").arg(error.domain).arg(error.code);
        failure = error;
        loop.quit();
    }
    void setProgress(float progress) override { shown << progress; }
    void setBusy() override { shown << -1; }
};

// A file node as a folder list makes it: its URL as the base.
std::shared_ptr<DAVNodeInfo> fileNode(const QString &url) { return DAVNodeInfo::davNodeInfoWith(nullptr, url, url, QString()); }

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(no file)");
}

const QString kPart(400, u'x');
const QJsonArray kChunked{QJsonArray{"Transfer-Encoding", "chunked"}};
const QString kChunk = QStringLiteral("190\r\n") + kPart + QStringLiteral("\r\n");

struct CutCase {
    const char *path;
    QString listed; // the listing's getcontentlength
    QStringList body;
    QJsonArray headers;
    bool announceLength;
    QString failure; // empty: the file is whole
};

class DAVDownloadPeerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(stub.started()) << stub.error().toStdString();
        controller->setDelegate(&watcher);
        controller->setDownloadProgress(&watcher);
    }

    // Downloads the file at path of the stub and waits for the end.
    void download(const QString &path)
    {
        controller->setNodeInfo(fileNode(stub.url(path)));
        ASSERT_TRUE(controller->downloadStart());
        watcher.loop.exec();
    }

    // Downloads the case's file and checks that it is whole, or told as cut
    // with its count and gone.
    void expectDownload(const CutCase &c)
    {
        SCOPED_TRACE(c.path);
        stub.route(c.path, 200, c.body, c.headers, {}, c.announceLength);
        auto node = fileNode(stub.url(c.path));
        node->setContentLength(c.listed);
        controller->setNodeInfo(node);
        watcher.told.clear();
        ASSERT_TRUE(controller->downloadStart());
        watcher.loop.exec();
        ASSERT_EQ(watcher.told.size(), 1);
        if (c.failure.isEmpty()) {
            EXPECT_EQ(watcher.told[0], "finish");
            EXPECT_EQ(contents(watcher.finishedPath), kPart.toLatin1());
            return;
        }
        expectCut(c.failure);
    }
    // The one thing told is the connection's failure with these words, and the part that came is gone.
    void expectCut(const QString &failure)
    {
        ASSERT_EQ(watcher.told.size(), 1);
        EXPECT_EQ(watcher.told[0], "fail NSURLErrorDomain " + QString::number(QNetworkReply::RemoteHostClosedError));
        EXPECT_EQ(watcher.failure.localizedDescription, failure);
        EXPECT_TRUE(controller->contentPath().isEmpty());
        EXPECT_TRUE(QDir(AppHome::tmp()).entryList({"download-*"}, QDir::AllEntries | QDir::Hidden).isEmpty());
    }

    test::DAVStub stub;
    Watcher watcher;
    std::unique_ptr<DAVDownloadController> controller = std::make_unique<DAVDownloadController>();
};

// Only a status from 400 to 599 is a failure: the transfer stops, the error
// page is not kept and no finish follows.
TEST_F(DAVDownloadPeerTest, OnlyAnErrorStatusFails)
{
    for (int status : {200, 399, 600, 400, 404, 500, 599}) {
        SCOPED_TRACE(status);
        const QString path = QStringLiteral("/status/%1.txt").arg(status);
        stub.route(path, status, {"body of ", QString::number(status)});
        watcher.told.clear();
        download(path);
        if (status >= 400 && status <= 599) {
            EXPECT_EQ(watcher.told, QStringList{"fail com.vorlendix.serverResponse.error " + QString::number(status)});
            EXPECT_FALSE(QFile::exists(controller->contentPath()));
        } else {
            EXPECT_EQ(watcher.told, QStringList{"finish"});
            EXPECT_EQ(contents(watcher.finishedPath), "body of " + QByteArray::number(status));
            EXPECT_EQ(controller->receivedLength(), controller->expectedLength());
        }
        QCoreApplication::processEvents(); // nothing more is told
        EXPECT_EQ(watcher.told.size(), 1);
    }
}

TEST_F(DAVDownloadPeerTest, TheFileIsNamedByTheDecodedLastComponent)
{
    stub.route("/dav/a%20b.pdf", 200, {"%PDF-1.4 ", "rest"});
    download("/dav/a%20b.pdf");
    ASSERT_EQ(watcher.told, QStringList{"finish"});
    EXPECT_EQ(QFileInfo(watcher.finishedPath).fileName(), "a b.pdf");
    EXPECT_EQ(watcher.finishedPath, controller->contentPath());
    EXPECT_EQ(contents(watcher.finishedPath), "%PDF-1.4 rest");
    EXPECT_EQ(stub.requests().last()["path"].toString(), "/dav/a%20b.pdf");
    EXPECT_EQ(stub.requests().last()["method"].toString(), "GET");
    ASSERT_FALSE(watcher.shown.isEmpty());
    EXPECT_EQ(watcher.shown.first(), 0);
    EXPECT_EQ(watcher.shown.last(), 1);
    EXPECT_TRUE(std::is_sorted(watcher.shown.begin(), watcher.shown.end()));
}

TEST_F(DAVDownloadPeerTest, AnEmptyBodyFinishesAsAnEmptyFile)
{
    stub.route("/empty.txt", 200, {});
    download("/empty.txt");
    ASSERT_EQ(watcher.told, QStringList{"finish"});
    EXPECT_TRUE(QFileInfo(watcher.finishedPath).isFile());
    EXPECT_EQ(QFileInfo(watcher.finishedPath).size(), 0);
    EXPECT_EQ(watcher.shown.last(), 1);
}

// With no announced length the bar is busy until the end.
TEST_F(DAVDownloadPeerTest, NoLengthShowsBusy)
{
    stub.route("/stream.txt", 200, {"one ", "two ", "three"}, {}, {}, false);
    download("/stream.txt");
    ASSERT_EQ(watcher.told, QStringList{"finish"});
    EXPECT_EQ(contents(watcher.finishedPath), "one two three");
    EXPECT_EQ(controller->expectedLength(), -1);
    EXPECT_EQ(watcher.shown, QList<float>({-1, 1}));
}

// A length past 32 bits is read as it stands; a body that ends short of it
// is a failure that counts what came, not a finished file, and the part
// that came is gone.
TEST_F(DAVDownloadPeerTest, LengthsAre64Bit)
{
    stub.route("/big.iso", 200, {"abc"}, QJsonArray{QJsonArray{"Content-Length", "5000000000"}}, {}, false);
    download("/big.iso");
    EXPECT_EQ(controller->expectedLength(), 5000000000LL);
    ASSERT_EQ(watcher.told.size(), 1);
    EXPECT_TRUE(watcher.told[0].startsWith("fail NSURLErrorDomain")) << watcher.told[0].toStdString();
    EXPECT_EQ(watcher.failure.localizedDescription, "127.0.0.1: The server sent 3 of 5000000000 bytes");
    EXPECT_TRUE(controller->contentPath().isEmpty());
    EXPECT_TRUE(QDir(AppHome::tmp()).entryList({"download-*"}, QDir::AllEntries | QDir::Hidden).isEmpty());
    for (float shown : watcher.shown)
        EXPECT_TRUE(shown >= 0 && shown < 1e-6) << shown;
}

// A body that brings less than the listing's size of the file, or that the
// connection ends otherwise than its framing says, is a cut download, told
// with its count whatever the framing: the part that came is gone. A body
// that reaches the listing's size, or passes it, is the file.
TEST_F(DAVDownloadPeerTest, ABodyShortOfTheListedSizeIsCut)
{
    const QJsonArray longerLength{QJsonArray{"Content-Length", "1000"}};
    const CutCase cases[] = {
        {"/closed.pdf", "1000", {kPart}, {}, false, "127.0.0.1: The server sent 400 of 1000 bytes"},
        {"/short-get.pdf", "1000", {kPart}, {}, true, "127.0.0.1: The server sent 400 of 1000 bytes"},
        // on the connection the reply above left open, whose next reply may
        // come before the request is marked sent
        {"/short-length-unlisted.pdf", {}, {kPart}, longerLength, false, "127.0.0.1: The server sent 400 of 1000 bytes"},
        {"/chunked-cut.pdf", "1000", {kChunk}, kChunked, false, "127.0.0.1: The server sent 400 of 1000 bytes"},
        {"/closed-whole.pdf", "400", {kPart}, {}, false, {}},
        {"/grown.pdf", "300", {kPart}, {}, true, {}},
        {"/chunked-whole.pdf", "400", {kChunk, "0\r\n\r\n"}, kChunked, false, {}},
        {"/closed-unlisted.pdf", {}, {kPart}, {}, false, {}},
    };
    for (const auto &c : cases)
        expectDownload(c);
}

// A chunked body that the server's close cuts once the client has read its
// first chunk, with no size listed, is a cut download: only the last chunk
// ends it.
TEST_F(DAVDownloadPeerTest, AChunkedBodyCutWithNoListedSizeIsCut)
{
    const QString path = QStringLiteral("/chunked-cut-unlisted.pdf");
    stub.route(path, 200, {kChunk}, kChunked, {}, false);
    stub.hold(path);
    controller->setNodeInfo(fileNode(stub.url(path)));
    ASSERT_TRUE(controller->downloadStart());
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->receivedLength() == kPart.size(); }, test::workWaitMs()))
        << controller->receivedLength() << " bytes came";
    ASSERT_TRUE(stub.release(path));
    watcher.loop.exec();
    expectCut("127.0.0.1: The server sent 400 bytes and stopped before the end");
}

TEST_F(DAVDownloadPeerTest, ANameThatIsNoFileNameIsRefused)
{
    stub.route("/dav/a%2Fb", 200, {"escape"});
    download("/dav/a%2Fb");
    EXPECT_EQ(watcher.told, QStringList{"fail NSCocoaErrorDomain 512"});
    EXPECT_TRUE(controller->contentPath().isEmpty());
}

TEST_F(DAVDownloadPeerTest, AFileThatCannotBeMadeFails)
{
    stub.route("/doc.txt", 200, {"text"});
    const QString tmp = AppHome::tmp();
    ASSERT_TRUE(QDir(tmp).removeRecursively());
    QFile blocker(tmp); // a file where the folder goes
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    download("/doc.txt");
    EXPECT_EQ(watcher.told, QStringList{"fail NSCocoaErrorDomain 512"});
    ASSERT_TRUE(QFile::remove(tmp));
}

// The file goes with the controller, unless a print job still holds it.
TEST_F(DAVDownloadPeerTest, TheControllersEndRemovesTheFileUnlessAJobHoldsIt)
{
    stub.route("/a.txt", 200, {"first"});
    download("/a.txt");
    ASSERT_EQ(watcher.told, QStringList{"finish"});
    const QString first = watcher.finishedPath;
    const std::shared_ptr<DownloadedFile> job = controller->contentFile();

    download("/a.txt"); // the second download of the same name gets a file of its own
    const QString second = watcher.finishedPath;
    EXPECT_NE(first, second);
    EXPECT_EQ(contents(first), "first"); // held by the job
    controller.reset();
    EXPECT_FALSE(QFile::exists(second));
    EXPECT_TRUE(QFile::exists(first));
}

TEST_F(DAVDownloadPeerTest, CancellingOrDestroyingMidDownloadTellsNothing)
{
    stub.route("/slow.txt", 200, {"a", "b"}, {}, {}, false);
    controller->setNodeInfo(fileNode(stub.url("/slow.txt")));
    ASSERT_TRUE(controller->downloadStart());
    controller->cancel();
    EXPECT_FALSE(controller->isDownloading());
    ASSERT_TRUE(controller->downloadStart());
    controller.reset();
    stub.route("/after.txt", 200, {"after"});
    controller = std::make_unique<DAVDownloadController>();
    controller->setDelegate(&watcher);
    download("/after.txt");
    EXPECT_EQ(watcher.told, QStringList{"finish"});

    controller->setNodeInfo(nullptr);
    EXPECT_FALSE(controller->downloadStart());
}

// A delegate that lets go of the controller when told is safe.
TEST_F(DAVDownloadPeerTest, ADelegateMayDestroyTheControllerWhenTold)
{
    struct Releasing : QObject, QMDownloadControllerBaseDelegate {
        std::unique_ptr<DAVDownloadController> *held = nullptr;
        QEventLoop loop;
        void downloadControllerDonwloadDidFinish(QMDownloadControllerBase &, const QString &) override
        {
            held->reset();
            loop.quit();
        }
        void downloadControllerDownloadFaildWithError(QMDownloadControllerBase &, const Error &) override
        {
            held->reset();
            loop.quit();
        }
    } releasing;
    releasing.held = &controller;
    for (int status : {200, 500}) {
        stub.route("/x.txt", status, {"x"});
        controller = std::make_unique<DAVDownloadController>();
        controller->setDelegate(&releasing);
        controller->setNodeInfo(fileNode(stub.url("/x.txt")));
        ASSERT_TRUE(controller->downloadStart());
        releasing.loop.exec();
        EXPECT_EQ(controller, nullptr) << status;
    }
}

TEST_F(DAVDownloadPeerTest, TheAccountSignsInOnlyAtItsOwnServer)
{
    test::SessionBusPeer bus(test::SessionBusPeer::Keyring::Unlocked);
    ASSERT_TRUE(bus.started()) << bus.error().toStdString();
    stub.route("/private.txt", 200, {"secret text"}, {}, "ann:secret");
    QUrl elsewhere(stub.url("/"));
    elsewhere.setPort(elsewhere.port() + 1);
    for (const QString &server : {elsewhere.toString(), stub.url("/")}) {
        controller->setNetworkStrageSupportModel(test::storedAccount(server, "ann", "secret"));
        watcher.told.clear();
        download("/private.txt");
    }
    EXPECT_EQ(watcher.told, QStringList{"finish"});
    EXPECT_EQ(contents(watcher.finishedPath), "secret text");
    int withPassword = 0;
    for (const QJsonObject &request : stub.requests())
        for (const QJsonValue header : request["headers"].toArray())
            withPassword += header.toArray()[0].toString().toLower() == "authorization";
    EXPECT_EQ(withPassword, 1); // the own server's second request only
}

} // namespace
} // namespace tw
