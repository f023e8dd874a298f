// One instance per application home: a second one hands its URLs over and
// learns that they arrived; senders that say too much are cut off.
#include "shell/SingleInstance.h"
#include "support/TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <thread>

using namespace tw;

// Runs SingleInstance on temporary homes, through its real socket. The first to listen on a home
// owns it; later ones fail to listen and use forward(), whose URLs come out of the owner's
// urlsReceived signal. The owner works from the event loop of the test's thread, so a test must
// keep that loop running while it waits.
TEST(SingleInstance, SecondLaunchForwardsItsURLs)
{
    QTemporaryDir home;
    SingleInstance first(home.path());
    ASSERT_TRUE(first.listen());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(SingleInstance::socketPath(home.path())).constData(), &st), 0);
    // 077 covers the group and other bits: mode 0600 leaves 0, while 0644 would leave 044.
    EXPECT_EQ(st.st_mode & 077, 0u) << "the socket is the user's only";

    SingleInstance second(home.path());
    EXPECT_FALSE(second.listen());

    // Connected before the sender starts, so the signal cannot come too early to be recorded.
    QSignalSpy received(&first, &SingleInstance::urlsReceived);
    bool answered = false;
    const QStringList urls = {"okarun://127.0.0.1:8/a.html", "file:///tmp/a.JPG"};
    // forward() waits for the owner's answer, and the owner needs this thread's event loop to give
    // it, so the call runs on a thread of its own. answered is read only after join().
    std::thread sender([&] { answered = SingleInstance::forward(home.path(), urls, 5000); });
    ASSERT_TRUE(received.wait(tw::test::workWaitMs()));
    sender.join();
    EXPECT_TRUE(answered);
    EXPECT_EQ(received.first().first().toStringList(), urls);

    // Another home has its own instance.
    QTemporaryDir other;
    SingleInstance third(other.path());
    EXPECT_TRUE(third.listen());
}

TEST(SingleInstance, ALeftOverSocketFileIsTakenOver)
{
    QTemporaryDir home;
    {
        SingleInstance gone(home.path());
        ASSERT_TRUE(gone.listen());
    }
    // The first instance is gone by now, so the path is in use by nobody, and a plain file there
    // must not stop the next listen().
    QFile leftover(SingleInstance::socketPath(home.path()));
    leftover.open(QIODevice::WriteOnly); // a file where the socket was
    leftover.close();
    SingleInstance next(home.path());
    EXPECT_TRUE(next.listen());
}

TEST(SingleInstance, OversizedMessagesAreCutOff)
{
    QTemporaryDir home;
    SingleInstance first(home.path());
    ASSERT_TRUE(first.listen());
    QSignalSpy received(&first, &SingleInstance::urlsReceived);
    for (const QByteArray &message : {QByteArray(SingleInstance::kMaxLineBytes + 10, 'a') + "\n\n",
                                      QByteArray("u\n").repeated(SingleInstance::kMaxURLs + 1) + "\n"}) {
        QLocalSocket socket;
        socket.connectToServer(SingleInstance::socketPath(home.path()));
        ASSERT_TRUE(socket.waitForConnected(tw::test::workWaitMs()));
        socket.write(message);
        socket.flush();
        // The instance hangs up without answering.
        QDeadlineTimer deadline(tw::test::workWaitMs());
        // The instance shares this thread, so events must be processed here for it to read the
        // message and hang up.
        while (socket.state() == QLocalSocket::ConnectedState && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_NE(socket.state(), QLocalSocket::ConnectedState);
        EXPECT_EQ(socket.readAll(), QByteArray());
    }
    EXPECT_TRUE(received.isEmpty());
}

TEST(SingleInstance, ArgumentsBecomeURLs)
{
    QTemporaryDir cwd;
    QFile(cwd.filePath("a b.JPG")).open(QIODevice::WriteOnly);
    // Four arguments give three URLs: the one with a line break is dropped, as messages hold one
    // URL per line.
    const QStringList urls =
        SingleInstance::urlsFromArguments({"a b.JPG", "okarun://HTTP//host", "/abs/x.pdf", "bad\nline"}, cwd.path());
    ASSERT_EQ(urls.size(), 3);
    // A relative name is resolved against the directory passed in, not the test process's own.
    EXPECT_EQ(urls[0], QUrl::fromLocalFile(cwd.filePath("a b.JPG")).toString(QUrl::FullyEncoded));
    EXPECT_TRUE(urls[0].endsWith("a%20b.JPG"));
    EXPECT_EQ(urls[1], QStringLiteral("okarun://HTTP//host"));
    EXPECT_EQ(urls[2], QStringLiteral("file:///abs/x.pdf"));
}
