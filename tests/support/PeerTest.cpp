// Starting peers: a script that never answers is stopped with the servers it
// started.
#include "support/TestSupport.h"

#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using namespace tw::test;

namespace {

// Waits until the process is gone; false when it still runs at the time limit.
bool gone(long long pid)
{
    while (processRunning(pid) && timeLeftMs() > 0)
        QThread::msleep(50);
    return !processRunning(pid);
}

} // namespace

TEST(PeerStart, AScriptThatNeverAnswersIsStoppedWithTheServersItStarted)
{
    QTemporaryDir dir;
    const QString pids = dir.filePath(QStringLiteral("pids"));
    // The script writes its servers' ids at once and then hangs: a short limit suffices.
    Peer peer(QStringLiteral("never-serves.sh"), {pids}, 10000);
    EXPECT_FALSE(peer.started());
    EXPECT_TRUE(peer.error().contains(QStringLiteral("no answer within"))) << peer.error().toStdString();

    const QList<QByteArray> servers = readFile(pids).split('\n');
    ASSERT_GE(servers.size(), 2) << "the script wrote no process ids within the limit";
    for (const QByteArray &line : servers.mid(0, 2)) {
        const long long pid = line.toLongLong();
        ASSERT_GT(pid, 0) << line.toStdString();
        EXPECT_TRUE(gone(pid)) << "server " << pid << " still runs";
    }
}
