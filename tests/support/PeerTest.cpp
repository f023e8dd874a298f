// Starting peers: a script that never answers is stopped with the servers it
// started; a peer reports its own server, never another on the port it chose;
// the X server keeps going when its only client leaves.
#include "support/TestSupport.h"

#include <QDir>
#include <QHostAddress>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

using namespace tw::test;

namespace {

// Waits until the process is gone; false when it still runs at the limit of a program's end.
bool gone(long long pid)
{
    return pollUntil([&] { return !processRunning(pid); }, kEndWaitMs);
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

// The port lpd.sh chose may be another server's when lpd comes to bind it:
// lpd cannot bind and exits. Here the other server takes connections and
// never reads them, as a fake printer does; a peer that took it for lpd would
// have its jobs reset once that server goes.
TEST(LprngPeer, TakesNoOtherServerOnItsPortForItsDaemon)
{
    QTcpServer other;
    ASSERT_TRUE(other.listen(QHostAddress::LocalHost));
    qputenv("TW_PEER_FIRST_PORT", QByteArray::number(other.serverPort()));
    Peer lpd(QStringLiteral("lpd.sh"), {buildDir()});
    qunsetenv("TW_PEER_FIRST_PORT");
    ASSERT_TRUE(lpd.started()) << lpd.error().toStdString();
    EXPECT_NE(lpd.lines().at(0).toInt(), other.serverPort());
    EXPECT_TRUE(processRunning(lpd.pid()));
}

// An X server regenerates itself when its last client leaves unless told not
// to, and drops a client that connects meanwhile: a program whose first,
// short connection leaves just before its own comes (a phone's tidewren reads
// the screen's size so) could not connect. What the only client left on the
// root window is there for the next.
TEST(XvfbPeer, KeepsWhatItsOnlyClientLeftForTheNext)
{
    Peer xvfb(QStringLiteral("xvfb.sh"));
    ASSERT_TRUE(xvfb.started()) << xvfb.error().toStdString();
    qputenv("DISPLAY", xvfb.value(QStringLiteral("DISPLAY")).toUtf8());
    const auto xdotool = [](const QStringList &args) {
        QByteArray output;
        run(QStringLiteral("xdotool"), args, &output);
        return QString::fromUtf8(output).trimmed();
    };
    const QString root = xdotool({"search", "--maxdepth", "0", "--name", ""}).section(u'\n', 0, 0);
    xdotool({"set_window", "--name", "tw-kept", root});
    const QString name = xdotool({"getwindowname", root});
    qunsetenv("DISPLAY");
    ASSERT_FALSE(root.isEmpty());
    EXPECT_EQ(name, QStringLiteral("tw-kept"));
}

// Each test program has a network of its own, where an X server cannot see
// that another program's server has a display: the servers of two programs
// started at once take displays of their own, each its own lock, and write
// no keymap in common.
TEST(XvfbPeer, ServersOfProgramsInNetworksOfTheirOwnTakeDisplaysOfTheirOwn)
{
    Peer here(QStringLiteral("xvfb.sh"));
    ASSERT_TRUE(here.started()) << here.error().toStdString();
    QByteArray output;
    const QStringList newNetwork{::geteuid() == 0 ? QStringLiteral("-n") : QStringLiteral("-rn")};
    ASSERT_EQ(
        run(QStringLiteral("unshare"), newNetwork + QStringList{sourceDir() + QStringLiteral("/tests/peers/xvfb.sh")}, &output),
        0)
        << output.toStdString();
    const QList<QByteArray> lines = output.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2) << output.toStdString();
    const long long otherPid = lines[0].toLongLong();
    const QString display = here.value(QStringLiteral("DISPLAY")), other = QString::fromLatin1(lines[1].mid(8));
    EXPECT_NE(display, other) << display.toStdString();
    for (const auto &[shown, pid] : {std::pair(display, here.pid()), std::pair(other, otherPid)})
        EXPECT_EQ(readFile(QStringLiteral("/tmp/.X%1-lock").arg(shown.mid(1))).trimmed().toLongLong(), pid)
            << shown.toStdString();
    ::kill(pid_t(otherPid), SIGTERM);
    EXPECT_TRUE(gone(otherPid));
}

// Dovecot's folder holds its certificate authority's key: it goes when the
// peer is stopped, when Dovecot ends by itself, and when Dovecot never comes
// up.
TEST(DovecotPeer, LeavesNoFolderHoweverItEnds)
{
    QTemporaryDir tmp;
    const QByteArray oldTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", tmp.path().toUtf8());
    const auto folders = [&] {
        return QDir(tmp.path()).entryList({QStringLiteral("tw-dovecot.*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    };
    {
        Peer dovecot(QStringLiteral("dovecot.sh"));
        ASSERT_TRUE(dovecot.started()) << dovecot.error().toStdString();
        EXPECT_EQ(folders().size(), 1);
    }
    EXPECT_TRUE(folders().isEmpty()) << "stopped: " << folders().join(u' ').toStdString();
    {
        Peer dovecot(QStringLiteral("dovecot.sh"));
        ASSERT_TRUE(dovecot.started()) << dovecot.error().toStdString();
        QByteArray out;
        run(QStringLiteral("pkill"),
            {QStringLiteral("-TERM"), QStringLiteral("-s"), QString::number(dovecot.pid()), QStringLiteral("-x"),
             QStringLiteral("dovecot")},
            &out);
        EXPECT_TRUE(gone(dovecot.pid()));
    }
    EXPECT_TRUE(folders().isEmpty()) << "ended by itself: " << folders().join(u' ').toStdString();
    // A Dovecot that cannot start: every try gives up its folder.
    QTemporaryDir bin;
    writeFile(bin.filePath(QStringLiteral("dovecot")), "#!/bin/sh\nexit 1\n");
    QFile::setPermissions(bin.filePath(QStringLiteral("dovecot")), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", bin.path().toUtf8() + ':' + oldPath);
    {
        Peer dovecot(QStringLiteral("dovecot.sh"));
        EXPECT_FALSE(dovecot.started());
    }
    qputenv("PATH", oldPath);
    oldTmp.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", oldTmp);
    EXPECT_TRUE(folders().isEmpty()) << "never up: " << folders().join(u' ').toStdString();
}
