// printjob-reaper's walk: a folder swapped for a symbolic link between the
// walk's seeing it and opening it never leads the walk outside the job's
// folder. The reaper is built a second time with a pause (never installed):
// before it opens each folder it has seen, it names the folder in a FIFO and
// waits for the test to let it go on.
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tw::test;

namespace {

void writeFile(const QString &path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write("kept\n");
}

// Whether the reaper's walk has ended: the other end of alive, which only
// its walking process holds, has closed.
bool walkEnded(int alive)
{
    pollfd p{alive, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

// The reaper's side of the pause: the name of the folder it is about to
// open, once it has written it whole; empty when its walk ends instead.
QByteArray pausedAt(const QByteArray &fifo, int alive)
{
    const int fd = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return QByteArray();
    QByteArray name;
    pollUntil([&] {
        char buffer[256];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0)
            name.append(buffer, n);
        // The writer closed after its name: whole. A walk that has ended
        // writes no more: it waits for its release after each name.
        return (n == 0 && !name.isEmpty()) || (n <= 0 && name.isEmpty() && walkEnded(alive));
    });
    ::close(fd);
    return name;
}

// Lets the paused reaper go on: it waits for a writer to come and go.
bool letGo(const QByteArray &fifo, int alive)
{
    bool let = false;
    pollUntil([&] {
        const int fd = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
            let = true;
        }
        return let || errno != ENXIO || walkEnded(alive);
    });
    return let;
}

// Starts the paused reaper on the folder; it forks and its first process
// ends at once. The reaper's walking process holds the write end of a pipe
// whose read end is returned, for walkEnded(); -1 when it did not start.
int startReaper(const QString &folder, const QByteArray &fifo)
{
    int alive[2];
    if (::pipe2(alive, O_CLOEXEC) != 0)
        return -1;
    QProcess reaper;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("PRINTJOB_REAPER_PAUSE");
    if (!fifo.isEmpty())
        environment.insert("PRINTJOB_REAPER_PAUSE", QString::fromLocal8Bit(fifo));
    reaper.setProcessEnvironment(environment);
    const int held = alive[1];
    reaper.setChildProcessModifier([held] { ::fcntl(held, F_SETFD, 0); });
    reaper.start(builtProgram(PAUSED_REAPER_BINARY), {});
    ::close(alive[1]);
    const bool started = reaper.waitForStarted(waitLimitMs(kEndWaitMs));
    reaper.write(QFile::encodeName(folder) + '\0');
    reaper.closeWriteChannel();
    if (!started || !reaper.waitForFinished(workWaitMs())) {
        ::close(alive[0]);
        return -1;
    }
    return alive[0];
}

} // namespace

TEST(PrintjobReaper, AFolderSwappedForALinkMidWalkLeadsNowhereOutside)
{
    // The job's folder holds a file and a folder of files; outside it, a
    // folder of twenty files that no walk of the job's folder may touch.
    // Case one swaps the folder inside for a link to the outside folder
    // when the walk has seen it and is about to open it; case two swaps the
    // job's folder itself.
    for (const bool swapTheJobsFolder : {false, true}) {
        SCOPED_TRACE(swapTheJobsFolder ? "the job's folder" : "a folder inside it");
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        const QString job = root.filePath("job"), inside = job + "/sub", outside = root.filePath("outside");
        ASSERT_TRUE(QDir().mkpath(inside) && QDir().mkpath(outside));
        writeFile(job + "/a");
        writeFile(inside + "/b");
        for (int i = 0; i < 20; ++i)
            writeFile(outside + "/file" + QString::number(i));
        const QByteArray fifo = QFile::encodeName(root.filePath("pause"));
        ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
        const int alive = startReaper(job, fifo);
        ASSERT_GE(alive, 0);

        const QString swapped = swapTheJobsFolder ? job : inside;
        const QByteArray swappedName = QFile::encodeName(QFileInfo(swapped).fileName());
        bool swappedIt = false;
        QByteArrayList seen;
        for (;;) {
            const QByteArray name = pausedAt(fifo, alive);
            if (name.isEmpty())
                break;
            seen << name;
            if (name == swappedName && !swappedIt) {
                ASSERT_TRUE(QFile::rename(swapped, swapped + "-moved"));
                ASSERT_TRUE(QFile::link(outside, swapped));
                swappedIt = true;
            }
            ASSERT_TRUE(letGo(fifo, alive)) << name.toStdString();
        }
        EXPECT_TRUE(swappedIt) << seen.join(' ').toStdString();
        // Nothing outside went; the link went, and so did the job's own
        // files where the walk was still inside.
        EXPECT_EQ(QDir(outside).entryList(QDir::Files).size(), 20);
        EXPECT_FALSE(QFileInfo(swapped).isSymLink());
        EXPECT_TRUE(pollUntil([&] { return walkEnded(alive); }));
        ::close(alive);
        if (!swapTheJobsFolder) {
            EXPECT_FALSE(QFileInfo::exists(job));
        }
    }
}

TEST(PrintjobReaper, RemovesAFolderTreeAndTheLinksInItNotWhatTheyName)
{
    // Without the pause: files, folders, and links to outside files and
    // folders go; what the links name stays.
    QTemporaryDir root;
    const QString job = root.filePath("job"), outside = root.filePath("outside");
    ASSERT_TRUE(QDir().mkpath(job + "/a/b/c") && QDir().mkpath(outside));
    writeFile(outside + "/kept");
    writeFile(job + "/a/b/c/deep");
    for (int i = 0; i < 300; ++i)
        writeFile(job + "/a/many" + QString::number(i));
    ASSERT_TRUE(QFile::link(outside, job + "/a/to-folder"));
    ASSERT_TRUE(QFile::link(outside + "/kept", job + "/a/b/to-file"));
    const int alive = startReaper(job, QByteArray());
    ASSERT_GE(alive, 0);
    EXPECT_TRUE(pollUntil([&] { return walkEnded(alive); }));
    ::close(alive);
    EXPECT_FALSE(QFileInfo::exists(job));
    EXPECT_TRUE(QFileInfo::exists(outside + "/kept"));
}
