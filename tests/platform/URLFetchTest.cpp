// Reading what a URL names without blocking: local files where the caller
// allows them, under the same size limit as downloads, and the one
// percent-encoder every client builds its URLs and forms with.
#include "platform/net/PercentEncoding.h"
#include "support/TestSupport.h"
#include "platform/net/URLFetch.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tw;

namespace {

URLFetchResult fetched(const QUrl &url, qint64 maxBytes, LocalFiles localFiles)
{
    QObject context;
    std::optional<URLFetchResult> answer;
    fetchURL(
        url, &context, [&](const URLFetchResult &r) { answer = r; }, maxBytes, 30000, localFiles);
    EXPECT_FALSE(answer) << "answered inside the call";
    EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, tw::test::workWaitMs())) << url.toString().toStdString();
    return answer.value_or(URLFetchResult{{}, QStringLiteral("no answer")});
}

} // namespace

TEST(URLFetch, ReadsLocalFilesOnlyWhereAskedAndWithinTheLimit)
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("photo.jpg")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(1000, 'x'));
    file.close();
    const QUrl url = QUrl::fromLocalFile(file.fileName());
    // A file far larger than memory (sparse: it takes no disk) under a limit
    // as large: refused by its size, since reading up to the limit cannot work.
    QFile huge(dir.filePath(QStringLiteral("huge.pdf")));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    ASSERT_TRUE(huge.resize(qint64(1) << 40));
    huge.close();
    const QString fifo = dir.filePath(QStringLiteral("pipe.jpg"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    struct Case {
        QUrl url;
        qint64 maxBytes;
        LocalFiles localFiles;
        qsizetype bodySize;
        const char *error; // a part of the error, or "" for none
    } cases[] = {
        {url, 1000, LocalFiles::Read, 1000, ""},
        {url, 999, LocalFiles::Read, 0, "larger than"},
        {QUrl::fromLocalFile(huge.fileName()), qint64(1) << 39, LocalFiles::Read, 0, "larger than"},
        {url, 1000, LocalFiles::Refused, 0, "no web address"},
        {QUrl::fromLocalFile(dir.filePath(QStringLiteral("missing.jpg"))), 1000, LocalFiles::Read, 0, "No such file"},
        // Only a regular file is read: a device, a folder, and a FIFO that
        // nothing writes into (whose open would wait for a writer for ever).
        {QUrl::fromLocalFile(QStringLiteral("/dev/zero")), 4096, LocalFiles::Read, 0, "not a regular file"},
        {QUrl::fromLocalFile(dir.path()), 4096, LocalFiles::Read, 0, "not a regular file"},
        {QUrl::fromLocalFile(fifo), 4096, LocalFiles::Read, 0, "not a regular file"},
    };
    for (const Case &c : cases) {
        const URLFetchResult result = fetched(c.url, c.maxBytes, c.localFiles);
        EXPECT_EQ(result.body.size(), c.bodySize) << c.url.toString().toStdString();
        if (*c.error)
            EXPECT_TRUE(result.error.contains(QLatin1String(c.error))) << result.error.toStdString();
        else
            EXPECT_TRUE(result.ok()) << result.error.toStdString();
    }
    // A read still waiting on the FIFO would hold the pool, and the test's
    // exit with it: a writer lets it go.
    const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0)
        ::close(writer);
}

TEST(URLFetch, AnAnswerForAContextGoneFirstIsDropped)
{
    bool answered = false;
    {
        QObject context;
        fetchURL(
            QUrl::fromLocalFile(QStringLiteral("/dev/zero")), &context, [&](const URLFetchResult &) { answered = true; }, 1 << 20,
            30000, LocalFiles::Read);
    }
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_FALSE(answered);
}

TEST(PercentEncoding, KeepsUnreservedAndNamedCharacters)
{
    struct Case {
        QString text;
        QByteArray kept;
        QByteArray alsoEncoded;
        QString encoded;
    } cases[] = {
        {QStringLiteral("a b&c=d+e~f"), {}, {}, QStringLiteral("a%20b%26c%3Dd%2Be~f")},
        {QStringLiteral("/Photos/ä ~1"), "/", "~", QStringLiteral("/Photos/%C3%A4%20%7E1")},
        {QStringLiteral("100%?"), "%?", {}, QStringLiteral("100%?")},
        {QString(QChar(0)) + QStringLiteral("x"), QByteArray(1, '\0'), {}, QStringLiteral("%00x")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(percentEncoded(c.text, c.kept, c.alsoEncoded), c.encoded) << c.text.toStdString();
}
