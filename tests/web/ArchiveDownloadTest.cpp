// The archive download against lighttpd on loopback: the bytes arrive in
// a private file; a cap, a cancel or a missing file leave nothing behind.
#include "platform/core/AppHome.h"
#include "support/TestSupport.h"
#include "web/ArchiveDownload.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tw;
using namespace tw::test;

namespace {

// The archive folders under tmp/ that downloads left.
QStringList leftInTmp() { return QDir(AppHome::tmp()).entryList({QStringLiteral("archive-*")}, QDir::Dirs); }

// Gives each test a folder of its own with a 3 MiB archive in it and a server on that folder. The
// peer is the last member and so the first destroyed: the server stops before its folder is
// removed.
class ArchiveDownloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QByteArray bytes(3 << 20, '\0');
        // The term i * 7 repeats after 256 bytes, and i >> 11 adds one every 2048, so bytes 0 and
        // 2048 are 0 and 1. Neighbouring blocks therefore differ, and one lost, doubled or swapped
        // shows in the comparison.
        for (int i = 0; i < bytes.size(); ++i)
            bytes[i] = char(i * 7 + (i >> 11));
        archive = bytes;
        QFile f(dir.path() + QStringLiteral("/big.zip"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(archive);
        f.close();
        peer = std::make_unique<Peer>(QStringLiteral("lighttpd.sh"), QStringList{dir.path()});
        ASSERT_TRUE(peer->started()) << peer->error().toStdString();
    }
    QUrl url(const QString &path) const
    {
        // Works only after SetUp has started the peer, whose output names the port. One arg call
        // fills both markers, so a percent sign in the path is not taken for a marker.
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(peer->value("HTTP_PORT"), path));
    }

    QTemporaryDir dir;
    QByteArray archive;
    std::unique_ptr<Peer> peer;
};

} // namespace

TEST_F(ArchiveDownloadTest, BytesArriveInAPrivateFileWithProgress)
{
    // Declared before the download, whose callbacks write to it by reference, and so destroyed
    // after it.
    std::optional<ArchiveDownload::Result> result;
    qint64 lastReceived = 0, expected = 0;
    ArchiveDownload download(
        url(QStringLiteral("/big.zip")),
        [&](qint64 received, qint64 total) {
            // Two reports may give the same count, but none may go back.
            EXPECT_GE(received, lastReceived);
            lastReceived = received;
            expected = total;
        },
        [&](const ArchiveDownload::Result &r) { result = r; });
    ASSERT_TRUE(runEventsUntil([&] { return result.has_value(); }));
    ASSERT_TRUE(result->error.isEmpty()) << result->error.toStdString();
    EXPECT_EQ(expected, archive.size());
    EXPECT_EQ(lastReceived, archive.size());
    EXPECT_TRUE(result->path.startsWith(AppHome::tmp() + QLatin1Char('/')));
    EXPECT_EQ(QFileInfo(result->path).fileName(), QStringLiteral("big.zip"));
    // The mask keeps only the read bits of group and others, so the owner's rights do not matter.
    EXPECT_EQ(QFileInfo(result->path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    QFile f(result->path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), archive);
    QDir(QFileInfo(result->path).path()).removeRecursively();
}

TEST_F(ArchiveDownloadTest, CapCancelAndMissingFilesLeaveNothing)
{
    // The cap of 1 << 20 is a third of the archive. The other two rows have the usual cap, so that
    // it cannot be what stops them.
    const struct {
        const char *name;
        QString path;
        qint64 cap;
        bool cancel;
    } cases[] = {
        {"over the cap", QStringLiteral("/big.zip"), 1 << 20, false},
        {"cancelled", QStringLiteral("/big.zip"), ArchiveDownload::kMaxBytes, true},
        {"not on the server", QStringLiteral("/none.zip"), ArchiveDownload::kMaxBytes, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<ArchiveDownload::Result> result;
        ArchiveDownload download(
            url(c.path), nullptr, [&](const ArchiveDownload::Result &r) { result = r; }, c.cap);
        if (c.cancel)
            download.cancel();
        ASSERT_TRUE(runEventsUntil([&] { return result.has_value(); }));
        EXPECT_TRUE(result->path.isEmpty());
        // A cancelled download answers too, with neither path nor error; the other two must give a
        // message.
        EXPECT_EQ(result->error.isEmpty(), c.cancel) << result->error.toStdString();
        EXPECT_TRUE(leftInTmp().isEmpty()) << leftInTmp().join(' ').toStdString();
    }
}

TEST_F(ArchiveDownloadTest, ASavedFileIsCopiedToo)
{
    std::optional<ArchiveDownload::Result> result;
    // A file address goes through the same class, so the server has no part here. The cleanup
    // below removes the copy's folder, not the source.
    ArchiveDownload download(QUrl::fromLocalFile(dir.path() + QStringLiteral("/big.zip")), nullptr,
                             [&](const ArchiveDownload::Result &r) { result = r; });
    ASSERT_TRUE(runEventsUntil([&] { return result.has_value(); }));
    QFile f(result->path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), archive);
    QDir(QFileInfo(result->path).path()).removeRecursively();
}
