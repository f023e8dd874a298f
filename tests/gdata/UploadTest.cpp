// Resumable uploads against the fake provider: interrupted chunks resumed
// from what the server holds, chunk splits, ranges past 2 GiB, and an
// initial answer without a location; a chunk answered 308 with a new
// Location moves the upload there, instead of being resent as a redirect.
#include "GDataFake.h"
#include "support/TestSupport.h"
#include "GDataTestSupport.h"
#include "gdata/GTMHTTPFetcherService.h"
#include "gdata/GTMHTTPUploadFetcher.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <gtest/gtest.h>

namespace tw {
namespace {

// Uploads run through GTMHTTPUploadFetcher against a fake server and are judged from two sides:
// the JSON that reaches the caller when the upload ends, and the PUT requests the fake has
// recorded. A fixture test builds a start request, creates a fetcher from bytes, a file or a known
// location, and passes it to run, which keeps the event loop turning until the completion handler
// has filled an Outcome. The last test needs neither server nor loop, because it hands replies
// built in memory straight to resumeFromReply.
struct Outcome {
    bool done = false;
    int calls = 0;
    QByteArray data;
    std::optional<Error> error;
};

// The handler holds the Outcome through a shared pointer, so a completion that arrives after the
// wait has given up still writes to live memory.
Outcome run(const std::shared_ptr<GTMHTTPFetcher> &fetcher)
{
    auto outcome = std::make_shared<Outcome>();
    fetcher->beginFetchWithCompletionHandler([outcome](const QByteArray &data, const std::optional<Error> &error) {
        ++outcome->calls;
        outcome->done = true;
        outcome->data = data;
        outcome->error = error;
    });
    // EXPECT is used because gtest's ASSERT macros need a function that returns void. After a
    // timeout the function therefore goes on and returns an Outcome with done false and no error,
    // while this failure is still recorded.
    EXPECT_TRUE(QTest::qWaitFor([&] { return outcome->done; }, tw::test::workWaitMs()));
    // The loop turns for another 20 ms so that a second completion call has time to arrive;
    // otherwise the count below could be 1 only because it was read too early.
    QTest::qWait(20);
    EXPECT_EQ(outcome->calls, 1);
    return *outcome;
}

class UploadTest : public ::testing::Test {
protected:
    // gtest skips the test body when SetUp fails fatally, so no test runs without its server.
    void SetUp() override { ASSERT_TRUE(m_fake.started()) << m_fake.error().toStdString(); }

    URLRequest startRequest(const QString &query) const
    {
        URLRequest request;
        request.url = m_fake.url(QStringLiteral("/upload/start?") + query);
        request.httpMethod = "POST";
        return request;
    }

    // The Content-Range of every chunk request, in order.
    QStringList ranges() const
    {
        QStringList result;
        for (const QJsonObject &r : m_fake.requests())
            if (r.value("method").toString() == "PUT")
                result << r.value("headers").toObject().value("Content-Range").toString();
        return result;
    }

    test::GDataFake m_fake;
};

TEST_F(UploadTest, ResumesAfterTwoDroppedConnections)
{
    const QByteArray source = test::patternBytes(3000000);
    const QString path = test::tidewrenHome() + QStringLiteral("/upload.bin");
    {
        // The inner scope closes the file, and so flushes it, before the fetcher is given the
        // path.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(source);
    }
    auto service = GTMHTTPFetcherService::create();
    auto upload = GTMHTTPUploadFetcher::uploadFetcherWithRequestFile(startRequest(QStringLiteral("drops=2")), path,
                                                                     QStringLiteral("application/pdf"), 1000000, service);
    upload->setRetryEnabled(true);
    upload->setMinRetryInterval(0.05);
    qint64 lastTotal = 0, expected = 0;
    // The block writes to locals by reference, so it must not be called after this test returns.
    upload->setSentDataBlock([&](qint64, qint64 total, qint64 all) {
        lastTotal = total;
        expected = all;
    });
    const Outcome outcome = run(upload);
    ASSERT_FALSE(outcome.error) << outcome.error->description().toStdString();
    const QJsonObject stored = QJsonDocument::fromJson(outcome.data).object();
    EXPECT_EQ(stored.value("size").toInteger(), source.size());
    EXPECT_EQ(stored.value("sha256").toString(), test::sha256Hex(source));
    EXPECT_EQ(ranges().count(QStringLiteral("bytes */3000000")), 2);
    EXPECT_EQ(expected, 3000000);
    // Progress counts across the whole upload: a count that restarted with every chunk of 1000000
    // could not pass 2000000.
    EXPECT_GT(lastTotal, 2000000);
    EXPECT_EQ(upload->statusCode(), 201);
    EXPECT_TRUE(upload->locationURL().isEmpty());
}

TEST_F(UploadTest, ATailUnder2500BytesRidesWithTheLastChunk)
{
    // With chunks of 1000000, the first size leaves a tail of 2000 bytes, which joins the only
    // chunk; the second leaves 3000, which go out as a chunk of their own.
    for (const int size : {1002000, 1003000}) {
        auto upload = GTMHTTPUploadFetcher::uploadFetcherWithRequest(startRequest({}), test::patternBytes(size),
                                                                     QStringLiteral("text/plain"), 1000000, nullptr);
        const Outcome outcome = run(upload);
        ASSERT_FALSE(outcome.error) << outcome.error->description().toStdString();
    }
    // Both uploads go to the same fake, so the first entry belongs to 1002000 and the other two to
    // 1003000.
    EXPECT_EQ(ranges(), (QStringList{"bytes 0-1001999/1002000", "bytes 0-999999/1003000", "bytes 1000000-1002999/1003000"}));
    // The exact border: a tail of 2499 bytes is taken along, one of 2500 is not.
    EXPECT_EQ(GTMHTTPUploadFetcher::chunkLengthAt(0, 1000000, 1002499), 1002499u);
    EXPECT_EQ(GTMHTTPUploadFetcher::chunkLengthAt(0, 1000000, 1002500), 1000000u);
}

TEST_F(UploadTest, RangesPastTwoGibibytesFromASparseFile)
{
    // This is 2147487744, just past the signed 32-bit maximum of 2147483647. The cast makes the
    // shift happen in 64 bits.
    const qint64 have = (qint64(1) << 31) + 4096;
    const qint64 size = have + 3000;
    const QString path = test::tidewrenHome() + QStringLiteral("/sparse.bin");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Resizing sets the length without writing the gap, so only the last 3000 bytes are really
        // written.
        ASSERT_TRUE(file.resize(size));
        file.seek(have);
        file.write(test::patternBytes(3000));
    }
    // The server already holds all but the tail; the upload resumes at its location.
    URLRequest start = startRequest(QStringLiteral("have=%1").arg(have));
    start.setValue(QByteArray::number(size), "X-Upload-Content-Length");
    start.setValue("application/octet-stream", "X-Upload-Content-Type");
    auto opener = GTMHTTPFetcher::fetcherWithRequest(start);
    opener->setPostData("");
    ASSERT_FALSE(run(opener).error);
    const QUrl location = QUrl::fromEncoded(opener->response()->header("Location"));

    // A fetcher made from a location sends no start request. It first asks for the server's state
    // and then continues from the answer.
    auto upload = GTMHTTPUploadFetcher::uploadFetcherWithLocation(location, path, QStringLiteral("application/octet-stream"),
                                                                  GTMHTTPUploadFetcher::kStandardChunkSize, nullptr);
    EXPECT_EQ(upload->fullUploadLength(), quint64(size));
    const Outcome outcome = run(upload);
    ASSERT_FALSE(outcome.error) << outcome.error->description().toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(outcome.data).object().value("size").toInteger(), size);
    // The end of a range is inclusive, hence size - 1: the tail goes out as "bytes
    // 2147487744-2147490743/2147490744".
    EXPECT_EQ(ranges(),
              (QStringList{QStringLiteral("bytes */%1").arg(size),
                           QStringLiteral("bytes %1-%2/%3").arg(have).arg(size - 1).arg(size)}));
}

TEST_F(UploadTest, AChunkAnswerWithANewLocationMovesTheUpload)
{
    const QByteArray source = test::patternBytes(2500000);
    URLRequest start;
    start.url = m_fake.url(QStringLiteral("/docs/upload-start"));
    start.httpMethod = "POST";
    auto upload =
        GTMHTTPUploadFetcher::uploadFetcherWithRequest(start, source, QStringLiteral("application/pdf"), 1000000, nullptr);
    const Outcome outcome = run(upload);
    ASSERT_FALSE(outcome.error) << outcome.error->description().toStdString();
    const QJsonObject stored = QJsonDocument::fromJson(outcome.data).object();
    EXPECT_EQ(stored.value("size").toInteger(), source.size());
    EXPECT_EQ(stored.value("sha256").toString(), test::sha256Hex(source));
    QStringList paths;
    for (const QJsonObject &r : m_fake.requests())
        if (r.value("method").toString() == "PUT")
            paths << r.value("path").toString();
    // The 2500000 bytes make three chunks. The first goes to u1, whose answer names u1m, and the
    // other two go there. A resend of the first chunk would show up as a fourth entry.
    EXPECT_EQ(paths, (QStringList{"/docs/upload/u1", "/docs/upload/u1m", "/docs/upload/u1m"}));
}

TEST_F(UploadTest, AnInitialAnswerWithoutLocationIs501)
{
    URLRequest request;
    request.url = m_fake.url(QStringLiteral("/echo"));
    auto upload = GTMHTTPUploadFetcher::uploadFetcherWithRequest(request, "abc", QStringLiteral("text/plain"), 0, nullptr);
    upload->setPostData("");
    const Outcome outcome = run(upload);
    // Fatal, because the next lines dereference the optional.
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->domain, GTMHTTPFetcherErrors::statusDomain());
    EXPECT_EQ(outcome.error->code, 501);
    // Without a session address there is nowhere to send data, so the upload ends before its first
    // PUT.
    EXPECT_TRUE(ranges().isEmpty());
}

// What a 308 answer says: the next chunk starts after the range the server
// holds, never past the body (a range that names more starts over), and a
// new location counts only as an http or https address that keeps https.
TEST(UploadReply, RangeAndLocationOfAGoOn)
{
    const QUrl here(QStringLiteral("https://docs.example.com/upload/session/1"));
    const quint64 full = 3000000;
    const struct {
        const char *range;
        const char *location;
        quint64 offset;
        const char *goesTo;
    } cases[] = {
        {"bytes=0-1048575", "", 1048576, "https://docs.example.com/upload/session/1"},
        {"", "", 0, "https://docs.example.com/upload/session/1"},
        {"bytes 0-5", "", 0, "https://docs.example.com/upload/session/1"},
        {"bytes=0-2999999", "", 3000000, "https://docs.example.com/upload/session/1"}, // whole: a status query follows
        {"bytes=0-3000000", "", 0, "https://docs.example.com/upload/session/1"},
        {"bytes=0-18446744073709551615", "", 0, "https://docs.example.com/upload/session/1"},
        {"bytes=0-99999999999999999999", "", 0, "https://docs.example.com/upload/session/1"},
        {"bytes=0-9", "/upload/session/2", 10, "https://docs.example.com/upload/session/2"},
        {"bytes=0-9", "https://up.example.com/s/3", 10, "https://up.example.com/s/3"},
        {"bytes=0-9", "http://up.example.com/s/4", 10, "https://docs.example.com/upload/session/1"},
        {"bytes=0-9", "javascript:alert(1)", 10, "https://docs.example.com/upload/session/1"},
        {"bytes=0-9", "https://", 10, "https://docs.example.com/upload/session/1"},
    };
    for (const auto &c : cases) {
        URLResponse reply;
        reply.statusCode = 308;
        reply.headers = {{"Range", c.range}, {"Location", c.location}};
        // Offset and location are judged separately: a refused address leaves the session at its
        // present URL but still advances to 10. The range end is inclusive, so 1048575 gives
        // 1048576. An end of 3000000 would mean 3000001 bytes, more than the body, and gives 0.
        // 18446744073709551615 is the largest quint64, where adding one would wrap, and the longer
        // number does not fit at all.
        const auto resume = GTMHTTPUploadFetcher::resumeFromReply(reply, here, full);
        EXPECT_EQ(resume.offset, c.offset) << c.range;
        EXPECT_EQ(resume.location, QUrl(QString::fromLatin1(c.goesTo))) << c.location;
    }
}

} // namespace
} // namespace tw
